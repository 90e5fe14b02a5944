// The dialect's string commands beyond concatenation: search (Boyer-Moore-
// Horspool forwards, a plain scan backwards), replace, character sets, trims,
// case, splitting into a text array, single bytes, fixed-point number text and
// wide text.
#pragma once
#include <cstdint>

#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// --- search ---
// Index of the first occurrence of needle in hay, or -1 (also for an empty needle).
int FindBytes(const unsigned char* hay, uint32_t hayLen, const unsigned char* needle, uint32_t needleLen);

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

// First character of text that is (is not) one of the characters of set, or null.
const char* FindFirstOfSet(const char* text, const char* set);
const char* FindFirstNotOfSet(const char* text, const char* set);

// --- replace ---
// Every occurrence of find, left to right, replaced; the replacement itself is
// never searched again. An empty find returns a copy of text.
RtString ReplaceAll(const RtString& text, const RtString& find, const RtString& replacement);

// --- trim and case ---
// Copy without the run of set characters at the right (left) end.
RtString TrimCharSet(const RtString& text, const RtString& set);
RtString TrimLeftCharSet(const RtString& text, const RtString& set);
// Drops trailing bytes 0 to 31 in place.
void TrimTrailingControl(RtString& s);
// Only A-Z and a-z change; bytes from 128 up (umlauts) stay as they are.
void ToUpperInPlace(RtString& s);
void ToLowerInPlace(RtString& s);
RtString ToUpper(const RtString& s);
RtString ToLower(const RtString& s);

// --- split ---
// Fields of text between characters of delimiters, into parts (made
// one-dimensional, its block reused); returns the number of fields. With
// skipEmpty 0 empty fields count, except after a trailing delimiter.
int SplitString(const RtString& text, RtArray<RtString>& parts, const RtString& delimiters, int skipEmpty);

// --- bytes and characters ---
int FirstByte(const RtString& s);
int ByteAt(const RtString& s, int i);
// One-character string of the low byte of code; code 0 gives length 1 holding NUL.
RtString CharString(int code);

// --- number text ---
// printf fixed-point form of value in a field of width characters (negative:
// left-aligned) with the given decimals; both truncated toward zero, negative
// decimals count as 0.
RtString FormatFixed(double width, double decimals, double value);

// --- wide text ---
// Text is Windows-1252 inside; wide text holds Unicode code points.
// Returns a buffer that the next call overwrites.
const wchar_t* StringToWide(const RtString& s);
// Replaces the text of s with the wide text; characters outside Windows-1252 become '?'.
void AssignWide(RtString& s, const wchar_t* text);
RtString StringFromWide(const wchar_t* text);
