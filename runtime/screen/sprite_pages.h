// Sprite pages: the textures of small sprites (sides up to 128) copied side by
// side into shared 1024 x 1024 textures, so that a frame drawing many small
// sprites binds one texture where it bound many. Leans on the sprite binder.
#pragma once
#include <cstdint>
#include <vector>

// Where a slot's texture lies on its page: page coordinates of a texture
// coordinate (u, v) of the slot's own texture are U(u), V(v).
struct PagePlace {
  uint32_t page = 0;  // GL name of the page, 0 = the slot is on no page
  float uOffset = 0.0f;
  float vOffset = 0.0f;
  float uScale = 0.0f;
  float vScale = 0.0f;
  float U(float u) const { return uOffset + u * uScale; }
  float V(float v) const { return vOffset + v * vScale; }
};

// Each copy is framed by a ring of one texel taken from the opposite edges of
// the texture, as the binder's repeat wrapping samples them, so that linear
// filtering at a copy's edge weighs in the texels the own texture would.
// Operations that reach GL need the context current.
class SpritePages {
 public:
  static constexpr int kPageSide = 1024;
  static constexpr int kLargestSide = 128;  // texture sides taken onto pages
  static constexpr int kMostPages = 8;

  explicit SpritePages(int slotCount);
  ~SpritePages();
  SpritePages(const SpritePages&) = delete;
  SpritePages& operator=(const SpritePages&) = delete;

  // Copies texture (texWidth x texHeight, GL_RGBA texels) of slot n onto a page,
  // taking the slot off its old place first. False, and the slot on no page,
  // for larger textures, while pages are off, or when every page is full.
  bool Add(int n, uint32_t texture, int texWidth, int texHeight);
  // Takes slot n off its page: its pixels changed. The last slot of a page
  // deletes the page.
  void Remove(int n);
  // The slot's place, null when it is on no page or pages are off.
  const PagePlace* PlaceOf(int n) const;

  // The page stands in for the slot's own texture, but the 3D engine draws that
  // texture with the filter the 2D drawing last set on it: the filter of a page
  // draw is set on the own texture too, once per slot while the binder's
  // knowledge holds. The page stays bound on unit 0.
  void MatchOwnFilter(int n, uint32_t ownTexture, int filter);
  // Forgets the filter known for slot n's own texture (it was bound directly).
  void ForgetOwnFilter(int n);

  int PageCount() const;

  // Pages on (the default) or off for every table; off takes effect for draws
  // at once and for slots at their next load. For tests comparing both.
  static void SetEnabled(bool on);
  static bool Enabled();

 private:
  struct Cell {
    int16_t x, y, width, height;  // with the ring
  };
  struct Shelf {
    int16_t y, height, nextX;
  };
  struct Page {
    uint32_t name = 0;  // 0 = unused
    int32_t slots = 0;
    std::vector<Shelf> shelves;
    std::vector<Cell> freeCells;  // cells given back, reused by exact size
  };
  struct SlotPlace {
    PagePlace place;
    int8_t pageIndex = -1;
    Cell cell{};
    int32_t ownFilter = 0;  // 0 = unknown
    uint32_t ownFilterEpoch = 0;
  };

  bool FindCell(Page& page, int width, int height, Cell& cell);
  // on large pages: a program's first frame would otherwise pay a fault for
  // every 4 KiB of the 3 MB that go fresh
  SlotPlace* slots_;
  int slotCount_;
  Page pages_[kMostPages];
};
