// What the sprite binder knows of the GL's texture units, so that drawing the
// same texture again costs no GL call: the name bound on units 0 and 1, whether
// texturing is on there, and the wrap mode and filter last set on unit 0's
// texture. Unknown entries always reach GL.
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
// Code that binds a texture or changes its filters itself, past the sprite
// binder, calls this so that the next bind reaches GL again.
void ForgetTextureBindings();
