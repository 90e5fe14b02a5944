// Windows-1252 <-> UTF-8 over the table of the bytes 0x80-0x9F; the other bytes
// equal their Unicode code points.
#include "runtime/platform/cp1252_utf8.h"

#include <cstdint>

namespace platform {
namespace {

// Code points of 0x80-0x9F; the undefined bytes keep their own value.
const uint16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Three bytes are enough here: the largest code point Cp1252CodePoint returns is 0x2122, so there
// is no four-byte form. 0x20AC, for example, becomes E2 82 AC.
void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

uint32_t Cp1252CodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kHighControls[byte - 0x80];
  return byte;
}

char Cp1252Byte(uint32_t cp) {
  // Code points 0x80-0x9F are left to the table search, since most of those bytes stand for other
  // characters. 0x81 is found there because its entry holds its own value, while 0x85 has no entry
  // and gives '?'.
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kHighControls[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

std::string Cp1252ToUtf8(const std::string& text) {
  std::string out;
  out.reserve(text.size() * 2);
  for (char c : text) AppendUtf8(out, Cp1252CodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string Utf8ToCp1252(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  const size_t n = text.size();
  while (i < n) {
    unsigned char lead = static_cast<unsigned char>(text[i]);
    int extra;
    uint32_t cp;
    // The smallest code point that needs this many bytes; a lower result is an overlong form and
    // is refused. C0 80 decodes to 0, which is below 0x80, so it becomes '?'.
    uint32_t minimum;
    if (lead < 0x80) {
      out += static_cast<char>(lead);
      ++i;
      continue;
    } else if ((lead & 0xE0) == 0xC0) {
      extra = 1, cp = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
      extra = 2, cp = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
      extra = 3, cp = lead & 0x07, minimum = 0x10000;
    } else {
      // A continuation byte without a lead, or a byte from 0xF8 up, costs one '?' and only itself.
      out += '?';
      ++i;
      continue;
    }
    size_t j = i + 1;
    bool wellFormed = true;
    for (int k = 0; k < extra; ++k, ++j) {
      // The bounds test comes first so that a sequence cut off by the end of the text is not read
      // past it. j stays on the offending byte: E2 82 41 gives "?A".
      if (j >= n || (static_cast<unsigned char>(text[j]) & 0xC0) != 0x80) {
        wellFormed = false;
        break;
      }
      cp = (cp << 6) | (static_cast<unsigned char>(text[j]) & 0x3F);
    }
    // a broken sequence costs one '?' and resumes at the byte that broke it
    if (!wellFormed || cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      out += '?';
      // When all the bytes were present but the value is refused, j is already past them, so the
      // surrogate ED A0 80 gives a single '?'.
      i = j;
      continue;
    }
    out += Cp1252Byte(cp);
    i = j;
  }
  return out;
}

}  // namespace platform
