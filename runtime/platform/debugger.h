// The developer's channel: whether a debugger watches the process and the text
// sink it reads. Tests replace both.
#pragma once

namespace platform {

// True while a tracer is attached (TracerPid in /proc/self/status) unless a test
// override is set.
bool DebuggerAttached();
// Sends text to the debugger sink (standard error unless replaced).
void DebuggerWrite(const char* text);

// Test seams: -1 restores detection; 0 or 1 forces the answer.
void OverrideDebuggerAttached(int attached);
using DebuggerSink = void (*)(const char* text);
// nullptr restores the standard-error sink.
void SetDebuggerSink(DebuggerSink sink);

}  // namespace platform
