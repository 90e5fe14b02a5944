// The network's part of the runtime's start-up and shutdown.
#pragma once

// Fills the network's slots of the hook index (the session made at start-up,
// ended and freed at shutdown, the socket layer's release); main() calls it
// before the runtime starts.
void FillNetHooks();
