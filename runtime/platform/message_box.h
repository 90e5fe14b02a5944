// The modal message box, and its seams: tests install a sink that records the
// boxes; headless runs send them to standard error and the log instead.
#pragma once
#include <string>

namespace platform {

enum class MessageBoxIcon { kInformation, kWarning, kError };

// Set to 1 (any value but "0" or empty), boxes never block: caption and text go
// to standard error and the message log sink.
constexpr const char kHeadlessMessagesVariable[] = "VALDREMO_HEADLESS_MESSAGES";

// Caption and text are Windows-1252. Blocks until the box is closed. When no box
// can be shown (no display, or the box was not closed with its button), the
// message goes out as in a headless run: one line on standard error naming the
// log, and the log.
void ShowMessageBox(const char* caption, const char* text, MessageBoxIcon icon);

using MessageBoxSink = void (*)(const char* caption, const char* text, MessageBoxIcon icon);
// Test seam: every box goes to sink instead; nullptr restores the desktop box.
void SetMessageBoxSink(MessageBoxSink sink);

// Where a box that is not shown is also written (the runtime's error log), and
// the path of that log as standard error names it.
using MessageLogSink = void (*)(const char* text);
void SetMessageLogSink(MessageLogSink sink, const std::string& path = "");
// Writes text to that sink, when one is set: what the system's libraries say
// that the user need not read on the terminal.
void WriteToMessageLog(const std::string& text);

}  // namespace platform
