// Window messages, keyboard snapshot and mouse state over SDL2's event queue.
// SDL's events become the runtime's few window messages; keys are kept in a
// snapshot of our own so that injected events count like typed ones.
#include "runtime/platform/events.h"

#include <SDL.h>

#include <algorithm>
#include <deque>

#include "runtime/platform/text_encoding.h"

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
    {SDL_SCANCODE_ESCAPE, 0x01}, {SDL_SCANCODE_1, 0x02}, {SDL_SCANCODE_2, 0x03}, {SDL_SCANCODE_3, 0x04},
    {SDL_SCANCODE_4, 0x05}, {SDL_SCANCODE_5, 0x06}, {SDL_SCANCODE_6, 0x07}, {SDL_SCANCODE_7, 0x08},
    {SDL_SCANCODE_8, 0x09}, {SDL_SCANCODE_9, 0x0A}, {SDL_SCANCODE_0, 0x0B}, {SDL_SCANCODE_MINUS, 0x0C},
    {SDL_SCANCODE_EQUALS, 0x0D}, {SDL_SCANCODE_BACKSPACE, 0x0E}, {SDL_SCANCODE_TAB, 0x0F},
    {SDL_SCANCODE_Q, 0x10}, {SDL_SCANCODE_W, 0x11}, {SDL_SCANCODE_E, 0x12}, {SDL_SCANCODE_R, 0x13},
    {SDL_SCANCODE_T, 0x14}, {SDL_SCANCODE_Y, 0x15}, {SDL_SCANCODE_U, 0x16}, {SDL_SCANCODE_I, 0x17},
    {SDL_SCANCODE_O, 0x18}, {SDL_SCANCODE_P, 0x19}, {SDL_SCANCODE_LEFTBRACKET, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0x1B}, {SDL_SCANCODE_RETURN, 0x1C}, {SDL_SCANCODE_LCTRL, 0x1D},
    {SDL_SCANCODE_A, 0x1E}, {SDL_SCANCODE_S, 0x1F}, {SDL_SCANCODE_D, 0x20}, {SDL_SCANCODE_F, 0x21},
    {SDL_SCANCODE_G, 0x22}, {SDL_SCANCODE_H, 0x23}, {SDL_SCANCODE_J, 0x24}, {SDL_SCANCODE_K, 0x25},
    {SDL_SCANCODE_L, 0x26}, {SDL_SCANCODE_SEMICOLON, 0x27}, {SDL_SCANCODE_APOSTROPHE, 0x28},
    {SDL_SCANCODE_GRAVE, 0x29}, {SDL_SCANCODE_LSHIFT, 0x2A}, {SDL_SCANCODE_BACKSLASH, 0x2B},
    {SDL_SCANCODE_NONUSHASH, 0x2B}, {SDL_SCANCODE_Z, 0x2C}, {SDL_SCANCODE_X, 0x2D}, {SDL_SCANCODE_C, 0x2E},
    {SDL_SCANCODE_V, 0x2F}, {SDL_SCANCODE_B, 0x30}, {SDL_SCANCODE_N, 0x31}, {SDL_SCANCODE_M, 0x32},
    {SDL_SCANCODE_COMMA, 0x33}, {SDL_SCANCODE_PERIOD, 0x34}, {SDL_SCANCODE_SLASH, 0x35},
    {SDL_SCANCODE_RSHIFT, 0x36}, {SDL_SCANCODE_KP_MULTIPLY, 0x37}, {SDL_SCANCODE_LALT, 0x38},
    {SDL_SCANCODE_SPACE, 0x39}, {SDL_SCANCODE_CAPSLOCK, 0x3A}, {SDL_SCANCODE_F1, 0x3B},
    {SDL_SCANCODE_F2, 0x3C}, {SDL_SCANCODE_F3, 0x3D}, {SDL_SCANCODE_F4, 0x3E}, {SDL_SCANCODE_F5, 0x3F},
    {SDL_SCANCODE_F6, 0x40}, {SDL_SCANCODE_F7, 0x41}, {SDL_SCANCODE_F8, 0x42}, {SDL_SCANCODE_F9, 0x43},
    {SDL_SCANCODE_F10, 0x44}, {SDL_SCANCODE_NUMLOCKCLEAR, 0x45}, {SDL_SCANCODE_SCROLLLOCK, 0x46},
    {SDL_SCANCODE_KP_7, 0x47}, {SDL_SCANCODE_KP_8, 0x48}, {SDL_SCANCODE_KP_9, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x4A}, {SDL_SCANCODE_KP_4, 0x4B}, {SDL_SCANCODE_KP_5, 0x4C},
    {SDL_SCANCODE_KP_6, 0x4D}, {SDL_SCANCODE_KP_PLUS, 0x4E}, {SDL_SCANCODE_KP_1, 0x4F},
    {SDL_SCANCODE_KP_2, 0x50}, {SDL_SCANCODE_KP_3, 0x51}, {SDL_SCANCODE_KP_0, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x53}, {SDL_SCANCODE_NONUSBACKSLASH, 0x56}, {SDL_SCANCODE_F11, 0x57},
    {SDL_SCANCODE_F12, 0x58}, {SDL_SCANCODE_KP_ENTER, 0x9C}, {SDL_SCANCODE_RCTRL, 0x9D},
    {SDL_SCANCODE_KP_DIVIDE, 0xB5}, {SDL_SCANCODE_PRINTSCREEN, 0xB7}, {SDL_SCANCODE_RALT, 0xB8},
    {SDL_SCANCODE_PAUSE, 0xC5}, {SDL_SCANCODE_HOME, 0xC7}, {SDL_SCANCODE_UP, 0xC8},
    {SDL_SCANCODE_PAGEUP, 0xC9}, {SDL_SCANCODE_LEFT, 0xCB}, {SDL_SCANCODE_RIGHT, 0xCD},
    {SDL_SCANCODE_END, 0xCF}, {SDL_SCANCODE_DOWN, 0xD0}, {SDL_SCANCODE_PAGEDOWN, 0xD1},
    {SDL_SCANCODE_INSERT, 0xD2}, {SDL_SCANCODE_DELETE, 0xD3}, {SDL_SCANCODE_LGUI, 0xDB},
    {SDL_SCANCODE_RGUI, 0xDC}, {SDL_SCANCODE_APPLICATION, 0xDD},
};

constexpr uint8_t kScanLeftAlt = 0x38;
constexpr uint8_t kScanRightAlt = 0xB8;
constexpr uint8_t kScanF10 = 0x44;
constexpr uint8_t kScanLeftCtrl = 0x1D;
constexpr uint8_t kScanRightCtrl = 0x9D;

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
      } else if (code == kScanLeftAlt || code == kScanRightAlt || code == kScanF10) {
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
    case 0x1C:
    case 0x9C: return 13;
    case 0x0E: return 8;
    case 0x0F: return 9;
    case 0x01: return 27;
    default: break;
  }
  if (!keysDown[kScanLeftCtrl] && !keysDown[kScanRightCtrl]) return 0;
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
