// The message box: the desktop's dialog program (zenity), else SDL's simple
// message box, with the headless fallback. A quit signal ends the box.
#include "runtime/platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/process.h"
#include "runtime/platform/quit_signals.h"
#include "runtime/platform/sdl/display_reachable.h"

namespace platform {
namespace {

MessageBoxSink boxSink = nullptr;
MessageLogSink logSink = nullptr;
std::string logPath;

bool HeadlessMessages() {
  const char* value = std::getenv(kHeadlessMessagesVariable);
  return value && *value && std::strcmp(value, "0") != 0;
}

Uint32 SdlFlags(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kError: return SDL_MESSAGEBOX_ERROR;
    case MessageBoxIcon::kWarning: return SDL_MESSAGEBOX_WARNING;
    case MessageBoxIcon::kInformation: break;
  }
  return SDL_MESSAGEBOX_INFORMATION;
}

const char* DialogProgramKind(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kError: return "--error";
    case MessageBoxIcon::kWarning: return "--warning";
    case MessageBoxIcon::kInformation: break;
  }
  return "--info";
}

// SDL's box, when the dialog program is not there. True only when the user
// closed it with its button.
bool ShowLibraryBox(const std::string& caption, const std::string& text, MessageBoxIcon icon) {
  const std::string captionUtf8 = Cp1252ToUtf8(caption);
  const std::string textUtf8 = Cp1252ToUtf8(text);
  SDL_MessageBoxButtonData button = {
      SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT | SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT, 0, "OK"};
  SDL_MessageBoxData box = {SdlFlags(icon), nullptr, captionUtf8.c_str(), textUtf8.c_str(), 1, &button, nullptr};
  int pressed = -1;
  return SDL_ShowMessageBox(&box, &pressed) == 0 && pressed == 0;
}

// True only when the user saw the box and closed it with its button. The box
// is a program of its own, so that the wait for it can end it when a quit
// signal comes: a box the window library shows in a fork of this process is
// waited for inside the library, deaf to them. Without a display that takes
// connections no box is tried: the dialog program would only add its own
// complaints to the program's line, and the library's box can report success
// without a box. A box that ran and whose end could not be learned was seen:
// it is not shown again.
bool ShowDesktopBox(const std::string& caption, const std::string& text, MessageBoxIcon icon) {
  if (!DisplayReachable()) return false;
  const std::vector<std::string> args = {"zenity", DialogProgramKind(icon), "--title=" + caption, "--text=" + text,
                                         "--no-markup"};
  std::string ignored;
  const int64_t answer = RunCapturingOutput(args, &ignored);
  if (answer == -1) return ShowLibraryBox(caption, text, icon);
  return answer == 0 || answer == kExitStatusUnknown;
}

// One line on standard error, the text's line ends as blanks, with the place of
// the log where the message is kept too.
void WriteUnshown(const std::string& caption, const std::string& text) {
  std::string line = text;
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::string utf8 = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(line);
  if (logSink && !logPath.empty()) utf8 += " (error log: " + logPath + ")";
  utf8 += "\n";
  std::fputs(utf8.c_str(), stderr);
  std::fflush(stderr);
  if (logSink) logSink(("Message box \"" + caption + "\":\n" + text + "\n").c_str());
}

}  // namespace

void ShowMessageBox(const char* caption, const char* text, MessageBoxIcon icon) {
  std::string captionText = caption ? caption : "";
  std::string bodyText = text ? text : "";
  if (boxSink) {
    boxSink(captionText.c_str(), bodyText.c_str(), icon);
    return;
  }
  if (!HeadlessMessages() && ShowDesktopBox(captionText, bodyText, icon)) return;
  WriteUnshown(captionText, bodyText);
}

void SetMessageBoxSink(MessageBoxSink sink) { boxSink = sink; }
void SetMessageLogSink(MessageLogSink sink, const std::string& path) {
  logSink = sink;
  logPath = path;
}

void WriteToMessageLog(const std::string& text) {
  if (logSink) logSink(text.c_str());
}

}  // namespace platform
