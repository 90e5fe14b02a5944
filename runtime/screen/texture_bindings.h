// The sprite binder: binds textures for drawing on texture units 0 and 1 and
// knows what it left there, so that drawing the same texture again costs no GL
// call: the name bound on each unit, whether texturing is on, and the wrap mode
// and filter last set on unit 0's texture. Unknown entries always reach GL.
#pragma once
#include <GL/gl.h>

#include <cstdint>

// Sets GL_TEXTURE_MAG_FILTER and GL_TEXTURE_MIN_FILTER of the texture bound on
// unit 0 (the active unit after every bind).
void SetBoundTextureFilter(GLint filter);
// Sets GL_TEXTURE_WRAP_S and GL_TEXTURE_WRAP_T of that texture.
void SetBoundTextureWrap(GLint wrap);
// True while texturing is on for unit 0 (a sprite is bound).
bool TextureBound();
// The process-wide current sprite (the first sprite of the last bind).
extern int32_t CurrentSprite;
// Binds textures for drawing: firstName alone on unit 0, or withSecond firstName
// on unit 1 and secondName on unit 0. Without multitexturing only firstName is
// bound, on unit 0.
void BindDrawTextures(uint32_t firstName, bool withSecond, uint32_t secondName);
// Turns texturing off on both units and forgets what the binder knew.
void UnbindDrawTextures();
// Code that binds a texture or changes its filters itself, past the sprite
// binder, calls this so that the next bind reaches GL again.
void ForgetTextureBindings();
// Counts the binder's new binds and the calls of ForgetTextureBindings: what
// was learnt of a texture's parameters under one count may be stale under the next.
uint32_t TextureBindingsEpoch();
