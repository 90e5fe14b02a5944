// String commands: the Horspool search and everything built on it, the backward
// search, sets, trims, case, splitting, bytes, fixed-point formatting and the
// Windows-1252 <-> wide conversions. Leans on RtString and on RtArray<RtString>::PushBack.
#include "runtime/values/string_functions.h"

#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "runtime/platform/cp1252_utf8.h"
#include "runtime/values/number_convert.h"

namespace {

const unsigned char* Bytes(const char* text) { return reinterpret_cast<const unsigned char*>(text); }

// A hay or needle seen as bytes and a length: RtString by its length field,
// a plain text up to its NUL.
struct ByteRange {
  const unsigned char* bytes;
  uint32_t length;
};
ByteRange RangeOf(const RtString& s) { return {Bytes(s.data), s.length}; }
// A null text becomes a null pointer with length 0, which both searches turn down by its length
// before they read a byte.
ByteRange RangeOf(const char* text) {
  return {Bytes(text), text ? static_cast<uint32_t>(std::strlen(text)) : 0u};
}

// Searches the tail from start and turns the hit back into a position in the whole text: for
// "abcabc", "bc" and start 2 the tail is "cabc", the hit 2 and the result 4.
int FindFrom(ByteRange hay, ByteRange needle, int start) {
  if (start < 0) start = 0;  // a negative start would read before the text
  if (static_cast<uint32_t>(start) >= hay.length) return -1;
  int at = FindBytes(hay.bytes + start, hay.length - start, needle.bytes, needle.length);
  return at < 0 ? -1 : at + start;
}

// Backwards from the last position that can match: the first match seen is the
// answer, so no search runs past it.
int FindLastFrom(ByteRange hay, ByteRange needle, int start) {
  if (needle.length == 0 || needle.length > hay.length) return -1;
  int64_t at = static_cast<int64_t>(hay.length) - needle.length;
  // A start past the last fitting position changes nothing. In "abcabc" the last fit for "bc" is
  // 4; start 3 tries 3, 2 and 1 and returns 1.
  if (start >= 0 && start < at) at = start;
  for (; at >= 0; --at)
    if (std::memcmp(hay.bytes + at, needle.bytes, needle.length) == 0) return static_cast<int>(at);
  return -1;
}

bool InSet(unsigned char c, const RtString& set) {
  return set.length != 0 && std::memchr(set.data, c, set.length) != nullptr;
}

bool InTextSet(char c, const char* set) {
  for (const char* s = set; *s; ++s)
    if (*s == c) return true;
  return false;
}

}  // namespace

// --- search ---

int FindBytes(const unsigned char* hay, uint32_t hayLen, const unsigned char* needle, uint32_t needleLen) {
  if (needleLen == 0 || !hay || !needle) return -1;
  if (hayLen == 0 || needleLen > hayLen) return -1;
  if (needleLen == hayLen) return std::memcmp(hay, needle, needleLen) == 0 ? 0 : -1;

  // How far the needle may move when a given hay byte lies under its last byte. The second loop
  // leaves out the needle's last byte, so no shift is 0 and the search can't stall. For "abcab"
  // the shifts are a 1, b 3, c 2 and 5 for other bytes; the later a replaces the 4 of the first
  // one.
  uint32_t skip[256];
  for (uint32_t& s : skip) s = needleLen;
  for (uint32_t i = 0; i + 1 < needleLen; ++i) skip[needle[i]] = needleLen - 1 - i;

  const uint32_t lastIndex = needleLen - 1;
  const unsigned char lastByte = needle[lastIndex];
  uint32_t pos = 0;
  // The unsigned difference can't wrap: a shift is at most needleLen, and at least that many bytes
  // were left before it.
  while (hayLen - pos >= needleLen) {
    unsigned char probe = hay[pos + lastIndex];
    if (probe == lastByte) {
      uint32_t n = lastIndex;
      while (n > 0 && hay[pos + n - 1] == needle[n - 1]) --n;
      if (n == 0) return static_cast<int>(pos);
    }
    // Also taken when the last byte matched but the front did not. It puts the nearest earlier
    // copy of probe in the needle under that hay byte, so no match is jumped over.
    pos += skip[probe];
  }
  return -1;
}

int FindSubstring(const RtString& hay, const RtString& needle, int start) {
  return FindFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindSubstring(const RtString& hay, const char* needle, int start) {
  return FindFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindSubstring(const char* hay, const RtString& needle, int start) {
  return FindFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindSubstring(const char* hay, const char* needle, int start) {
  return FindFrom(RangeOf(hay), RangeOf(needle), start);
}

// Here start is the highest position tried, and a negative one means the end of the text, where
// the forward search takes it as 0.
int FindLastSubstring(const RtString& hay, const RtString& needle, int start) {
  return FindLastFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindLastSubstring(const RtString& hay, const char* needle, int start) {
  return FindLastFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindLastSubstring(const char* hay, const RtString& needle, int start) {
  return FindLastFrom(RangeOf(hay), RangeOf(needle), start);
}
int FindLastSubstring(const char* hay, const char* needle, int start) {
  return FindLastFrom(RangeOf(hay), RangeOf(needle), start);
}

const char* FindFirstOfSet(const char* text, const char* set) {
  for (const char* p = text; *p; ++p)
    if (InTextSet(*p, set)) return p;
  return nullptr;
}

const char* FindFirstNotOfSet(const char* text, const char* set) {
  for (const char* p = text; *p; ++p)
    if (!InTextSet(*p, set)) return p;
  return nullptr;
}

// --- replace ---

RtString ReplaceAll(const RtString& text, const RtString& find, const RtString& replacement) {
  RtString result(text);
  const uint32_t m = find.length;
  const uint32_t r = replacement.length;
  uint32_t pos = 0;
  while (result.length > pos) {
    int found = FindBytes(Bytes(result.data) + pos, result.length - pos, Bytes(find.data), m);
    // An empty find ends here at once, since FindBytes reports no match for it, and the copy goes
    // back unchanged.
    if (found < 0) break;
    uint32_t at = pos + static_cast<uint32_t>(found);
    if (m == r) {
      CopyBytes(result.data + at, replacement.data, r);
    } else {
      RtString rebuilt = result.Substring(0, static_cast<int>(at));
      rebuilt += replacement;
      rebuilt += result.Substring(static_cast<int>(at + m), -1);
      result = std::move(rebuilt);
    }
    // Going on behind the inserted text is what ends the loop when the replacement contains find.
    // With X to YY, "aXbX" becomes "aYYbX" with pos 3, then "aYYbYY" with pos 6, its length.
    pos = at + r;
  }
  return result;
}

// --- trim and case ---

RtString TrimCharSet(const RtString& text, const RtString& set) {
  uint32_t keep = text.length;
  while (keep > 0 && InSet(static_cast<unsigned char>(text.data[keep - 1]), set)) --keep;
  if (keep == text.length) return text;
  return text.Substring(0, static_cast<int>(keep));
}

RtString TrimLeftCharSet(const RtString& text, const RtString& set) {
  uint32_t skip = 0;
  while (skip < text.length && InSet(static_cast<unsigned char>(text.data[skip]), set)) ++skip;
  if (skip == 0) return text;
  return text.Substring(static_cast<int>(skip), -1);
}

void TrimTrailingControl(RtString& s) {
  // The cast matters where char is signed: bytes from 128 up would be negative there, count as
  // below 32 and be cut off.
  while (s.length > 0 && static_cast<unsigned char>(s.data[s.length - 1]) < 32) {
    --s.length;
    s.data[s.length] = 0;
  }
}

void ToUpperInPlace(RtString& s) {
  for (uint32_t i = 0; i < s.length; ++i)
    if (s.data[i] >= 'a' && s.data[i] <= 'z') s.data[i] = static_cast<char>(s.data[i] - 'a' + 'A');
}

void ToLowerInPlace(RtString& s) {
  for (uint32_t i = 0; i < s.length; ++i)
    if (s.data[i] >= 'A' && s.data[i] <= 'Z') s.data[i] = static_cast<char>(s.data[i] - 'A' + 'a');
}

RtString ToUpper(const RtString& s) {
  RtString copy(s);
  ToUpperInPlace(copy);
  return copy;
}

RtString ToLower(const RtString& s) {
  RtString copy(s);
  ToLowerInPlace(copy);
  return copy;
}

// --- split ---

int SplitString(const RtString& text, RtArray<RtString>& parts, const RtString& delimiters, int skipEmpty) {
  // text may be one of the parts, which the appends below overwrite
  RtString work(text);
  parts.Redim(0);  // an empty shape that keeps the block

  const char* set = delimiters.data;
  const char* p = work.data;
  const char* end = work.data + work.length;
  while (p < end) {
    if (skipEmpty != 0) {
      // Jumps a run of delimiters in one step. If nothing else follows, first is null, p stays on
      // a delimiter and the q > p test below drops the empty field.
      const char* first = FindFirstNotOfSet(p, set);
      if (first) p = first;
    }
    const char* q = FindFirstOfSet(p, set);
    if (!q) {
      if (*p != 0) parts.PushBack(RtString(p));
      break;
    }
    // With skipEmpty 0, neighbouring delimiters give an empty field, but one at the very end gives
    // none, as p then equals end: "a,,b," yields "a", "" and "b", or just "a" and "b" with
    // skipEmpty set.
    if (*p != 0 && (q > p || skipEmpty == 0)) {
      RtString field;
      field.Append(p, static_cast<uint32_t>(q - p));
      parts.PushBack(field);
    }
    p = q + 1;
  }
  return parts.Extent(0);
}

// --- bytes and characters ---

int FirstByte(const RtString& s) { return s.length ? static_cast<unsigned char>(s.data[0]) : 0; }

int ByteAt(const RtString& s, int i) {
  if (i < 0 || static_cast<uint32_t>(i) >= s.length) return 0;
  return static_cast<unsigned char>(s.data[i]);
}

// Only the low eight bits count: 321 gives "A", as 65 does. Code 0 gives a text of length 1 that
// holds a NUL.
RtString CharString(int code) {
  RtString result;
  result.Reserve(1, false);
  result.data[0] = static_cast<char>(code & 0xFF);
  result.data[1] = 0;
  result.length = 1;
  return result;
}

// --- number text ---

RtString FormatFixed(double width, double decimals, double value) {
  int fieldWidth = TruncToInt(width);
  int places = TruncToInt(decimals);
  // A minus sign after the dot would break the format. A negative width may stay, since printf
  // reads it as left alignment.
  if (places < 0) places = 0;
  char format[32];
  // Width 8 and decimals 2 build "%8.2f", which prints 3.14159 as 3.14 behind four spaces. The
  // width is a minimum, so longer numbers aren't cut.
  std::snprintf(format, sizeof format, "%%%d.%df", fieldWidth, places);
  // Wide fields and large values outgrow any fixed buffer: measure first.
  int needed = std::snprintf(nullptr, 0, format, value);
  RtString result;
  if (needed <= 0) return result;
  result.Reserve(static_cast<uint32_t>(needed), false);
  std::snprintf(result.data, static_cast<size_t>(needed) + 1, format, value);
  result.length = static_cast<uint32_t>(needed);
  return result;
}

// --- wide text ---

const wchar_t* StringToWide(const RtString& s) {
  // One buffer serves every call. Growing may move it, so an earlier result can be left dangling
  // and not just overwritten.
  static std::vector<wchar_t> buffer(512);
  uint32_t n = static_cast<uint32_t>(StringLength(s));  // the conversion stops at the first NUL
  if (buffer.size() < static_cast<size_t>(n) + 1) buffer.resize(static_cast<size_t>(n) + 1);
  for (uint32_t i = 0; i < n; ++i) buffer[i] = static_cast<wchar_t>(platform::Cp1252CodePoint(static_cast<unsigned char>(s.data[i])));
  buffer[n] = 0;
  return buffer.data();
}

void AssignWide(RtString& s, const wchar_t* text) {
  size_t n = 0;
  if (text)
    while (text[n]) ++n;
  if (n == 0) {
    s.Truncate(0);
    return;
  }
  // RtString lengths are 32-bit; the reserve refuses anything larger
  s.Reserve(static_cast<uint32_t>(n < UINT32_MAX ? n : UINT32_MAX), false);
  // One byte for each wchar_t, so the lengths agree; where wchar_t has 16 bits, a surrogate pair
  // makes two bytes.
  for (size_t i = 0; i < n; ++i) s.data[i] = platform::Cp1252Byte(static_cast<uint32_t>(text[i]));
  s.data[n] = 0;
  s.length = static_cast<uint32_t>(n);
}

RtString StringFromWide(const wchar_t* text) {
  RtString s;
  AssignWide(s, text);
  return s;
}
