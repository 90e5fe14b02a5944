// The sprite binder: binds textures for drawing on one or two texture units and
// remembers the units' state, so that repeated draws of one texture change no GL
// state. Which sprites' textures are bound is SpriteTable::Bind's choice.
// What it remembers is trusted without asking the GL: a query on the drawing
// path costs a round trip on every draw. Code that binds, changes or deletes
// textures past the binder (grabs, mask reads, uploads, screen buffers, the 3D
// engine's own textures) calls ForgetTextureBindings, and every unbind forgets.
// Builds without NDEBUG (the test build) hold the binder to that: each bind
// first compares what it remembers with what the GL reports, and a difference
// (a missing forget) ends the process naming it, so a drawing test fails.
#include "runtime/screen/texture_bindings.h"

#include <GL/gl.h>

#ifndef NDEBUG
#include <cstdio>
#include <cstdlib>
#include <string>
#endif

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
void CheckBeliefsAgainstGl();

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
  CheckBeliefsAgainstGl();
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

// --- the test build's check of what the binder knows ---
#ifndef NDEBUG
[[noreturn]] void BeliefWrong(const std::string& what, long believed, long actual) {
  std::fprintf(stderr,
               "sprite binder: %s is %ld in the GL, not %ld as the binder believes: code that "
               "changed it past the binder did not call ForgetTextureBindings\n",
               what.c_str(), actual, believed);
  std::fflush(stderr);
  std::abort();
}

[[noreturn]] void BeliefWrong(const char* what, int unit, long believed, long actual) {
  BeliefWrong("unit " + std::to_string(unit) + "'s " + what, believed, actual);
}

void CheckBeliefsAgainstGl() {
  const bool multi = HasMultitexture();
  GLint active = GL_TEXTURE0_ARB;
  if (multi) {
    active = -1;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    if (active == -1) return;  // no GL context: nothing to compare with
    if (bindings.activeUnit != kUnknownState && bindings.activeUnit != active - GL_TEXTURE0_ARB)
      BeliefWrong("the active texture unit", bindings.activeUnit, active - GL_TEXTURE0_ARB);
  }
  for (int unit = 0; unit < (multi ? 2 : 1); ++unit) {
    const TextureUnitState& state = bindings.units[unit];
    if (state.name == kUnknownName && state.enabled == kUnknownState) continue;
    if (multi) GlExtensionProcs.glActiveTextureARB(GL_TEXTURE0_ARB + unit);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    if (bound == -1) return;
    if (state.enabled != kUnknownState && (glIsEnabled(GL_TEXTURE_2D) ? 1 : 0) != state.enabled)
      BeliefWrong("texturing switch", unit, state.enabled, glIsEnabled(GL_TEXTURE_2D));
    if (state.name == kUnknownName) continue;
    if (static_cast<uint32_t>(bound) != state.name) BeliefWrong("bound texture", unit, state.name, bound);
    GLint value = 0;
    if (state.wrap != kUnknownParameter) {
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &value);
      if (value != state.wrap) BeliefWrong("texture's wrap mode", unit, state.wrap, value);
    }
    if (state.filter != kUnknownParameter) {
      glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &value);
      if (value != state.filter) BeliefWrong("texture's filter", unit, state.filter, value);
    }
  }
  if (multi) GlExtensionProcs.glActiveTextureARB(static_cast<GLenum>(active));
}
#else
void CheckBeliefsAgainstGl() {}
#endif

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
  CheckBeliefsAgainstGl();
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
