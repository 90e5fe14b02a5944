// PSF reading (version 1 with its UCS-2 table, version 2 with its UTF-8 table)
// and the conversion into the game's font picture.
#include "tools/data_builder/console_font.h"

#include <zlib.h>

#include <map>

#include "tools/data_builder/source_text.h"

namespace databuild {

namespace {

// The cell size serves twice: ParsePsf turns away fonts of any other size, and BuildFontImage lays
// out its 16 x 16 grid with it. Ink is read as one byte per row, so a width other than 8 needs
// more than a new number here.
constexpr int kCell = 8, kCellHeight = 16;

std::vector<uint8_t> ReadPacked(const std::string& path) {
  gzFile file = gzopen(path.c_str(), "rb");  // also reads files that are not packed
  if (!file) throw SourceError(path + ": cannot read the console font");
  std::vector<uint8_t> bytes;
  uint8_t buffer[16384];
  // gzread gives 0 at the end and a negative number on an error, so got still tells the two apart
  // after the loop.
  int got = 0;
  while ((got = gzread(file, buffer, sizeof buffer)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
  gzclose(file);
  if (got < 0 || bytes.size() > (8u << 20)) throw SourceError(path + ": damaged console font");
  return bytes;
}

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  // The top byte is widened to unsigned before the shift, because 0x80 or more shifted by 24 would
  // not fit a signed int.
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

struct ConsoleFont {
  // These point into the byte vector given to ParsePsf, so that vector must outlive the font and
  // stay unchanged; BuildFontImage holds both side by side.
  std::vector<const uint8_t*> glyphs;      // 16 rows of one byte each
  std::map<uint32_t, size_t> glyphOf;      // Unicode character -> glyph
};

ConsoleFont ParsePsf(const std::vector<uint8_t>& b, const std::string& path) {
  ConsoleFont font;
  const auto bad = [&](const char* why) { return SourceError(path + ": " + why); };
  size_t count = 0, charSize = 0, start = 0;
  bool hasTable = false;
  if (b.size() >= 4 && b[0] == 0x36 && b[1] == 0x04) {
    // In version 1, bit 0 of the mode byte doubles the glyph count, and either of the next two
    // bits announces a table. The width is not stored, as it is 8 in this version.
    count = (b[2] & 1) ? 512 : 256;
    hasTable = (b[2] & 6) != 0;
    charSize = b[3];
    start = 4;
    if (charSize != kCellHeight) throw bad("not an 8 x 16 font");
  } else if (b.size() >= 32 && Le32(b, 0) == 0x864AB572u) {
    // Glyphs begin where the header says it ends, so a header longer than 32 bytes is skipped
    // correctly.
    start = Le32(b, 8);
    hasTable = (Le32(b, 12) & 1) != 0;
    count = Le32(b, 16);
    charSize = Le32(b, 20);
    if (Le32(b, 24) != kCellHeight || Le32(b, 28) != kCell || charSize != kCellHeight) throw bad("not an 8 x 16 font");
  } else {
    throw bad("not a PSF console font");
  }
  if (!hasTable) throw bad("the font has no Unicode table");
  // Bounding the count first keeps the product small. Once this passes, each glyph pointer taken
  // below has all its 16 rows inside the file.
  if (count > 4096 || start + count * charSize > b.size()) throw bad("font shorter than its glyphs");
  for (size_t g = 0; g < count; ++g) font.glyphs.push_back(&b[start + g * charSize]);
  size_t at = start + count * charSize;
  const bool psf1 = b[0] == 0x36;
  // The table holds one entry for each glyph, in glyph order. A table that ends early is no error:
  // the remaining glyphs simply get no character.
  for (size_t g = 0; g < count && at < b.size(); ++g) {
    bool sequence = false;  // characters after the sequence mark combine; they name no glyph alone
    if (psf1) {
      for (; at + 1 < b.size(); at += 2) {
        const uint32_t u = b[at] | b[at + 1] << 8;
        // The break skips the loop's own step, so the end mark is stepped over here and the next
        // glyph starts at its own entry.
        if (u == 0xFFFF) { at += 2; break; }
        if (u == 0xFFFE) sequence = true;
        else if (!sequence) font.glyphOf.emplace(u, g);
      }
    } else {
      while (at < b.size()) {
        const uint8_t c = b[at];
        // Both marks must be tested before the lead bytes, since 0xFF and 0xFE would otherwise
        // pass for the start of a four-byte character.
        if (c == 0xFF) { ++at; break; }
        if (c == 0xFE) { sequence = true; ++at; continue; }
        uint32_t u = c;
        int more = 0;
        if (c >= 0xF0) { u = c & 7; more = 3; }
        else if (c >= 0xE0) { u = c & 15; more = 2; }
        else if (c >= 0xC0) { u = c & 31; more = 1; }
        ++at;
        // Each following byte adds six bits: E2 82 AC starts as 2, becomes 2 * 64 + 2 = 130, then
        // 130 * 64 + 44 = 0x20AC.
        for (; more > 0 && at < b.size(); --more) u = u << 6 | (b[at++] & 63);
        // emplace keeps an entry that is already there, so the first glyph to claim a character
        // wins.
        if (!sequence) font.glyphOf.emplace(u, g);
      }
    }
  }
  return font;
}

}  // namespace

uint32_t Cp1252ToUnicode(uint8_t byte) {
  static const uint16_t kHigh[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                     0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                     0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                     0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};
  // Only 0x80 to 0x9F differ from Unicode: 0x93 takes entry 19, which is 0x201C, while 0xE9 stays
  // 0xE9.
  if (byte >= 0x80 && byte < 0xA0) return kHigh[byte - 0x80];
  return byte;
}

std::vector<uint8_t> BuildFontImage(const std::string& psfPath) {
  const std::vector<uint8_t> bytes = ReadPacked(psfPath);
  const ConsoleFont font = ParsePsf(bytes, psfPath);
  constexpr int kWidth = 16 * kCell, kHeight = 16 * kCellHeight;
  // Everything starts as transparent black, so pixels that get neither ink nor shadow stay
  // see-through.
  std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
  const auto paint = [&](int x, int y, uint8_t grey) {
    uint8_t* p = &rgba[(static_cast<size_t>(y) * kWidth + x) * 4];
    p[0] = p[1] = p[2] = grey;
    p[3] = 255;
  };
  // control characters and the unused bytes stay empty cells; the space too
  for (int c = 33; c < 256; ++c) {
    const uint32_t u = Cp1252ToUnicode(static_cast<uint8_t>(c));
    const auto found = font.glyphOf.find(u);
    // The test for 0 is needed even after the lookup, as a font may well have a glyph for
    // character 0, which would then fill the unused bytes. Characters the font lacks leave their
    // cell empty.
    if (u == 0 || u == 0x7F || u == 0xA0 || found == font.glyphOf.end()) continue;
    const uint8_t* rows = font.glyphs[found->second];
    // The low four bits give the column and the high four the row: 0x41 lands at x = 8, y = 64.
    const int cellX = (c & 15) * kCell, cellY = (c >> 4) * kCellHeight;
    const auto ink = [&](int x, int y) {
      // The top bit is the leftmost pixel. The range tests come first because the shadow asks for
      // column and row -1.
      return x >= 0 && y >= 0 && x < kCell && y < kCellHeight && (rows[y] & (0x80 >> x)) != 0;
    };
    // a shadow one pixel right and down keeps white text readable on light ground
    for (int y = 0; y < kCellHeight; ++y)
      for (int x = 0; x < kCell; ++x) {
        // Ink goes before shadow, so a shadow never darkens the glyph itself. It is also cut at
        // the cell's edge and cannot spill into the neighbouring character.
        if (ink(x, y)) paint(cellX + x, cellY + y, 255);
        else if (ink(x - 1, y - 1) || ink(x - 1, y) || ink(x, y - 1)) paint(cellX + x, cellY + y, 24);
      }
  }
  return rgba;
}

}  // namespace databuild
