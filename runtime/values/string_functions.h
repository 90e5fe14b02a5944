// The string helpers behind the string commands of commands.h (search is
// Boyer-Moore-Horspool forwards, a plain scan backwards): byte search, character
// sets, in-place trims and case, and wide text.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"

// --- search ---
// Index of the first occurrence of needle in hay, or -1 (also for an empty needle).
int FindBytes(const unsigned char* hay, uint32_t hayLen, const unsigned char* needle, uint32_t needleLen);

// First character of text that is (is not) one of the characters of set, or null.
const char* FindFirstOfSet(const char* text, const char* set);
const char* FindFirstNotOfSet(const char* text, const char* set);

// Drops trailing bytes 0 to 31 in place.
void TrimTrailingControl(RtString& s);
// Only A-Z and a-z change; bytes from 128 up (umlauts) stay as they are.
void ToUpperInPlace(RtString& s);
void ToLowerInPlace(RtString& s);

// --- wide text ---
// Text is Windows-1252 inside; wide text holds Unicode code points.
// Returns a buffer that the next call overwrites.
const wchar_t* StringToWide(const RtString& s);
// Replaces the text of s with the wide text; characters outside Windows-1252 become '?'.
void AssignWide(RtString& s, const wchar_t* text);
RtString StringFromWide(const wchar_t* text);
