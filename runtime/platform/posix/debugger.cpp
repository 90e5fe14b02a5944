// Debugger detection through /proc/self/status and the replaceable text sink.
#include "runtime/platform/debugger.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform {
namespace {

// Answers whether a debugger is attached and passes debug text on. A value from
// OverrideDebuggerAttached wins over the kernel's answer, and a sink takes the text in place of
// stderr.
int attachedOverride = -1;
DebuggerSink sink = nullptr;

bool TracerAttached() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return false;
  char line[256];
  bool traced = false;
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, "TracerPid:", 10) == 0) {
      // atoi skips the blank after the colon; 0 means that no process is tracing this one.
      traced = std::atoi(line + 10) != 0;
      break;
    }
  }
  std::fclose(status);
  return traced;
}

}  // namespace

bool DebuggerAttached() {
  if (attachedOverride >= 0) return attachedOverride != 0;
  return TracerAttached();
}

void DebuggerWrite(const char* text) {
  if (!text) return;
  if (sink) {
    sink(text);
    return;
  }
  std::fputs(text, stderr);
  std::fflush(stderr);
}

// A negative value returns to asking the kernel, 0 forces "no", and any other value, such as 5, is
// stored as 1.
void OverrideDebuggerAttached(int attached) { attachedOverride = attached < 0 ? -1 : (attached != 0); }

void SetDebuggerSink(DebuggerSink newSink) { sink = newSink; }

}  // namespace platform
