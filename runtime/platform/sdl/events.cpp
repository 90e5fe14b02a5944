// Window messages, keyboard snapshot and mouse state over SDL2's event queue.
// SDL's events become the runtime's few window messages; keys are kept in a
// snapshot of our own so that injected events count like typed ones.
#include "runtime/platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include "runtime/platform/cp1252_utf8.h"
#include "runtime/platform/press_latch.h"
#include "runtime/platform/quit_signals.h"
#include "runtime/platform/scan_codes.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/platform/sdl/scan_codes.h"
#include "runtime/platform/sdl/window_errors.h"

namespace platform {
namespace {

struct QueuedMessage {
  WindowHandle window;
  WindowMessage message;
};

constexpr size_t kMessageBacklog = 4096;
constexpr WindowHandle kAnyWindow = 0;  // messages of the process, not of one window
std::deque<QueuedMessage> messages;
// Every event reaches it, also the ones the pump takes while a frame waits for
// its turn, so a key struck and let go before the next poll is still seen.
PressLatch<256> keys;
// The window system gave the keyboard focus to another window, as its events
// say in their order. What comes meanwhile (keys sent to the window, typed
// text) was meant for elsewhere: it moves the snapshot, no message of it is
// queued and its presses are forgotten when the focus comes back, whether or
// not anybody pumped or polled meanwhile.
bool focusElsewhere = false;
ChordLatch<256> altF4{scan::kLeftAlt, scan::kF4};

void Queue(Uint32 windowId, WindowMessageType type, uint32_t param) {
  messages.push_back({windowId, {type, param}});
}

void Translate(const SDL_Event& event) {
  const bool inputForElsewhere = focusElsewhere && !InputScriptActive();
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) {
        focusElsewhere = false;
        keys.ForgetPresses();
        Queue(event.window.windowID, WindowMessageType::kActivate, 1);
      }
      // a script drives a window that keeps the focus, whatever the desktop does
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST && !InputScriptActive()) {
        focusElsewhere = true;
        Queue(event.window.windowID, WindowMessageType::kActivate, 0);
      }
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) Queue(event.window.windowID, WindowMessageType::kClose, 0);
      break;
    case SDL_QUIT:  // the last window closed: for whichever window pumps
      Queue(kAnyWindow, WindowMessageType::kClose, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = PcScanCode(event.key.keysym.scancode);
      if (code == 0) break;
      bool down = event.type == SDL_KEYDOWN;
      if (!inputForElsewhere) altF4.See(keys, code, down);
      keys.Set(code, down);
      if (inputForElsewhere) break;
      if (down) {
        Queue(event.key.windowID, WindowMessageType::kKeyDown, static_cast<uint32_t>(code));
      } else if (code == scan::kLeftAlt || code == scan::kRightAlt || code == scan::kF10) {
        Queue(event.key.windowID, WindowMessageType::kSysKeyUp, static_cast<uint32_t>(code));
      }
      break;
    }
    case SDL_TEXTINPUT:
      if (inputForElsewhere) break;
      for (unsigned char c : Utf8ToCp1252(event.text.text)) Queue(event.text.windowID, WindowMessageType::kChar, c);
      break;
    default:
      break;
  }
}

// The control character a key types; 0 for none.
uint32_t ControlCharOf(int scanCode) {
  switch (scanCode) {
    case scan::kReturn:
    case scan::kPadEnter: return 13;
    case scan::kBackspace: return 8;
    case scan::kTab: return 9;
    case scan::kEscape: return 27;
    default: break;
  }
  if (!keys.Down(scan::kLeftCtrl) && !keys.Down(scan::kRightCtrl)) return 0;
  SDL_Keycode key = SDL_GetKeyFromScancode(SdlScanCode(scanCode));
  if (key >= SDLK_a && key <= SDLK_z) return static_cast<uint32_t>(key - SDLK_a + 1);
  return 0;
}

void Push(SDL_Event& event) { SDL_PushEvent(&event); }

}  // namespace

void CollectWindowEvents() {
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  SDL_Event event;
  while (SDL_PollEvent(&event)) Translate(event);
  // nothing can be shown any more on a window another program destroyed
  if (TakeWindowDestroyedElsewhere()) EndForWindowDestroyedElsewhere();
  // SIGTERM or SIGINT: a close request, as the last window's
  if (TakeQuitSignal()) Queue(kAnyWindow, WindowMessageType::kClose, 0);
  // nobody reads the messages of a window that is gone, nor of one the
  // runtime never pumps beyond a generous backlog
  auto orphaned = [](const QueuedMessage& queued) {
    return queued.window != kAnyWindow && !SDL_GetWindowFromID(static_cast<Uint32>(queued.window));
  };
  messages.erase(std::remove_if(messages.begin(), messages.end(), orphaned), messages.end());
  while (messages.size() > kMessageBacklog) messages.pop_front();
}

bool PeekWindowMessage(WindowHandle window, WindowMessage* message, bool remove) {
  for (auto it = messages.begin(); it != messages.end(); ++it) {
    if (it->window != window && it->window != kAnyWindow) continue;
    *message = it->message;
    if (remove) messages.erase(it);
    return true;
  }
  return false;
}

void TranslateKeyMessage(WindowHandle window, const WindowMessage& message) {
  if (message.type != WindowMessageType::kKeyDown || message.param > 0xFF) return;
  // the character comes next, before anything typed after the key
  if (uint32_t c = ControlCharOf(static_cast<int>(message.param)))
    messages.push_front({window, {WindowMessageType::kChar, c}});
}

bool KeyIsDown(int scanCode) {
  if (InputScriptActive()) return scripted::KeyDown(scanCode);
  return keys.Down(scanCode);
}

bool TakeKeyTap(int scanCode) {
  if (InputScriptActive()) return scripted::TakeKeyTap(scanCode);
  return keys.TakeTap(scanCode);
}

bool TakeAltF4() {
  if (InputScriptActive()) return scripted::TakeAltF4();
  return altF4.Take();
}

int ScanCodeFromName(const std::string& name) {
  // SDL's key names without blanks, any case: "Return", "LeftAlt", "Keypad8"
  auto folded = [](const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p)
      if (*p != ' ') out += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    return out;
  };
  const std::string wanted = folded(name.c_str());
  for (const ScanCodePair& pair : kScanCodes)
    if (folded(SDL_GetScancodeName(pair.sdl)) == wanted) return pair.pc;
  return 0;
}

void PostWindowMessage(WindowHandle window, const WindowMessage& message) { Queue(static_cast<Uint32>(window), message.type, message.param); }

MouseSnapshot ReadMouse() {
  MouseSnapshot snapshot;
  if (InputScriptActive()) {
    MouseDeviceReading reading = scripted::TakeMouseReading();
    snapshot.x = reading.x;
    snapshot.y = reading.y;
    std::copy(std::begin(reading.buttons), std::end(reading.buttons), snapshot.buttons);
    return snapshot;
  }
  Uint32 buttons = SDL_WasInit(SDL_INIT_VIDEO) ? SDL_GetMouseState(&snapshot.x, &snapshot.y) : 0;
  snapshot.buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0;
  snapshot.buttons[1] = (buttons & SDL_BUTTON_RMASK) != 0;
  snapshot.buttons[2] = (buttons & SDL_BUTTON_MMASK) != 0;
  return snapshot;
}

void InjectKey(WindowHandle window, int scanCode, bool down) {
  SDL_Event event = {};
  event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  event.key.windowID = static_cast<Uint32>(window);
  event.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.scancode = SdlScanCode(scanCode);
  event.key.keysym.sym = SDL_GetKeyFromScancode(event.key.keysym.scancode);
  Push(event);
}

void InjectText(WindowHandle window, const std::string& utf8) {
  SDL_Event event = {};
  event.type = SDL_TEXTINPUT;
  event.text.windowID = static_cast<Uint32>(window);
  SDL_strlcpy(event.text.text, utf8.c_str(), sizeof event.text.text);
  Push(event);
}

void InjectFocus(WindowHandle window, bool gained) {
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = static_cast<Uint32>(window);
  event.window.event = gained ? SDL_WINDOWEVENT_FOCUS_GAINED : SDL_WINDOWEVENT_FOCUS_LOST;
  Push(event);
}

void InjectClose(WindowHandle window) {
  SDL_Event event = {};
  event.type = SDL_WINDOWEVENT;
  event.window.windowID = static_cast<Uint32>(window);
  event.window.event = SDL_WINDOWEVENT_CLOSE;
  Push(event);
}

}  // namespace platform
