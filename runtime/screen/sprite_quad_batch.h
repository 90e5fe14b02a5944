// Whole sprites and animation frames drawn one after another with the same
// texture and state go to GL as one vertex array instead of one glBegin/glEnd
// each. Every other GL use of the runtime flushes the gathered quads first, so
// what reaches the screen, and in which order, stays the same.
#pragma once

// Gathers a textured quad at x..x + w, y..y + h with the picture part uL..uR,
// vB..vT, in the texture and state now set.
void QueueSpriteQuad(int x, int y, int w, int h, float uL, float uR, float vB, float vT);
// Draws the gathered quads (one glDrawArrays) and forgets them. Code that calls
// GL past the runtime's own drawing (the 3D engine, a test reading pixels) calls
// it before its first GL call.
void FlushSpriteQuads();
// Drops the gathered quads unseen: their GL context is going away.
void ForgetSpriteQuads();
