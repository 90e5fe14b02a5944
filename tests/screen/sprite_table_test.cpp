// The sprite table: records that describe the textures made, freeing and finding
// slots, loading image files, numbers outside the table, and texture binding on
// two units and on the single-unit path of a GL without multitexturing.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/rgba_image.h"
#include "tests/screen/gl_test_screen.h"
#include "tests/screen/image_test_support.h"

namespace {

// An opaque w x h picture whose pixel (x, y) has red x * 40, green y * 40.
RgbaImage Gradient(int w, int h) {
  // Each channel is cut to a byte, so the gradient repeats on wide or tall pictures: x = 6 gives
  // 240, while x = 7 gives 280, stored as 24.
  return imagetest::PaintedImage(w, h, [](int x, int y) {
    return std::array<uint8_t, 4>{static_cast<uint8_t>(x * 40), static_cast<uint8_t>(y * 40), 30, 255};
  });
}

GLint TextureParameter(uint32_t name, GLenum which) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexParameteriv(GL_TEXTURE_2D, which, &value);
  // The bind above went straight to the GL, so the binder's record of what is bound no longer
  // holds. Without this call the test build's check would end the process at the next bind.
  ForgetTextureBindings();
  return value;
}

// Asks about mip level 0 and reports its width unless the caller passes another enum, such as
// GL_TEXTURE_HEIGHT. Like TextureParameter, it binds past the binder and then makes it forget.
GLint TextureWidth(uint32_t name, GLenum which = GL_TEXTURE_WIDTH) {
  GLint value = 0;
  glBindTexture(GL_TEXTURE_2D, name);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, which, &value);
  ForgetTextureBindings();
  return value;
}

// Alpha of picture pixel (x, y) of a slot, read from its plain texture.
int TextureAlpha(const SpriteRecord& sprite, int x, int y) {
  // Sized for the padded texture, because glGetTexImage writes the whole level and not just the
  // part the picture covers.
  std::vector<uint8_t> bytes(static_cast<size_t>(sprite.texWidth) * sprite.texHeight * 4);
  glBindTexture(GL_TEXTURE_2D, sprite.texture);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
  ForgetTextureBindings();
  // Picture rows are stored bottom up from texture row 0. For a 3 x 2 picture in a 16 x 16
  // texture, pixel (1, 0) sits in row 1, column 1, so its alpha is byte (1 * 16 + 1) * 4 + 3 = 71.
  return bytes[((sprite.height - 1 - y) * sprite.texWidth + x) * 4 + 3];
}

// Fixture whose teardown empties the slots these tests fill, so that no texture or record carries
// over into the next test. A test that uses a further slot must add its number to the list.
class SpriteTableTest : public gltest::GlScreenTest {
 protected:
  void TearDown() override {
    // GoogleTest runs TearDown even when the set-up failed, and then there may be no screen to
    // clean up.
    if (!screen) return;
    for (int n : {0, 1, 2, 7, 300, kFontSlotBase + 3}) screen->FreeSprite(n);
  }
};

TEST_F(SpriteTableTest, RecordDescribesTheTextureMade) {
  // The extents are the picture's share of the padded texture: 1 / 16 = 0.0625 for the smallest
  // case, and 1 where the picture fills its texture exactly.
  struct Case {
    int w, h;
    int texWidth, texHeight;
    float uExtent, vExtent;
  } cases[] = {{1, 1, 16, 16, 0.0625f, 0.0625f}, {17, 300, 32, 512, 17.0f / 32, 300.0f / 512}, {16, 16, 16, 16, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    // Every case goes into slot 7, so from the second one on this also covers replacing the
    // contents of a filled slot.
    ASSERT_TRUE(screen->SpriteFromImage(7, Gradient(c.w, c.h), false));
    const SpriteRecord& sprite = screen->sprites[7];
    EXPECT_EQ(sprite.texWidth, c.texWidth);
    EXPECT_EQ(sprite.texHeight, c.texHeight);
    EXPECT_FLOAT_EQ(sprite.uExtent, c.uExtent);
    EXPECT_FLOAT_EQ(sprite.vExtent, c.vExtent);
    EXPECT_EQ(TextureWidth(sprite.texture), c.texWidth);
    EXPECT_EQ(TextureWidth(sprite.texture, GL_TEXTURE_HEIGHT), c.texHeight);
    ASSERT_NE(sprite.texture2, 0u);
    // The mip-mapped copy is square, with the shorter side of the plain texture: 32 x 512 gives a
    // copy 32 wide.
    EXPECT_EQ(TextureWidth(sprite.texture2), std::min(c.texWidth, c.texHeight));
    EXPECT_EQ(TextureParameter(sprite.texture, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
    EXPECT_EQ(TextureParameter(sprite.texture2, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    int32_t w = 0, h = 0;
    // The size reported is the picture's own, not the padded one: 17 x 300 here although the
    // texture is 32 x 512.
    screen->GetSpriteSize(7, w, h);
    EXPECT_EQ(w, c.w);
    EXPECT_EQ(h, c.h);
  }
}

TEST_F(SpriteTableTest, FontSlotGetsOneNearestFilteredTexture) {
  const int slot = kFontSlotBase + 3;
  ASSERT_TRUE(screen->SpriteFromImage(slot, Gradient(8, 8), true));
  const SpriteRecord& sprite = screen->sprites[slot];
  // Name 0 means that no mip-mapped copy was made, unlike for the ordinary slot in the test above.
  EXPECT_EQ(sprite.texture2, 0u);
  EXPECT_EQ(TextureParameter(sprite.texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  EXPECT_EQ(TextureParameter(sprite.texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
}

// Freeing one slot and freeing them all (one unbind for the lot) leave it alike.
TEST_F(SpriteTableTest, FreedSlotReadsEmptyAndKeepsItsFrameGrid) {
  for (bool all : {false, true}) {
    SCOPED_TRACE(all ? "FreeAllSprites" : "FreeSprite");
    ASSERT_TRUE(screen->SpriteFromImage(2, Gradient(5, 3), false));
    // A reference into the table, so the checks after the free read the same record as it was
    // reset in place.
    SpriteRecord& sprite = screen->sprites[2];
    sprite.frameWidth = 4;
    sprite.frameHeight = 3;
    // The names are copied first because freeing zeroes them in the record, and glIsTexture needs
    // the old ones to show that the textures are gone.
    const uint32_t texture = sprite.texture, texture2 = sprite.texture2;
    screen->BuildCollisionMask(2);
    // Without a mask at this point, the null check after the free would pass without showing
    // anything.
    ASSERT_NE(screen->sprites.Mask(2), nullptr);
    // Frees the slot while it is bound. Deleting a bound texture makes the GL fall back to texture
    // 0 but leaves GL_TEXTURE_2D enabled, so the free has to unbind as well.
    screen->BindSpriteTexture(2, -1, 0, nullptr);
    if (all)
      screen->FreeAllSprites();
    else
      screen->FreeSprite(2);
    // Starting from -1 shows that the zeros were written by the call and were not there before.
    int32_t w = -1, h = -1;
    screen->GetSpriteSize(2, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_EQ(sprite.texWidth, -1);
    EXPECT_EQ(sprite.texHeight, -1);
    EXPECT_EQ(sprite.uExtent, 1.0f);
    EXPECT_EQ(sprite.texture, 0u);
    EXPECT_EQ(sprite.frameWidth, 4);
    EXPECT_EQ(sprite.frameHeight, 3);
    EXPECT_EQ(screen->sprites.Mask(2), nullptr);
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_FALSE(glIsTexture(texture2));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D)) << "unbound";
    EXPECT_EQ(screen->sprites.currentSprite, -1);
  }

  // an empty image fills nothing and leaves the slot free
  RgbaImage empty;
  EXPECT_FALSE(screen->SpriteFromImage(2, empty, false));
  EXPECT_EQ(screen->sprites[2].width, 0);
}

TEST_F(SpriteTableTest, FindFreeSpriteNeverReturnsAFontSlot) {
  SpriteTable& sprites = screen->sprites;
  // A non-zero width is what marks a slot as taken, so the table can be filled without making a
  // single texture.
  for (int n = 0; n < kFontSlotBase; ++n) sprites[n].width = 1;
  EXPECT_EQ(screen->FindFreeSprite(), -1);  // all font slots are still free
  sprites[300].width = 0;
  sprites[12].width = 0;
  // With slots 12 and 300 both free the higher one is returned: the search runs downwards from the
  // slot below the font slots.
  EXPECT_EQ(screen->FindFreeSprite(), 300);
  // Besides setting up the last check, this takes back the made-up widths, so later tests find
  // these slots free.
  for (int n = 0; n < kFontSlotBase; ++n) sprites[n].width = 0;
  EXPECT_EQ(screen->FindFreeSprite(), kFontSlotBase - 1);
}

TEST_F(SpriteTableTest, NumbersOutsideTheTableAreIgnored) {
  ASSERT_TRUE(screen->SpriteFromImage(1, Gradient(4, 4), false));
  const std::string png = imagetest::ScratchPath("outside.png");
  RgbaImage image = Gradient(4, 4);
  // The file is valid, so a failing LoadSprite below can be put down to the slot number alone.
  ASSERT_TRUE(SaveImageFile(png.c_str(), image));
  // The numbers lie just below the table, at both of its size constants, beyond 16 bits and at the
  // ends of the int range.
  for (int n : {-1, kSpriteSlotCount, kSpriteRecordCount, 70000, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(n);
    screen->FreeSprite(n);
    EXPECT_FALSE(screen->SpriteFromImage(n, image, false));
    EXPECT_FALSE(screen->LoadSprite(n, png.c_str(), kNoColourKey, false));
    int32_t w = -1, h = -1;
    screen->GetSpriteSize(n, w, h);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    // From the second pass on, sprite 1 is still bound from the end of the previous one, so a bad
    // first number has to unbind it and not merely be skipped.
    screen->BindSpriteTexture(n, 1, 0, nullptr);
    EXPECT_EQ(screen->sprites.currentSprite, -1);
    EXPECT_EQ(CurrentSprite, -1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    screen->BindSpriteTexture(1, n, 0, nullptr);  // a bad second sprite counts as none
    EXPECT_EQ(screen->sprites.currentSecondSprite, -1);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  }
  EXPECT_EQ(screen->sprites[kSpriteSlotCount].width, 0);  // the spare record stays untouched
}

TEST_F(SpriteTableTest, LoadSpriteReadsEachFormatAndKeysTheBmp) {
  // pixel (1, 0) in the key colour 0x8000FF
  RgbaImage image = Gradient(3, 2);
  // Pixels are four bytes in the order red, green, blue, alpha, so pixel (1, 0) starts at byte 4.
  // The key is 0xBBGGRR: 0x8000FF is red 0xFF, green 0x00, blue 0x80.
  uint8_t* key = image.pixels + 4;
  key[0] = 0xFF, key[1] = 0x00, key[2] = 0x80;
  struct Case {
    const char* name;
    bool keyed;
  } cases[] = {{"keyed.bmp", true}, {"alpha.png", false}, {"photo.jpg", false}};  // alpha wins over the key
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = imagetest::ScratchPath(c.name);
    ASSERT_TRUE(SaveImageFile(path.c_str(), image));
    ASSERT_TRUE(screen->LoadSprite(0, path.c_str(), 0x8000FF, false));
    int32_t w = 0, h = 0;
    screen->GetSpriteSize(0, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    // For the other two files only the size is checked. In the BMP the keyed pixel turns
    // transparent, while its neighbour (2, 0), with red 80, green 0 and blue 30, stays opaque.
    if (c.keyed) {
      EXPECT_EQ(TextureAlpha(screen->sprites[0], 1, 0), 0);
      EXPECT_EQ(TextureAlpha(screen->sprites[0], 2, 0), 255);
    }
  }
}

TEST_F(SpriteTableTest, FailedLoadLeavesTheSlotFree) {
  const std::string damaged = imagetest::ScratchPath("damaged.png");
  std::vector<uint8_t> bytes = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R', 0xFF};
  imagetest::WriteBytes(damaged, bytes);
  const std::string truncatedBmp = imagetest::ScratchPath("short.bmp");
  imagetest::WriteBytes(truncatedBmp, {'B', 'M', 0x40, 0, 0, 0, 0, 0, 0, 0, 0x36, 0, 0, 0, 40, 0});
  for (const std::string& name : {damaged, truncatedBmp, imagetest::ScratchPath("missing.png"), std::string()}) {
    SCOPED_TRACE(name);
    // The slot is filled before each attempt, so the checks show that a failed load also drops the
    // picture that was there.
    ASSERT_TRUE(screen->SpriteFromImage(0, Gradient(2, 2), false));
    EXPECT_FALSE(screen->LoadSprite(0, name.c_str(), 0x8000FF, false));
    EXPECT_EQ(screen->sprites[0].width, 0);
    EXPECT_EQ(screen->sprites[0].texture, 0u);
  }
  EXPECT_FALSE(screen->LoadSprite(0, nullptr, 0x8000FF, false));
}

// Returns the texture bound on one unit and whether texturing is on there. It calls through the
// multitexture pointer, so a caller must first make sure that this is not null.
GLint BoundOnUnit(int unit, GLboolean* enabled) {
  GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  *enabled = glIsEnabled(GL_TEXTURE_2D);
  // The binder expects unit 0 to be the active one between its calls, so the query has to switch
  // back.
  GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB);
  return name;
}

TEST_F(SpriteTableTest, TwoSpritesBindTheFirstOnUnitOneAndTheSecondOnUnitZero) {
  ASSERT_NE(GlExtensionProcs.glActiveTextureARB, nullptr) << "no multitexturing on this GL";
  ASSERT_TRUE(screen->SpriteFromImage(1, Gradient(4, 4), false));
  ASSERT_TRUE(screen->SpriteFromImage(2, Gradient(8, 8), false));
  const SpriteRecord& a = screen->sprites[1];
  const SpriteRecord& b = screen->sprites[2];
  GLboolean on = GL_FALSE;

  // With two sprites the first moves to unit 1; a sprite bound alone goes to unit 0, as the next
  // step shows.
  screen->BindSpriteTexture(1, 2, 0, nullptr);
  EXPECT_EQ(BoundOnUnit(1, &on), static_cast<GLint>(a.texture));
  EXPECT_TRUE(on);
  EXPECT_EQ(BoundOnUnit(0, &on), static_cast<GLint>(b.texture));
  EXPECT_TRUE(on);

  screen->BindSpriteTexture(1, -1, 7, nullptr);  // any non-zero flag picks the mip-mapped copy
  EXPECT_EQ(screen->sprites.currentUseSecond, 1);
  // Unit 1 still held sprite 1 from the two-sprite bind, so going back to one sprite must switch
  // its texturing off.
  BoundOnUnit(1, &on);
  EXPECT_FALSE(on);
  EXPECT_EQ(BoundOnUnit(0, &on), static_cast<GLint>(a.texture2));
  EXPECT_TRUE(on);

  const uint32_t table[3] = {0, b.texture, 0};  // an object texture table
  // The table is indexed by sprite number: entry 1 holds b's texture, so binding sprite 1 puts b's
  // texture on unit 0 in place of its own.
  screen->BindSpriteTexture(1, -1, 0, table);
  EXPECT_EQ(BoundOnUnit(0, &on), static_cast<GLint>(b.texture));

  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  BoundOnUnit(0, &on);
  EXPECT_FALSE(on);
}

TEST_F(SpriteTableTest, UnbindResynchronisesWithTheGl) {
  ASSERT_TRUE(screen->SpriteFromImage(1, Gradient(4, 4), false));
  screen->BindSpriteTexture(1, -1, 0, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);  // behind the binder's back
  // The unbind must make the binder drop what it remembers. Otherwise the next bind could take
  // texture 1 as still bound and skip the GL call, leaving name 0.
  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  screen->BindSpriteTexture(1, -1, 0, nullptr);
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  EXPECT_EQ(name, static_cast<GLint>(screen->sprites[1].texture));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
}

// The test build holds the sprite binder to what the GL reports: a texture
// change made past it without ForgetTextureBindings ends the process at the next
// bind, naming what differs. The child of each case makes a screen of its own.
TEST_F(SpriteTableTest, BinderCheckEndsNamingAChangeMadePastIt) {
  ASSERT_NE(GlExtensionProcs.glActiveTextureARB, nullptr) << "no multitexturing on this GL";
  // In this style the child starts the program afresh and runs the test up to the death statement,
  // so it does not share the parent's GL connection.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(screen->SpriteFromImage(1, Gradient(4, 4), false));
  ASSERT_TRUE(screen->SpriteFromImage(2, Gradient(4, 4), false));
  const uint32_t name = screen->sprites[1].texture;
  const uint32_t other = screen->sprites[2].texture;
  struct Case {
    const char* change;
    // A plain function pointer, so the lambdas cannot capture anything and get the second
    // texture's name as an argument.
    void (*make)(uint32_t other);
    std::string named;
  } const cases[] = {
      {"another texture bound", [](uint32_t o) { glBindTexture(GL_TEXTURE_2D, o); },
       // the child's texture names need not be the parent's
       "unit 0's bound texture is [0-9]+ in the GL, not [0-9]+"},
      {"texturing switched off", [](uint32_t) { glDisable(GL_TEXTURE_2D); },
       "unit 0's texturing switch is 0 in the GL, not 1"},
      {"wrap mode changed", [](uint32_t) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP); },
       "unit 0's texture's wrap mode is " + std::to_string(GL_CLAMP) + " in the GL, not " + std::to_string(GL_REPEAT)},
      {"filter changed", [](uint32_t) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR); },
       "unit 0's texture's filter is " + std::to_string(GL_LINEAR) + " in the GL, not " + std::to_string(GL_NEAREST)},
      {"other unit made active", [](uint32_t) { GlExtensionProcs.glActiveTextureARB(GL_TEXTURE1_ARB); },
       "the active texture unit is 1 in the GL, not 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.change);
    UnbindDrawTextures();
    BindDrawTextures(name, false, 0);
    // Puts a known filter on record; the case that sets GL_LINEAR then differs from it.
    SetBoundTextureFilter(GL_NEAREST);
    c.make(other);
    // Binding the same texture again asks for no change, so what ends the child is the comparison
    // with the GL. The parent lives on with the change still made.
    EXPECT_DEATH(BindDrawTextures(name, false, 0), c.named);
    // The last case leaves unit 1 active in the parent. Going back to unit 0 and forgetting the
    // bindings lets the parent's next bind start without tripping the same check.
    GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB);
    ForgetTextureBindings();
  }
}

// Without GL_ARB_multitexture (the variable below hides it from the extension
// string) the binder uses unit 0 alone and turns colour material on when it
// unbinds. The test runs itself again in a child with the variable set.
constexpr char kExtensionOverride[] = "MESA_EXTENSION_OVERRIDE";
// In Mesa's override variable a leading minus takes the named extension away.
constexpr char kWithoutMultitexture[] = "-GL_ARB_multitexture";

TEST_F(SpriteTableTest, SingleUnitPathWithoutMultitexture) {
  const char* override = std::getenv(kExtensionOverride);
  // Tells the two roles apart: a run without exactly this value is the parent and starts the
  // child; the child falls through to the checks at the end.
  if (!override || std::strcmp(override, kWithoutMultitexture) != 0) {
    char self[4096] = {};
    // readlink adds no terminator. The zeroed buffer and the byte held back keep the path a valid
    // C string.
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(length, 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set before the exec, because the new program image reads it when it sets up its own GL.
      // The parent's environment stays as it was.
      setenv(kExtensionOverride, kWithoutMultitexture, 1);
      std::string filter = "--gtest_filter=SpriteTableTest.SingleUnitPathWithoutMultitexture";
      char* argv[] = {self, filter.data(), nullptr};
      execv(self, argv);
      // Reached only if execv fails. _exit leaves at once, so the forked copy does not go on to
      // run tests or the parent's exit handlers.
      _exit(127);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A child ended by a signal has no exit status to read, so it fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the run without multitexturing failed";
    return;
  }
  EXPECT_EQ(GlExtensionProcs.glActiveTextureARB, nullptr);
  ASSERT_TRUE(screen->SpriteFromImage(1, Gradient(4, 4), false));
  screen->BindSpriteTexture(1, -1, 0, nullptr);
  GLint name = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
  EXPECT_EQ(name, static_cast<GLint>(screen->sprites[1].texture));
  EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
  screen->BindSpriteTexture(-1, -1, 0, nullptr);
  EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
  EXPECT_TRUE(glIsEnabled(GL_COLOR_MATERIAL));
}

}  // namespace
