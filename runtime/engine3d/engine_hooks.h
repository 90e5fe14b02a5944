// How the runtime's start-up, frame and shutdown reach the 3D engine.
#pragma once

// Fills the engine3d slots of the hook index: the engine made at start-up and
// freed at shutdown, the shadow pass ended and the shader and second texture
// reset after every frame. The program's main() calls it before the runtime starts.
void FillEngine3DHooks();
