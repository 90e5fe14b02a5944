// Whether the display the environment names takes connections, asked before a
// program of the desktop is started on it.
#pragma once

namespace platform {

// True when DISPLAY names an X server that accepts a connection, or
// WAYLAND_DISPLAY a compositor's socket that exists.
bool DisplayReachable();

}  // namespace platform
