// The program's text console.
#pragma once

namespace platform {

// A Linux process already has its standard streams; when they are not a
// terminal nothing can be attached, so this only makes sure stdout is unbuffered
// by lines as a console would be.
void AttachConsole();

}  // namespace platform
