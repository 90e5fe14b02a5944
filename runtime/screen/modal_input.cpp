// The modal input helpers over the frame call, the pause loop and the desktop's
// file dialog.
#include "runtime/screen/commands.h"

#include <string>

#include "runtime/platform/dialogs.h"
#include "runtime/platform/paths.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/frame_present.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/screen/window_modes.h"
#include "runtime/values/project_settings.h"

namespace {

// InputLine keeps the screen behind its text in this slot from its first grab until it frees it,
// so other code must leave the slot alone while a line is being typed.
constexpr int kLineInputSlot = 3;
constexpr int kCursorToggleFrames = 20;  // the cursor changes every 21 idle frames
constexpr int kModeSettleFrames = 5;
constexpr size_t kFilterBufferBytes = 1024;

void DropAllTypedChars() {
  while (DropTypedChar()) {
  }
}

// The hook's answer wins when there is an input object to ask; otherwise the cursor counts as
// shown unless exclusive input is set.
bool SystemCursorShown() {
  if (InputObject && frameInputHooks.cursorShown) return frameInputHooks.cursorShown(InputObject);
  return ProjectSettings.exclusiveInput == 0;
}

// After a mode change: the mouse at its cooperative level for the window, the
// window's followers, and a few frames for the display to settle.
void SettleNewMode() {
  ApplyMouseMode(InputObject, SystemCursorShown());
  RebindMainWindow();
  for (int i = 0; i < kModeSettleFrames; ++i) ShowScreen();
}

// The saved background goes down first and wipes the previous frame's text, so a deleted character
// or a hidden cursor leaves nothing behind.
void DrawLine(OpenGLPrismel& screen, const RtString& text, bool cursorShown, int x, int y, int kerning) {
  screen.DrawBackgroundSlot(kLineInputSlot);
  std::string shown = text.c_str();
  if (cursorShown) shown += '_';
  screen.PrintText(CurrentFont, shown.c_str(), x, y, 0.0, kerning != 0);
}

// "desc|patterns|desc|patterns" as the dialog's filters; a text past the
// dialog's 1024-byte buffer is cut there.
std::vector<platform::FileDialogFilter> ParseFilters(const RtString& filter) {
  std::string text = filter.c_str();
  // Keeps at most 1023 bytes, which leaves room for a terminating zero in 1024.
  if (text.size() >= kFilterBufferBytes) text.resize(kFilterBufferBytes - 1);
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t bar; (bar = text.find('|', start)) != std::string::npos; start = bar + 1)
    parts.push_back(text.substr(start, bar - start));
  parts.push_back(text.substr(start));
  std::vector<platform::FileDialogFilter> filters;
  // Parts are taken in pairs: "A|*.a|B" gives one filter, as the trailing "B" has no patterns, and
  // a pair whose patterns are empty is skipped too.
  for (size_t i = 0; i + 1 < parts.size(); i += 2)
    if (!parts[i + 1].empty()) filters.push_back({parts[i], parts[i + 1]});
  return filters;
}

}  // namespace

// Characters typed before the call don't count, and those queued behind the one that ends the wait
// are dropped, so the next reader starts with an empty queue.
void WaitForKey() {
  DropAllTypedChars();
  while (!DropTypedChar()) {
    PumpMainWindow();
    PauseLoop();
  }
  DropAllTypedChars();
}

void WaitForMouseButton() {
  while (AnyMouseButton()) PollKeyboard();  // a held button must be released first
  while (!AnyMouseButton()) PauseLoop();
  while (AnyMouseButton()) PollKeyboard();
}

// Edits text in place, starting from what the caller left in it, until a carriage return or line
// feed arrives. Without a screen it returns at once with text unchanged.
void InputLine(RtString& text, int x, int y, int kerning) {
  if (!ScreenObject) return;
  OpenGLPrismel& screen = *ScreenObject;
  screen.GrabScreenToBackground(kLineInputSlot);
  DrawLine(screen, text, false, x, y, kerning);
  ShowScreen();
  bool cursorShown = false;
  int idleFrames = 0;
  for (;;) {
    PollKeyboard();
    char c = PopTypedChar();
    // Only frames without a character are counted, and typing doesn't reset the count: the 21st
    // idle frame makes it 21 > 20, which flips the cursor and starts again from 0.
    if (c == 0 && ++idleFrames > kCursorToggleFrames) {
      idleFrames = 0;
      cursorShown = !cursorShown;
    }
    if (c == 13 || c == 10) break;
    if (c == 8) {
      // Backspace on an empty text does nothing but is still kept out of the text.
      if (text.length > 0) text.Truncate(static_cast<int>(text.length) - 1);
    } else if (c != 0) {
      text.AppendChar(c);
    }
    DrawLine(screen, text, cursorShown, x, y, kerning);
    ShowScreen();
  }
  screen.FreeBackgroundSlot(kLineInputSlot);
}

void InputLineInt(int* out, int x, int y, int kerning) {
  RtString text;
  InputLine(text, x, y, kerning);
  *out = StringToInt(text);
}

void InputLineNumber(double* out, int x, int y, int kerning) {
  RtString text;
  InputLine(text, x, y, kerning);
  *out = StringToDouble(text);
}

// The settings are stored even when there is no screen yet; FileRequester reads them back to
// restore the mode.
void ChangeScreenMode(int width, int height, int fullscreen) {
  ProjectSettings.fullscreen = fullscreen;
  ProjectSettings.screenHeight = height;
  ProjectSettings.screenWidth = width;
  if (!ScreenObject) return;
  ScreenObject->SetScreenSize(width, height, 0, fullscreen);
  SettleNewMode();
}

RtString FileRequester(int openDialog, const RtString& filter) {
  platform::FileDialogRequest request;
  request.open = openDialog != 0;
  request.filters = ParseFilters(filter);
  // Taken before the dialog opens, since it is both the starting folder and the one restored
  // afterwards.
  const std::string directory = platform::CurrentDir();
  request.directory = directory;

  if (ScreenObject) ScreenObject->LeaveFullscreen();
  std::string chosen;
  bool ok = platform::ShowFileDialog(request, &chosen);
  platform::SetCurrentDir(directory);  // whatever the dialog changed
  if (ScreenObject) {
    if (ProjectSettings.fullscreen == 0) {
      ScreenObject->ApplyWindowMode();
    } else {
      ProjectSettings.fullscreen = 1;
      ScreenObject->SetScreenSize(ProjectSettings.screenWidth, ProjectSettings.screenHeight, 0, 1);
      SettleNewMode();
    }
  }
  // A cancelled dialog and an empty choice both give "NO_FILE", so callers test for that text and
  // not for an empty one.
  if (!ok || chosen.empty()) return RtString("NO_FILE");
  for (char& c : chosen)
    if (c == '\\') c = '/';
  return RtString(chosen.c_str());
}
