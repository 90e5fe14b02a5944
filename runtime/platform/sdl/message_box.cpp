// The message box over SDL's simple message box, with the headless fallback.
#include "runtime/platform/message_box.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "runtime/platform/cp1252_utf8.h"

namespace platform {
namespace {

MessageBoxSink boxSink = nullptr;
MessageLogSink logSink = nullptr;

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

void WriteUnshown(const std::string& caption, const std::string& text) {
  std::string utf8 = Cp1252ToUtf8(caption) + ": " + Cp1252ToUtf8(text) + "\n";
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
  if (!HeadlessMessages() &&
      SDL_ShowSimpleMessageBox(SdlFlags(icon), Cp1252ToUtf8(captionText).c_str(),
                               Cp1252ToUtf8(bodyText).c_str(), nullptr) == 0)
    return;
  WriteUnshown(captionText, bodyText);
}

void SetMessageBoxSink(MessageBoxSink sink) { boxSink = sink; }
void SetMessageLogSink(MessageLogSink sink) { logSink = sink; }

}  // namespace platform
