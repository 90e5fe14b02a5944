// Console streams: the process's own standard streams.
#include "runtime/platform/console.h"

#include <unistd.h>

#include <cstdio>

namespace platform {

void AttachConsole() {
  if (isatty(STDOUT_FILENO)) std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}

}  // namespace platform
