// Window messages, keyboard snapshot and mouse state over SDL2's event queue.
// SDL's events become the runtime's few window messages; keys are kept in a
// snapshot of our own so that injected events count like typed ones.
#include "runtime/platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <deque>

#include "runtime/platform/scan_codes.h"
#include "runtime/platform/cp1252_utf8.h"

namespace platform {
namespace {

struct QueuedMessage {
  WindowHandle window;
  WindowMessage message;
};

constexpr size_t kMessageBacklog = 4096;
constexpr WindowHandle kAnyWindow = 0;  // messages of the process, not of one window
std::deque<QueuedMessage> messages;
bool keysDown[256] = {};

// SDL scan codes (USB usage positions) to the PC scan codes the runtime names keys by.
struct ScanCodePair {
  SDL_Scancode sdl;
  uint8_t pc;
};
constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, scan::kEscape}, {SDL_SCANCODE_1, scan::k1}, {SDL_SCANCODE_2, scan::k2}, {SDL_SCANCODE_3, scan::k3},
    {SDL_SCANCODE_4, scan::k4}, {SDL_SCANCODE_5, scan::k5}, {SDL_SCANCODE_6, scan::k6}, {SDL_SCANCODE_7, scan::k7},
    {SDL_SCANCODE_8, scan::k8}, {SDL_SCANCODE_9, scan::k9}, {SDL_SCANCODE_0, scan::k0}, {SDL_SCANCODE_MINUS, scan::kMinus},
    {SDL_SCANCODE_EQUALS, scan::kEquals}, {SDL_SCANCODE_BACKSPACE, scan::kBackspace}, {SDL_SCANCODE_TAB, scan::kTab},
    {SDL_SCANCODE_Q, scan::kQ}, {SDL_SCANCODE_W, scan::kW}, {SDL_SCANCODE_E, scan::kE}, {SDL_SCANCODE_R, scan::kR},
    {SDL_SCANCODE_T, scan::kT}, {SDL_SCANCODE_Y, scan::kY}, {SDL_SCANCODE_U, scan::kU}, {SDL_SCANCODE_I, scan::kI},
    {SDL_SCANCODE_O, scan::kO}, {SDL_SCANCODE_P, scan::kP}, {SDL_SCANCODE_LEFTBRACKET, scan::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, scan::kRightBracket}, {SDL_SCANCODE_RETURN, scan::kReturn}, {SDL_SCANCODE_LCTRL, scan::kLeftCtrl},
    {SDL_SCANCODE_A, scan::kA}, {SDL_SCANCODE_S, scan::kS}, {SDL_SCANCODE_D, scan::kD}, {SDL_SCANCODE_F, scan::kF},
    {SDL_SCANCODE_G, scan::kG}, {SDL_SCANCODE_H, scan::kH}, {SDL_SCANCODE_J, scan::kJ}, {SDL_SCANCODE_K, scan::kK},
    {SDL_SCANCODE_L, scan::kL}, {SDL_SCANCODE_SEMICOLON, scan::kSemicolon}, {SDL_SCANCODE_APOSTROPHE, scan::kApostrophe},
    {SDL_SCANCODE_GRAVE, scan::kGrave}, {SDL_SCANCODE_LSHIFT, scan::kLeftShift}, {SDL_SCANCODE_BACKSLASH, scan::kBackslash},
    {SDL_SCANCODE_NONUSHASH, scan::kBackslash}, {SDL_SCANCODE_Z, scan::kZ}, {SDL_SCANCODE_X, scan::kX}, {SDL_SCANCODE_C, scan::kC},
    {SDL_SCANCODE_V, scan::kV}, {SDL_SCANCODE_B, scan::kB}, {SDL_SCANCODE_N, scan::kN}, {SDL_SCANCODE_M, scan::kM},
    {SDL_SCANCODE_COMMA, scan::kComma}, {SDL_SCANCODE_PERIOD, scan::kPeriod}, {SDL_SCANCODE_SLASH, scan::kSlash},
    {SDL_SCANCODE_RSHIFT, scan::kRightShift}, {SDL_SCANCODE_KP_MULTIPLY, scan::kPadMultiply}, {SDL_SCANCODE_LALT, scan::kLeftAlt},
    {SDL_SCANCODE_SPACE, scan::kSpace}, {SDL_SCANCODE_CAPSLOCK, scan::kCapsLock}, {SDL_SCANCODE_F1, scan::kF1},
    {SDL_SCANCODE_F2, scan::kF2}, {SDL_SCANCODE_F3, scan::kF3}, {SDL_SCANCODE_F4, scan::kF4}, {SDL_SCANCODE_F5, scan::kF5},
    {SDL_SCANCODE_F6, scan::kF6}, {SDL_SCANCODE_F7, scan::kF7}, {SDL_SCANCODE_F8, scan::kF8}, {SDL_SCANCODE_F9, scan::kF9},
    {SDL_SCANCODE_F10, scan::kF10}, {SDL_SCANCODE_NUMLOCKCLEAR, scan::kNumLock}, {SDL_SCANCODE_SCROLLLOCK, scan::kScrollLock},
    {SDL_SCANCODE_KP_7, scan::kPad7}, {SDL_SCANCODE_KP_8, scan::kPad8}, {SDL_SCANCODE_KP_9, scan::kPad9},
    {SDL_SCANCODE_KP_MINUS, scan::kPadMinus}, {SDL_SCANCODE_KP_4, scan::kPad4}, {SDL_SCANCODE_KP_5, scan::kPad5},
    {SDL_SCANCODE_KP_6, scan::kPad6}, {SDL_SCANCODE_KP_PLUS, scan::kPadPlus}, {SDL_SCANCODE_KP_1, scan::kPad1},
    {SDL_SCANCODE_KP_2, scan::kPad2}, {SDL_SCANCODE_KP_3, scan::kPad3}, {SDL_SCANCODE_KP_0, scan::kPad0},
    {SDL_SCANCODE_KP_PERIOD, scan::kPadPeriod}, {SDL_SCANCODE_NONUSBACKSLASH, scan::kOem102}, {SDL_SCANCODE_F11, scan::kF11},
    {SDL_SCANCODE_F12, scan::kF12}, {SDL_SCANCODE_KP_ENTER, scan::kPadEnter}, {SDL_SCANCODE_RCTRL, scan::kRightCtrl},
    {SDL_SCANCODE_KP_DIVIDE, scan::kPadDivide}, {SDL_SCANCODE_PRINTSCREEN, scan::kPrintScreen}, {SDL_SCANCODE_RALT, scan::kRightAlt},
    {SDL_SCANCODE_PAUSE, scan::kPause}, {SDL_SCANCODE_HOME, scan::kHome}, {SDL_SCANCODE_UP, scan::kUp},
    {SDL_SCANCODE_PAGEUP, scan::kPageUp}, {SDL_SCANCODE_LEFT, scan::kLeft}, {SDL_SCANCODE_RIGHT, scan::kRight},
    {SDL_SCANCODE_END, scan::kEnd}, {SDL_SCANCODE_DOWN, scan::kDown}, {SDL_SCANCODE_PAGEDOWN, scan::kPageDown},
    {SDL_SCANCODE_INSERT, scan::kInsert}, {SDL_SCANCODE_DELETE, scan::kDelete}, {SDL_SCANCODE_LGUI, scan::kLeftWindows},
    {SDL_SCANCODE_RGUI, scan::kRightWindows}, {SDL_SCANCODE_APPLICATION, scan::kApplication},
};

int PcScanCode(SDL_Scancode code) {
  for (const ScanCodePair& pair : kScanCodes)
    if (pair.sdl == code) return pair.pc;
  return 0;
}

SDL_Scancode SdlScanCode(int pc) {
  for (const ScanCodePair& pair : kScanCodes)
    if (pair.pc == pc) return pair.sdl;
  return SDL_SCANCODE_UNKNOWN;
}

void Queue(Uint32 windowId, WindowMessageType type, uint32_t param) {
  messages.push_back({windowId, {type, param}});
}

void Translate(const SDL_Event& event) {
  switch (event.type) {
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED) Queue(event.window.windowID, WindowMessageType::kActivate, 1);
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) Queue(event.window.windowID, WindowMessageType::kActivate, 0);
      if (event.window.event == SDL_WINDOWEVENT_CLOSE) Queue(event.window.windowID, WindowMessageType::kClose, 0);
      break;
    case SDL_QUIT:  // Ctrl+C, SIGTERM or the last window closed: for whichever window pumps
      Queue(kAnyWindow, WindowMessageType::kClose, 0);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
      int code = PcScanCode(event.key.keysym.scancode);
      if (code == 0) break;
      bool down = event.type == SDL_KEYDOWN;
      keysDown[code] = down;
      if (down) {
        Queue(event.key.windowID, WindowMessageType::kKeyDown, static_cast<uint32_t>(code));
      } else if (code == scan::kLeftAlt || code == scan::kRightAlt || code == scan::kF10) {
        Queue(event.key.windowID, WindowMessageType::kSysKeyUp, static_cast<uint32_t>(code));
      }
      break;
    }
    case SDL_TEXTINPUT:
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
  if (!keysDown[scan::kLeftCtrl] && !keysDown[scan::kRightCtrl]) return 0;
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

bool KeyIsDown(int scanCode) { return scanCode >= 0 && scanCode < 256 && keysDown[scanCode]; }

MouseSnapshot ReadMouse() {
  MouseSnapshot snapshot;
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
