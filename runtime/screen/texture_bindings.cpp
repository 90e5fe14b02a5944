// The sprite binder: binds textures for drawing on one or two texture units and
// remembers the units' state, so that repeated draws of one texture change no GL
// state. Which sprites' textures are bound is SpriteTable::Bind's choice.
// What it remembers is trusted without asking the GL: a query on the drawing
// path costs a round trip on every draw. Code that binds, changes or deletes
// textures past the binder (grabs, mask reads, uploads, screen buffers, the 3D
// engine's own textures) calls ForgetTextureBindings, and every unbind forgets.
#include "runtime/screen/texture_bindings.h"

#include <GL/gl.h>

#include "runtime/screen/gl_extensions.h"
#include "runtime/screen/gl_state_cache.h"
#include "runtime/screen/sprite_quad_batch.h"

int32_t CurrentSprite = -1;

namespace {

constexpr uint32_t kUnknownName = 0xFFFFFFFFu;
constexpr int8_t kUnknownState = -1;
constexpr GLint kUnknownParameter = 0;

struct TextureUnitState {
  uint32_t name = kUnknownName;
  int8_t enabled = kUnknownState;
  GLint wrap = kUnknownParameter;
  GLint filter = kUnknownParameter;
};

struct TextureBindings {
  TextureUnitState units[2];
  int8_t activeUnit = kUnknownState;
};

TextureBindings bindings;
uint32_t bindingsEpoch = 1;

bool HasMultitexture() { return GlExtensionProcs.glActiveTextureARB != nullptr; }

// Without multitexturing unit 0 is the only unit and always the active one.
void SelectUnit(int unit) {
  if (bindings.activeUnit == unit) return;
  FlushSpriteQuads();
  if (HasMultitexture()) GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
  bindings.activeUnit = static_cast<int8_t>(unit);
}

void BindOnUnit(int unit, uint32_t name) {
  TextureUnitState& state = bindings.units[unit];
  if (state.name == name && state.enabled == 1 && state.wrap == GL_REPEAT && unit == bindings.activeUnit) return;
  FlushSpriteQuads();
  SelectUnit(unit);
  if (state.name != name) {
    glBindTexture(GL_TEXTURE_2D, name);
    ++bindingsEpoch;
    state.name = name;
    state.wrap = kUnknownParameter;
    state.filter = kUnknownParameter;
  }
  if (state.enabled != 1) {
    glEnable(GL_TEXTURE_2D);
    state.enabled = 1;
  }
  if (state.wrap != GL_REPEAT) {
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    state.wrap = GL_REPEAT;
    // the same texture may sit on the other unit: its parameters changed too
    TextureUnitState& other = bindings.units[1 - unit];
    if (other.name == name) other.wrap = GL_REPEAT;
  }
}

void DisableUnit(int unit) {
  TextureUnitState& state = bindings.units[unit];
  if (state.enabled == 0) return;
  FlushSpriteQuads();
  SelectUnit(unit);
  glDisable(GL_TEXTURE_2D);
  state.enabled = 0;
}

// Sets a parameter pair of unit 0's texture unless it holds value already.
void SetUnitZeroParameter(GLint TextureUnitState::*field, GLenum first, GLenum second, GLint value) {
  TextureUnitState& state = bindings.units[0];
  if (state.*field == value && state.name != kUnknownName && bindings.activeUnit == 0) return;
  FlushSpriteQuads();
  SelectUnit(0);
  glTexParameterf(GL_TEXTURE_2D, first, static_cast<GLfloat>(value));
  glTexParameterf(GL_TEXTURE_2D, second, static_cast<GLfloat>(value));
  state.*field = value;
  TextureUnitState& other = bindings.units[1];
  if (other.name == state.name) other.*field = value;
}

}  // namespace

// --- what the binder knows ---

void ForgetTextureBindings() {
  FlushSpriteQuads();
  bindings = TextureBindings();
  ++bindingsEpoch;
}

uint32_t TextureBindingsEpoch() { return bindingsEpoch; }

void SetBoundTextureFilter(GLint filter) {
  SetUnitZeroParameter(&TextureUnitState::filter, GL_TEXTURE_MAG_FILTER, GL_TEXTURE_MIN_FILTER, filter);
}

void SetBoundTextureWrap(GLint wrap) {
  SetUnitZeroParameter(&TextureUnitState::wrap, GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, wrap);
}

bool TextureBound() { return bindings.units[0].enabled == 1; }

// --- binding ---

void UnbindDrawTextures() {
  // An unbind always reaches GL and forgets what was known: it is the one
  // resync point (the frame's reset, every primitive and every freed slot).
  ForgetTextureBindings();
  if (!HasMultitexture()) {
    DisableUnit(0);
    SwitchGlCapability(GlSlot::kColorMaterial, true);
    return;
  }
  DisableUnit(1);
  DisableUnit(0);
  SelectUnit(0);  // draws and filter changes address unit 0
}

void BindDrawTextures(uint32_t firstName, bool withSecond, uint32_t secondName) {
  if (!HasMultitexture()) {
    BindOnUnit(0, firstName);
    return;
  }
  // two textures: the first on unit 1, the second on unit 0
  if (withSecond)
    BindOnUnit(1, firstName);
  else
    DisableUnit(1);
  BindOnUnit(0, withSecond ? secondName : firstName);
  SelectUnit(0);  // draws and filter changes address unit 0
}
