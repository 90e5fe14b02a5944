// Sprite pages: placing small sprite textures on shared page textures (shelves
// of cells, cells given back reused by size), copying a texture with its
// wrapped ring onto its cell, and keeping the own texture's filter in step.
#include "runtime/screen/sprite_pages.h"

#include <GL/gl.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include "runtime/platform/memory.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/screen/texture_bindings.h"
#include "runtime/screen/texture_upload.h"

namespace {

bool pagesEnabled = true;

}  // namespace

SpritePages::SpritePages(int slotCount)
    : slots_(static_cast<SlotPlace*>(platform::AllocateBlock(sizeof(SlotPlace) * static_cast<size_t>(slotCount)))),
      slotCount_(slotCount) {
  if (!slots_) throw std::bad_alloc();
  std::uninitialized_default_construct_n(slots_, slotCount_);
}

SpritePages::~SpritePages() { std::free(slots_); }

void SpritePages::SetEnabled(bool on) { pagesEnabled = on; }
bool SpritePages::Enabled() { return pagesEnabled; }

int SpritePages::PageCount() const {
  int count = 0;
  for (const Page& page : pages_)
    if (page.name != 0) ++count;
  return count;
}

const PagePlace* SpritePages::PlaceOf(int n) const {
  if (!pagesEnabled || n < 0 || n >= slotCount_) return nullptr;
  const SlotPlace& slot = slots_[n];
  return slot.pageIndex >= 0 ? &slot.place : nullptr;
}

// --- cells ---

bool SpritePages::FindCell(Page& page, int width, int height, Cell& cell) {
  for (size_t i = 0; i < page.freeCells.size(); ++i)
    if (page.freeCells[i].width == width && page.freeCells[i].height == height) {
      cell = page.freeCells[i];
      page.freeCells.erase(page.freeCells.begin() + static_cast<std::ptrdiff_t>(i));
      return true;
    }
  for (Shelf& shelf : page.shelves)
    if (shelf.height == height && shelf.nextX + width <= kPageSide) {
      cell = {shelf.nextX, shelf.y, static_cast<int16_t>(width), static_cast<int16_t>(height)};
      shelf.nextX = static_cast<int16_t>(shelf.nextX + width);
      return true;
    }
  const int top = page.shelves.empty() ? 0 : page.shelves.back().y + page.shelves.back().height;
  if (top + height > kPageSide) return false;
  page.shelves.push_back({static_cast<int16_t>(top), static_cast<int16_t>(height), static_cast<int16_t>(width)});
  cell = {0, static_cast<int16_t>(top), static_cast<int16_t>(width), static_cast<int16_t>(height)};
  return true;
}

// --- adding and removing ---

bool SpritePages::Add(int n, uint32_t texture, int texWidth, int texHeight) {
  if (n < 0 || n >= slotCount_) return false;
  Remove(n);
  if (!pagesEnabled || texture == 0 || texWidth <= 0 || texHeight <= 0 || texWidth > kLargestSide ||
      texHeight > kLargestSide)
    return false;
  const int cellWidth = texWidth + 2, cellHeight = texHeight + 2;
  int pageIndex = -1;
  Cell cell{};
  for (int i = 0; i < kMostPages && pageIndex < 0; ++i)
    if (pages_[i].name != 0 && FindCell(pages_[i], cellWidth, cellHeight, cell)) pageIndex = i;

  FlushSpriteQuads();
  ForgetTextureBindings();
  // the texels first: a texture GL holds at another size stays off the pages
  glBindTexture(GL_TEXTURE_2D, texture);
  GLint glWidth = 0, glHeight = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &glWidth);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &glHeight);
  if (glWidth != texWidth || glHeight != texHeight) {
    if (pageIndex >= 0) pages_[pageIndex].freeCells.push_back(cell);
    return false;
  }
  std::vector<uint8_t> texels(static_cast<size_t>(texWidth) * texHeight * 4);
  ResetPackState(4);
  glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

  if (pageIndex < 0) {
    for (int i = 0; i < kMostPages && pageIndex < 0; ++i) {
      if (pages_[i].name != 0) continue;
      Page& page = pages_[i];
      page = Page();
      glGenTextures(1, &page.name);
      BindForUpload(page.name, GL_LINEAR, GL_LINEAR);
      ResetUnpackState();
      const std::vector<uint8_t> clear(static_cast<size_t>(kPageSide) * kPageSide * 4, 0);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, kPageSide, kPageSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, clear.data());
      if (FindCell(page, cellWidth, cellHeight, cell)) pageIndex = i;
    }
    if (pageIndex < 0) return false;
  }

  // the copy with its ring: cell texel (x, y) holds texel (x - 1, y - 1) of the
  // texture, wrapped at its edges
  std::vector<uint8_t> framed(static_cast<size_t>(cellWidth) * cellHeight * 4);
  for (int y = 0; y < cellHeight; ++y) {
    const int row = (y - 1 + texHeight) % texHeight;
    for (int x = 0; x < cellWidth; ++x) {
      const int column = (x - 1 + texWidth) % texWidth;
      std::memcpy(&framed[(static_cast<size_t>(y) * cellWidth + x) * 4],
                  &texels[(static_cast<size_t>(row) * texWidth + column) * 4], 4);
    }
  }
  Page& page = pages_[pageIndex];
  glBindTexture(GL_TEXTURE_2D, page.name);
  ResetUnpackState();
  glTexSubImage2D(GL_TEXTURE_2D, 0, cell.x, cell.y, cellWidth, cellHeight, GL_RGBA, GL_UNSIGNED_BYTE,
                  framed.data());
  ForgetTextureBindings();

  ++page.slots;
  SlotPlace& slot = slots_[n];
  slot.pageIndex = static_cast<int8_t>(pageIndex);
  slot.cell = cell;
  slot.ownFilter = 0;
  // powers of two over the page side: the scale and offset are exact in float
  slot.place.page = page.name;
  slot.place.uScale = static_cast<float>(texWidth) / kPageSide;
  slot.place.vScale = static_cast<float>(texHeight) / kPageSide;
  slot.place.uOffset = static_cast<float>(cell.x + 1) / kPageSide;
  slot.place.vOffset = static_cast<float>(cell.y + 1) / kPageSide;
  return true;
}

void SpritePages::Remove(int n) {
  if (n < 0 || n >= slotCount_) return;
  SlotPlace& slot = slots_[n];
  if (slot.pageIndex < 0) return;
  // quads gathered from the page may still show this slot's old cell
  FlushSpriteQuads();
  Page& page = pages_[slot.pageIndex];
  page.freeCells.push_back(slot.cell);
  if (--page.slots == 0) {
    ForgetTextureBindings();
    glDeleteTextures(1, &page.name);
    page = Page();
  }
  slot = SlotPlace();
}

// --- the own texture's filter ---

void SpritePages::ForgetOwnFilter(int n) {
  if (n >= 0 && n < slotCount_) slots_[n].ownFilter = 0;
}

void SpritePages::MatchOwnFilter(int n, uint32_t ownTexture, int filter) {
  if (n < 0 || n >= slotCount_) return;
  SlotPlace& slot = slots_[n];
  const uint32_t epoch = TextureBindingsEpoch();
  if (slot.ownFilter == filter && slot.ownFilterEpoch == epoch) return;
  // the gathered quads draw later with the page bound again, as GL holds it by then
  glBindTexture(GL_TEXTURE_2D, ownTexture);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLfloat>(filter));
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLfloat>(filter));
  // and the wrapping a bind of the own texture would have set
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glBindTexture(GL_TEXTURE_2D, slot.place.page);
  slot.ownFilter = filter;
  slot.ownFilterEpoch = epoch;
}
