// Bitmap fonts: the built-in font image, glyph measuring of font images, cell
// sizes, text widths and free-font search.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

using gltest::ImagePixel;

// One 8 x 8 cell of the built-in font drawn as text: '#' white ink, 'o' the dark
// outline, '.' transparent.
std::vector<std::string> DefaultFontCell(const RgbaImage& image, int c) {
  std::vector<std::string> rows;
  for (int y = 0; y < 8; ++y) {
    std::string row;
    for (int x = 0; x < 8; ++x) {
      uint32_t pixel = ImagePixel(image, (c & 15) * 8 + x, (c >> 4) * 8 + y);
      row += pixel == 0xFFFFFFFFu ? '#' : pixel == 0xFF080808u ? 'o' : pixel == 0 ? '.' : '?';
    }
    rows.push_back(row);
  }
  return rows;
}

TEST(DefaultFontImage, GlyphsAreInkedWithAnOutlineInTheirCells) {
  RgbaImage image;
  ASSERT_TRUE(MakeDefaultFontImage(image));
  ASSERT_EQ(image.width, 128);
  ASSERT_EQ(image.height, 64);

  const std::vector<std::string> letterA = {
      "..ooo...", ".o###o..", ".o#o#o..", ".o###o..", ".o#o#o..", ".o#o#o..", "..o.o...", "........",
  };
  EXPECT_EQ(DefaultFontCell(image, 'A'), letterA);
  // the last glyph fills the whole 5 x 6 area, so its outline reaches every
  // edge of the 7 x 8 area, and the column of spacing stays clear
  const std::vector<std::string> box = {
      ".ooooo..", "o#####o.", "o#ooo#o.", "o#o.o#o.", "o#o.o#o.", "o#ooo#o.", "o#####o.", ".ooooo..",
  };
  EXPECT_EQ(DefaultFontCell(image, 127), box);
  for (int c : {0, 31, 32}) EXPECT_EQ(DefaultFontCell(image, c), std::vector<std::string>(8, "........")) << c;
}

TEST(DefaultFontImage, ReusesAnImageAndClearsItsOldPixels) {
  RgbaImage image;
  ASSERT_TRUE(image.Resize(200, 200));
  std::memset(image.pixels, 0x7F, 200 * 200 * 4);
  ASSERT_TRUE(MakeDefaultFontImage(image));
  EXPECT_EQ(image.width, 128);
  EXPECT_EQ(image.height, 64);
  EXPECT_EQ(ImagePixel(image, 0, 0), 0u);
  EXPECT_EQ(ImagePixel(image, 127, 63), 0u);
}

// --- glyph measuring ---

// A transparent font image with ink put into single cells.
struct FontImage {
  RgbaImage image;
  int cellWidth;
  int cellHeight;

  FontImage(int width, int height, int rows) : cellWidth(width / 16), cellHeight(height / rows) {
    EXPECT_TRUE(image.Resize(width, height));
  }
  void Ink(int c, int x, int y, uint8_t alpha = 255) {
    uint8_t* p = image.pixels + ((static_cast<size_t>((c >> 4) * cellHeight + y)) * image.width +
                                 (c & 15) * cellWidth + x) * 4;
    p[0] = p[1] = p[2] = 255;
    p[3] = alpha;
  }
};

struct GlyphCase {
  int c;
  int left;
  int width;
  float u0;  // in texels of the power-of-two texture width
  float u1;
};

void ExpectGlyphs(const FontGlyphTable& table, const std::vector<GlyphCase>& cases, float texWidth) {
  for (const GlyphCase& want : cases) {
    const FontGlyph& glyph = table.glyphs[want.c];
    EXPECT_EQ(glyph.left, want.left) << "character " << want.c;
    EXPECT_EQ(glyph.width, want.width) << "character " << want.c;
    EXPECT_FLOAT_EQ(glyph.u0, want.u0 / texWidth) << "character " << want.c;
    EXPECT_FLOAT_EQ(glyph.u1, want.u1 / texWidth) << "character " << want.c;
  }
}

TEST(FontMeasuring, EightRowFontMeasuresInkSpacingAndTheSpaceRule) {
  FontImage font(128, 64, 8);  // cells of 8 x 8, texture 128 wide
  font.Ink('A', 2, 0);
  font.Ink('A', 4, 7, 1);  // faint ink in the cell's last row still counts
  font.Ink('B', 5, 3);
  font.Ink('B', 7, 3);  // reaches the right edge: no spacing column
  font.Ink('j', 1, 2);
  font.Ink('j', 3, 6);
  FontGlyphTable table{};
  MeasureFontGlyphs(font.image, table);
  ExpectGlyphs(table,
               {
                   {'A', 2, 4, 8 + 2, 8 + 2 + 4},
                   {'B', 5, 3, 16 + 5, 16 + 8},
                   {'C', 0, 8, 24, 24},  // empty: a whole cell, no texels
                   {'j', 1, 4, 80 + 1, 80 + 5},
                   {' ', 0, 4, 0, 4},  // width of 'j', its own cell, left kept
                   // bytes 128-255 copy the characters as measured: 160 keeps
                   // the empty space from before the 'j' rule
                   {'A' + 128, 2, 4, 8 + 2, 8 + 2 + 4},
                   {'j' + 128, 1, 4, 80 + 1, 80 + 5},
                   {' ' + 128, 0, 8, 0, 0},
               },
               128);
}

TEST(FontMeasuring, SixteenRowFontMeasuresAllCharactersOnAWiderTexture) {
  FontImage font(80, 160, 16);  // cells of 5 x 10, texture 128 wide
  font.Ink(200, 0, 9);
  font.Ink(200, 1, 0);
  font.Ink(255, 4, 5);
  FontGlyphTable table{};
  MeasureFontGlyphs(font.image, table);
  ExpectGlyphs(table,
               {
                   {200, 0, 3, 40, 43},
                   {72, 0, 5, 40, 40},  // empty, and no copy of 200
                   {255, 4, 1, 75 + 4, 75 + 5},
               },
               128);
}

TEST(FontMeasuring, ImageTooSmallForCellsGivesEmptyGlyphs) {
  FontImage font(8, 4, 8);
  std::memset(font.image.pixels, 0xFF, 8 * 4 * 4);
  FontGlyphTable table{};
  MeasureFontGlyphs(font.image, table);
  ExpectGlyphs(table, {{'A', 0, 0, 0, 0}, {255, 0, 0, 0, 0}}, 16);
}

// --- sizes and free fonts, from the font slots' records ---

class FontSlots : public ::testing::Test {
 protected:
  void SetFontSize(int n, int width, int height) {
    screen->sprites[kFontSlotBase + n].width = static_cast<int16_t>(width);
    screen->sprites[kFontSlotBase + n].height = static_cast<int16_t>(height);
  }

  std::unique_ptr<OpenGLPrismel> screen = std::make_unique<OpenGLPrismel>();
};

TEST_F(FontSlots, CellSizeFollowsTheRowRule) {
  struct Case {
    int width, height, cellWidth, cellHeight;
  } cases[] = {
      {128, 256, 8, 16}, {256, 128, 16, 16}, {128, 64, 8, 8}, {128, 128, 8, 16}, {0, 0, 0, 0}, {100, 50, 6, 6},
  };
  for (const Case& c : cases) {
    SetFontSize(3, c.width, c.height);
    int32_t w = -1, h = -1;
    screen->GetFontSize(3, w, h);
    EXPECT_EQ(w, c.cellWidth) << c.width << "x" << c.height;
    EXPECT_EQ(h, c.cellHeight) << c.width << "x" << c.height;
  }
}

TEST_F(FontSlots, FreeFontIsTheHighestSlotWithoutCells) {
  EXPECT_EQ(screen->FindFreeFont(), 31);
  SetFontSize(31, 16, 8);
  SetFontSize(30, 128, 64);
  SetFontSize(29, 15, 8);  // narrower than 16 cells of one pixel: free
  EXPECT_EQ(screen->FindFreeFont(), 29);
  for (int n = 0; n < kFontCount; ++n) SetFontSize(n, 16, 16);
  EXPECT_EQ(screen->FindFreeFont(), -1);
}

TEST_F(FontSlots, TextWidthCountsCellsOrGlyphWidths) {
  SetFontSize(2, 128, 64);
  FontGlyphTable& glyphs = screen->fonts.glyphTables[2];
  glyphs.glyphs['a'].width = 3;
  glyphs.glyphs['b'].width = 5;
  glyphs.glyphs[200].width = 9;  // proportional widths index every byte, no modulo
  glyphs.glyphs[72].width = 1;
  EXPECT_EQ(screen->TextWidth(2, "abba", false), 32u);
  EXPECT_EQ(screen->TextWidth(2, "abba", true), 16u);
  EXPECT_EQ(screen->TextWidth(2, "a\xC8", true), 12u);
  EXPECT_EQ(screen->TextWidth(2, "", true), 0u);
}

TEST_F(FontSlots, FontNumbersOutsideTheTableAreIgnored) {
  for (int n = 0; n < kFontCount; ++n) SetFontSize(n, 128, 64);
  for (int n : {-1, 32, 65535, -2147483647 - 1}) {
    int32_t w = -1, h = -1;
    screen->GetFontSize(n, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(screen->TextWidth(n, "abc", false), 0u);
    EXPECT_EQ(screen->TextWidth(n, "abc", true), 0u);
  }
}

// --- loading fonts into their slots ---

class FontLoading : public gltest::GlScreenTest {
 protected:
  void TearDown() override {
    if (!screen) return;
    for (int n = 0; n < kFontCount; ++n) screen->FreeSprite(kFontSlotBase + n);
  }
  const SpriteRecord& FontSprite(int n) const { return screen->sprites[kFontSlotBase + n]; }
};

TEST_F(FontLoading, DefaultFontFillsTheSlotWithFixedCells) {
  screen->fonts.glyphTables[4].glyphs['j'].width = 77;
  screen->LoadDefaultFont(4);
  const SpriteRecord& font = FontSprite(4);
  EXPECT_NE(font.texture, 0u);
  EXPECT_EQ(font.texture2, 0u);
  EXPECT_EQ(font.width, 128);
  EXPECT_EQ(font.height, 64);
  EXPECT_EQ(font.texWidth, 128);
  EXPECT_EQ(font.texHeight, 64);
  EXPECT_FLOAT_EQ(font.uExtent, 1.0f);
  EXPECT_FLOAT_EQ(font.vExtent, 1.0f);
  for (int c : {0, int{'j'}, 127, 200, 255}) {
    const FontGlyph& glyph = screen->fonts.glyphTables[4].glyphs[c];
    EXPECT_EQ(glyph.left, 0) << c;
    EXPECT_EQ(glyph.width, 8) << c;
    EXPECT_FLOAT_EQ(glyph.u0, (c & 15) / 16.0f) << c;
    EXPECT_FLOAT_EQ(glyph.u1, ((c & 15) + 1) / 16.0f) << c;
  }
  int32_t w = 0, h = 0;
  screen->GetFontSize(4, w, h);
  EXPECT_EQ(w, 8);
  EXPECT_EQ(h, 8);
}

TEST_F(FontLoading, FontFileIsKeyedAndMeasured) {
  // a font file without alpha: black is the font colour key
  RgbaImage picture;
  ASSERT_TRUE(picture.Resize(160, 80));  // cells of 10 x 10, texture 256 wide
  for (int i = 0; i < 160 * 80; ++i) picture.pixels[i * 4 + 3] = 255;
  auto ink = [&](int c, int x, int y) {
    uint8_t* p = picture.pixels + (((c >> 4) * 10 + y) * 160 + (c & 15) * 10 + x) * 4;
    p[0] = p[1] = p[2] = 255;
  };
  ink('W', 1, 1);
  ink('W', 6, 8);
  const std::string path = imagetest::ScratchPath("keyed_font.bmp");
  ASSERT_TRUE(WriteBmpFile(path.c_str(), picture));

  ASSERT_TRUE(screen->LoadFont(6, path.c_str()));
  const SpriteRecord& font = FontSprite(6);
  EXPECT_EQ(font.width, 160);
  EXPECT_EQ(font.height, 80);
  EXPECT_EQ(font.texture2, 0u);
  const FontGlyph& w = screen->fonts.glyphTables[6].glyphs['W'];
  EXPECT_EQ(w.left, 1);
  EXPECT_EQ(w.width, 7);
  EXPECT_FLOAT_EQ(w.u0, (70 + 1) / 256.0f);
  EXPECT_FLOAT_EQ(w.u1, (70 + 8) / 256.0f);
  EXPECT_EQ(screen->fonts.glyphTables[6].glyphs['V'].width, 10);  // black only: an empty cell
}

TEST_F(FontLoading, UnreadableFileFreesTheSlotAndKeepsTheGlyphs) {
  screen->LoadDefaultFont(5);
  screen->fonts.glyphTables[5].glyphs['A'].width = 3;
  const std::string jpeg = imagetest::ScratchPath("font.jpg");
  RgbaImage picture;
  ASSERT_TRUE(picture.Resize(128, 64));
  ASSERT_TRUE(SaveImageFile(jpeg.c_str(), picture));
  for (const std::string& name : {imagetest::ScratchPath("no_such_font.png"), jpeg, std::string()}) {
    screen->LoadDefaultFont(5);
    screen->fonts.glyphTables[5].glyphs['A'].width = 3;
    EXPECT_FALSE(screen->LoadFont(5, name.c_str())) << name;
    EXPECT_EQ(FontSprite(5).width, 0) << name;
    EXPECT_EQ(FontSprite(5).texture, 0u) << name;
    EXPECT_EQ(screen->fonts.glyphTables[5].glyphs['A'].width, 3) << name;
    EXPECT_EQ(screen->FindFreeFont(), 31);
  }
  EXPECT_FALSE(screen->LoadFont(5, nullptr));
}

TEST_F(FontLoading, LoadsIntoFontNumbersOutsideTheTableDoNothing) {
  const std::string path = imagetest::ScratchPath("small_font.png");
  RgbaImage picture;
  ASSERT_TRUE(picture.Resize(128, 64));
  ASSERT_TRUE(SaveImageFile(path.c_str(), picture));
  for (int n : {-1, 32, 65536}) {
    EXPECT_FALSE(screen->LoadFont(n, path.c_str())) << n;
    screen->LoadDefaultFont(n);
  }
  for (int slot = kFontSlotBase; slot < kSpriteRecordCount; ++slot) EXPECT_EQ(screen->sprites[slot].width, 0);
}

// --- drawing text ---

// The 8 x 8 screen area at (x, y) as text: '#' white, 'o' the dark outline, '.'
// the black background, '?' anything else.
std::vector<std::string> ScreenCell(int x, int y, int width = 8, int height = 8) {
  std::vector<std::string> rows;
  for (int row = 0; row < height; ++row) {
    std::string line;
    for (int column = 0; column < width; ++column) {
      uint32_t colour = gltest::BackColour(x + column, y + row);
      line += colour == 0xFFFFFF ? '#' : colour == 0x080808 ? 'o' : colour == 0 ? '.' : '?';
    }
    rows.push_back(line);
  }
  return rows;
}

const std::vector<std::string> kBlankCell(8, "........");

// A 16-row font of 7 x 8 cells (a square image would have 8 rows): the built-in
// characters 0-127 without their blank eighth column, and white German letters
// from pictures of 5 x 6 pixels in their own cells.
struct GermanFont {
  static constexpr int kCellWidth = 7;
  static constexpr int kWidth = 16 * kCellWidth;
  struct Letter {
    int c;
    const char* rows[6];
  };
  static constexpr Letter kLetters[] = {
      {0xC4, {".#.#.", "..#..", ".#.#.", ".###.", ".#.#.", "....."}},  // Ä
      {0xD6, {".#.#.", "..#..", ".#.#.", ".#.#.", "..#..", "....."}},  // Ö
      {0xDC, {".#.#.", ".....", ".#.#.", ".#.#.", ".###.", "....."}},  // Ü
      {0xDF, {"..##.", ".#.#.", ".##..", ".#.#.", ".##..", ".#..."}},  // ß
      {0xE4, {".#.#.", ".....", "..##.", ".#.#.", ".###.", "....."}},  // ä
      {0xF6, {".#.#.", ".....", ".###.", ".#.#.", ".###.", "....."}},  // ö
      {0xFC, {".#.#.", ".....", ".#.#.", ".#.#.", ".###.", "....."}},  // ü
  };

  static RgbaImage Make() {
    RgbaImage builtIn;
    EXPECT_TRUE(MakeDefaultFontImage(builtIn));
    RgbaImage font;
    EXPECT_TRUE(font.Resize(kWidth, 128));
    auto pixel = [&](int c, int x, int y) {
      return font.pixels + (((c >> 4) * 8 + y) * kWidth + (c & 15) * kCellWidth + x) * 4;
    };
    for (int c = 0; c < 128; ++c)
      for (int y = 0; y < 8; ++y)
        std::memcpy(pixel(c, 0, y), builtIn.pixels + (((c >> 4) * 8 + y) * 128 + (c & 15) * 8) * 4,
                    kCellWidth * 4);
    for (const Letter& letter : kLetters)
      for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 5; ++x)
          if (letter.rows[y][x] == '#') std::memset(pixel(letter.c, 1 + x, 1 + y), 255, 4);
    return font;
  }

  // The letter's picture in its cell, as ScreenCell reads it.
  static std::vector<std::string> Cell(int c) {
    std::vector<std::string> rows(8, std::string(kCellWidth, '.'));
    for (const Letter& letter : kLetters)
      if (letter.c == c)
        for (int y = 0; y < 6; ++y) rows[y + 1].replace(1, 5, letter.rows[y]);
    return rows;
  }
};

class TextDrawing : public FontLoading {
 protected:
  void SetUp() override {
    FontLoading::SetUp();
    if (screen) screen->LoadDefaultFont(0);
  }

  const std::vector<std::string> letterA = {
      "..ooo...", ".o###o..", ".o#o#o..", ".o###o..", ".o#o#o..", ".o#o#o..", "..o.o...", "........",
  };
};

TEST_F(TextDrawing, BuiltInLetterReadsBackPixelExact) {
  screen->PrintText(0, "A", 10, 20, 0, false);
  EXPECT_EQ(ScreenCell(10, 20), letterA);
  // the pen starts at the next whole pixel
  screen->PrintText(0, "AA", 40.25, 59.5, 0, true);
  EXPECT_EQ(ScreenCell(41, 60), letterA);
  EXPECT_EQ(ScreenCell(49, 60), letterA);
  EXPECT_EQ(ScreenCell(40, 60, 1, 8), std::vector<std::string>(8, "."));
}

TEST_F(TextDrawing, EndOfTextBytesStopTheText) {
  // an 8-row font reads byte 128 as character 0, which ends the text
  screen->PrintText(0, "A\x80" "A", 10, 20, 0, false);
  EXPECT_EQ(screen->fonts.textVertices.count, 4);
  EXPECT_EQ(ScreenCell(10, 20), letterA);
  EXPECT_EQ(ScreenCell(18, 20), kBlankCell);
  EXPECT_EQ(CurrentSprite, kFontSlotBase);

  // an empty text binds nothing and leaves the vertices alone
  CurrentSprite = -1;
  screen->fonts.textVertices.count = 99;
  screen->PrintText(0, "", 10, 40, 0, false);
  EXPECT_EQ(CurrentSprite, -1);
  EXPECT_EQ(screen->fonts.textVertices.count, 99);
  screen->PrintText(0, nullptr, 10, 40, 0, false);
  EXPECT_EQ(screen->fonts.textVertices.count, 99);
}

TEST_F(TextDrawing, FontNumbersOutsideTheTableDrawNothing) {
  for (int n : {-1, 32, 65504}) screen->PrintText(n, "AAAA", 10, 20, 0, false);
  EXPECT_EQ(ScreenCell(10, 20, 32, 8), std::vector<std::string>(8, std::string(32, '.')));
}

TEST_F(TextDrawing, EightRowFontDrawsHighBytesAsTheirLowCharacter) {
  screen->PrintText(0, "\xE4\xC1", 10, 20, 0, false);  // ä Á
  screen->PrintText(0, "dA", 10, 40, 0, false);
  EXPECT_EQ(ScreenCell(10, 20, 16, 8), ScreenCell(10, 40, 16, 8));
  EXPECT_EQ(ScreenCell(18, 20), letterA);
}

TEST_F(TextDrawing, SixteenRowFontDrawsGermanLettersFromTheirOwnCells) {
  RgbaImage picture = GermanFont::Make();
  const std::string path = imagetest::ScratchPath("german_font.png");
  ASSERT_TRUE(SaveImageFile(path.c_str(), picture));
  ASSERT_TRUE(screen->LoadFont(1, path.c_str()));

  screen->PrintText(1, "\xC4\xD6\xDC\xDF\xE4\xF6\xFC", 10, 20, 0, false);
  int x = 10;
  for (int c : {0xC4, 0xD6, 0xDC, 0xDF, 0xE4, 0xF6, 0xFC}) {
    EXPECT_EQ(ScreenCell(x, 20, GermanFont::kCellWidth, 8), GermanFont::Cell(c)) << c;
    x += GermanFont::kCellWidth;
  }
  // proportional: each letter advances by its ink and one column of spacing;
  // both letters' ink starts in the cell's third column
  screen->PrintText(1, "\xE4\xDF!", 10, 40, 0, true);
  EXPECT_EQ(screen->TextWidth(1, "\xE4\xDF", true), 8u);
  auto inkColumns = [](std::vector<std::string> rows) {
    for (std::string& row : rows) row = row.substr(2, 4);
    return rows;
  };
  EXPECT_EQ(ScreenCell(10, 40, 4, 8), inkColumns(GermanFont::Cell(0xE4)));
  EXPECT_EQ(ScreenCell(14, 40, 4, 8), inkColumns(GermanFont::Cell(0xDF)));
  EXPECT_NE(ScreenCell(18, 40, 4, 8), std::vector<std::string>(8, "...."));  // '!' follows at once
  gltest::SaveBackBuffer(imagetest::ScratchPath("german_letters.png"));
}

}  // namespace
