// The dialect's value commands: strings, numbers, random numbers, data lists,
// the error state and the developer's output, calling a SUB by name, the text
// codings and the program's start-up settings. Commands and the types they take,
// nothing else; the string and array types themselves live in rt_string.h and
// rt_array.h, the one double-to-int rule in number_convert.h.
#pragma once
#include <cstdint>

#include "runtime/values/call_by_name.h"   // CallByName
#include "runtime/values/error_state.h"    // the error codes, the error, end and output commands
#include "runtime/values/number_convert.h"  // TruncToInt, how every number becomes an int
#include "runtime/values/project_settings.h"  // the settings record the program fills
#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// --- strings ---
// First occurrence at or after start (a negative start counts as 0), or -1.
int FindSubstring(const RtString& hay, const RtString& needle, int start);
int FindSubstring(const RtString& hay, const char* needle, int start);
int FindSubstring(const char* hay, const RtString& needle, int start);
int FindSubstring(const char* hay, const char* needle, int start);
// Last occurrence beginning at or before start, or -1; a negative start means
// the last position the needle fits at. Occurrences may overlap.
int FindLastSubstring(const RtString& hay, const RtString& needle, int start);
int FindLastSubstring(const RtString& hay, const char* needle, int start);
int FindLastSubstring(const char* hay, const RtString& needle, int start);
int FindLastSubstring(const char* hay, const char* needle, int start);
// Every occurrence of find, left to right, replaced; the replacement itself is
// never searched again. An empty find returns a copy of text.
RtString ReplaceAll(const RtString& text, const RtString& find, const RtString& replacement);
// Copy without the run of set characters at the right (left) end.
RtString TrimCharSet(const RtString& text, const RtString& set);
RtString TrimLeftCharSet(const RtString& text, const RtString& set);
RtString ToUpper(const RtString& s);
RtString ToLower(const RtString& s);
// Fields of text between characters of delimiters, into parts (made
// one-dimensional, its block reused); returns the number of fields. With
// skipEmpty 0 empty fields count, except after a trailing delimiter.
int SplitString(const RtString& text, RtArray<RtString>& parts, const RtString& delimiters, int skipEmpty);
int FirstByte(const RtString& s);
int ByteAt(const RtString& s, int i);
// One-character string of the low byte of code; code 0 gives length 1 holding NUL.
RtString CharString(int code);
// printf fixed-point form of value in a field of width characters (negative:
// left-aligned) with the given decimals; both truncated toward zero, negative
// decimals count as 0.
RtString FormatFixed(double width, double decimals, double value);

// --- numbers ---
double SinDegrees(double deg);
double CosDegrees(double deg);
double TanDegrees(double deg);
// -180 .. 180
double Atan2Degrees(double y, double x);
// Clamped: 0 for x >= 1 and 180 for x <= -1, never NaN from a slightly-off cosine.
double AcosDegrees(double x);

// Truncating remainder with the sign of a; 0 for b = 0.
int IntModulo(int a, int b);
// fmod, but 0.0 for a zero divisor.
double FloatModulo(double x, double y);
double Power(double x, double y);
double SquareRoot(double x);
double NaturalLog(double x);

// Characters of the number's text as concatenation writes it.
int NumberTextLength(double v);
int NumberTextLength(int v);

// 1 when the rectangles share a pixel. A size of 0 covers the start pixel only;
// a negative size reaches back from the start, the start pixel included.
int BoxesOverlap(int x1, int y1, int w1, int h1, int x2, int y2, int w2, int h2);

// On a tie, and on a NaN for the floating forms, the second argument wins.
double MaxDouble(double a, double b);
double MinDouble(double a, double b);
int MaxInt(int a, int b);
int MinInt(int a, int b);
// b is truncated toward zero first.
int MaxIntDouble(int a, double b);

// --- random numbers ---
void SeedRandom(int seed);
// 0 .. n inclusive; n < 1 gives 0 and leaves the generator as it was.
int RandomInt(int n);

// --- data lists ---
// Inline data lists: constant value lists the compiled program embeds, read one
// item after the other. Reading past the end, or before any list was chosen,
// ends the program with error 20 ("out of data").
struct DataItem {
  double number;
  const char* text;  // null: the item is the number
};

// Owned by the compiled program; the runtime moves only index.
struct DataCursor {
  const DataItem* items;
  int32_t count;
  int32_t index;  // next item to read
};

void RestoreData(DataCursor* list);
void ReadDataNumber(double& out);
void ReadDataInt(int& out);
void ReadDataString(RtString& out);

// --- the error codes and the error state, the end and the developer's output: error_state.h ---

// --- SUBs by name and the command line ---
// CallByName: call_by_name.h
RtString GetCommandLineText();

// --- text codings ---
RtString UrlEncode(const RtString& text);
RtString UrlDecode(const RtString& text);
// In place: two- and three-byte UTF-8 sequences become one byte, code points
// above 255 a blank; bytes that do not decode are dropped.
void Utf8ToLatin1(RtString& text);
// Lower-case hex of the Blowfish (ECB, zero padding) cipher bytes of text.
RtString EncryptToHex(const RtString& key, const RtString& text);
// Lower-cases hex in place, decrypts, and ends the result at the first NUL:
// the zero padding, and also any NUL the original text held.
RtString DecryptFromHex(const RtString& key, RtString& hex);

// --- the program's start-up settings ---
// The program's settings routine stores its window title here (and its screen
// in ProjectSettings) before start-up.
RtString& WindowTitleString();
