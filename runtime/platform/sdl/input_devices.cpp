// Keyboard, mouse and joysticks over SDL2: key states from the event snapshot,
// the pointer from SDL's mouse state (relative mode while captured), wheel steps
// counted by an event watch, joysticks and their rumble through SDL's haptics.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "runtime/platform/events.h"
#include "runtime/platform/input_devices.h"
#include "runtime/platform/press_latch.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/platform/sdl/scan_codes.h"
#include "runtime/platform/sdl/system_pointer.h"
#include "runtime/platform/cp1252_utf8.h"

namespace platform {
namespace {

struct OpenJoystick {
  SDL_Joystick* joystick = nullptr;
  SDL_Haptic* haptic = nullptr;
  int effect = -1;  // the one constant-force effect kept per joystick
};

OpenJoystick joysticks[kMaxJoysticks];
int joystickCount = 0;
bool refused = false;
bool watching = false;
int wheelSteps = 0;
int virtualIndex = -1;
SDL_Joystick* virtualJoystick = nullptr;

// SDL's button state holds only the last event: a click that comes and goes
// between two readings is kept here as it arrives.
PressLatch<3> mouseButtons;

// Counts the wheel and follows the buttons as each event arrives. A click made
// while another window had the focus was meant for that one (or it brought
// the focus back): when the focus returns, no press made before counts; a
// button still held still reads as held.
int WatchMouse(void*, SDL_Event* event) {
  if (event->type == SDL_WINDOWEVENT && event->window.event == SDL_WINDOWEVENT_FOCUS_GAINED)
    mouseButtons.ForgetPresses();
  if (event->type == SDL_MOUSEWHEEL) {
    int steps = event->wheel.y;
    if (event->wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
    wheelSteps += steps;
  }
  if (event->type == SDL_MOUSEBUTTONDOWN || event->type == SDL_MOUSEBUTTONUP) {
    const int button = event->button.button == SDL_BUTTON_LEFT     ? 0
                       : event->button.button == SDL_BUTTON_RIGHT  ? 1
                       : event->button.button == SDL_BUTTON_MIDDLE ? 2
                                                                   : -1;
    mouseButtons.Set(button, event->type == SDL_MOUSEBUTTONDOWN);
  }
  return 1;
}

SDL_Window* Find(WindowHandle window) { return window ? SDL_GetWindowFromID(static_cast<Uint32>(window)) : nullptr; }

// Virtual-key codes of the window system to SDL's key codes; letters and digits
// are their own ASCII codes.
struct VirtualKeyPair {
  int virtualKey;
  SDL_Keycode key;
};
constexpr VirtualKeyPair kVirtualKeys[] = {
    {8, SDLK_BACKSPACE}, {9, SDLK_TAB},         {13, SDLK_RETURN},      {16, SDLK_LSHIFT},
    {17, SDLK_LCTRL},    {18, SDLK_LALT},       {27, SDLK_ESCAPE},      {32, SDLK_SPACE},
    {33, SDLK_PAGEUP},   {34, SDLK_PAGEDOWN},   {35, SDLK_END},         {36, SDLK_HOME},
    {37, SDLK_LEFT},     {38, SDLK_UP},         {39, SDLK_RIGHT},       {40, SDLK_DOWN},
    {45, SDLK_INSERT},   {46, SDLK_DELETE},     {91, SDLK_LGUI},        {92, SDLK_RGUI},
    {93, SDLK_APPLICATION}, {106, SDLK_KP_MULTIPLY}, {107, SDLK_KP_PLUS}, {109, SDLK_KP_MINUS},
    {110, SDLK_KP_PERIOD},  {111, SDLK_KP_DIVIDE},   {144, SDLK_NUMLOCKCLEAR}, {145, SDLK_SCROLLLOCK},
};
// Keys whose virtual key stands for both sides.
constexpr VirtualKeyPair kRightSides[] = {{16, SDLK_RSHIFT}, {17, SDLK_RCTRL}, {18, SDLK_RALT}, {13, SDLK_KP_ENTER}};

// The punctuation keys' virtual keys name places on the German keyboard.
struct VirtualKeyPlace {
  int virtualKey;
  SDL_Scancode place;
};
constexpr VirtualKeyPlace kPunctuationPlaces[] = {
    {219, SDL_SCANCODE_MINUS},     {221, SDL_SCANCODE_EQUALS},       {186, SDL_SCANCODE_LEFTBRACKET},
    {187, SDL_SCANCODE_RIGHTBRACKET}, {192, SDL_SCANCODE_SEMICOLON}, {222, SDL_SCANCODE_APOSTROPHE},
    {220, SDL_SCANCODE_GRAVE},     {191, SDL_SCANCODE_BACKSLASH},    {188, SDL_SCANCODE_COMMA},
    {190, SDL_SCANCODE_PERIOD},    {189, SDL_SCANCODE_SLASH},        {226, SDL_SCANCODE_NONUSBACKSLASH},
};

bool SdlKeyDown(SDL_Keycode key) { return KeyIsDown(PcScanCode(SDL_GetScancodeFromKey(key))); }

// Hat bits to hundredths of a degree clockwise from up.
uint32_t HatAngle(Uint8 hat) {
  switch (hat) {
    case SDL_HAT_UP: return 0;
    case SDL_HAT_RIGHTUP: return 4500;
    case SDL_HAT_RIGHT: return 9000;
    case SDL_HAT_RIGHTDOWN: return 13500;
    case SDL_HAT_DOWN: return 18000;
    case SDL_HAT_LEFTDOWN: return 22500;
    case SDL_HAT_LEFT: return 27000;
    case SDL_HAT_LEFTUP: return 31500;
    default: return 0xFFFFFFFF;
  }
}

Uint8 HatBits(uint32_t angle) {
  static const Uint8 kBits[] = {SDL_HAT_UP,   SDL_HAT_RIGHTUP,  SDL_HAT_RIGHT, SDL_HAT_RIGHTDOWN,
                                SDL_HAT_DOWN, SDL_HAT_LEFTDOWN, SDL_HAT_LEFT,  SDL_HAT_LEFTUP};
  if (angle >= 36000 || angle % 4500 != 0) return SDL_HAT_CENTERED;
  return kBits[angle / 4500];
}

}  // namespace

bool InitInputDevices() {
  if (refused) return false;
  if (!InputScriptActive())
    if (const char* path = std::getenv("VALDREMO_INPUT_SCRIPT"); path && *path) {
      std::string error;
      if (!InstallInputScriptFile(path, &error)) SDL_Log("input script: %s", error.c_str());
    }
  if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return false;
  SDL_InitSubSystem(SDL_INIT_HAPTIC);  // rumble is optional
  if (!watching) {
    SDL_AddEventWatch(WatchMouse, nullptr);
    watching = true;
  }
  return true;
}

void RefuseInputDevices(bool refuse) { refused = refuse; }

bool InputWindowActive(WindowHandle window) {
  if (InputScriptActive()) return scripted::WindowFocused();
  SDL_Window* w = Find(window);
  return w && SDL_GetKeyboardFocus() == w;
}

bool VirtualKeyIsDown(int virtualKey) {
  if ((virtualKey >= 'A' && virtualKey <= 'Z') || (virtualKey >= '0' && virtualKey <= '9'))
    return SdlKeyDown(static_cast<SDL_Keycode>(std::tolower(virtualKey)));
  if (virtualKey >= 112 && virtualKey <= 123) return SdlKeyDown(SDLK_F1 + (virtualKey - 112));
  if (virtualKey >= 96 && virtualKey <= 105)
    return SdlKeyDown(virtualKey == 96 ? SDLK_KP_0 : SDLK_KP_1 + (virtualKey - 97));
  bool down = false;
  for (const VirtualKeyPair& pair : kVirtualKeys)
    if (pair.virtualKey == virtualKey) down = down || SdlKeyDown(pair.key);
  for (const VirtualKeyPair& pair : kRightSides)
    if (pair.virtualKey == virtualKey) down = down || SdlKeyDown(pair.key);
  for (const VirtualKeyPlace& place : kPunctuationPlaces)
    if (place.virtualKey == virtualKey) down = down || KeyIsDown(PcScanCode(place.place));
  return down;
}

int KeyCharacter(int scanCode) {
  SDL_Keycode key = SDL_GetKeyFromScancode(SdlScanCode(scanCode));
  if (key < 32 || key == SDLK_DELETE || (key & SDLK_SCANCODE_MASK)) return 0;
  const bool shifted = KeyIsDown(PcScanCode(SDL_SCANCODE_LSHIFT)) || KeyIsDown(PcScanCode(SDL_SCANCODE_RSHIFT));
  if (shifted && key >= 'a' && key <= 'z') key -= 'a' - 'A';
  return static_cast<unsigned char>(Cp1252Byte(static_cast<uint32_t>(key)));
}

MouseDeviceReading ReadMouseDevice(WindowHandle window) {
  if (InputScriptActive()) return scripted::TakeMouseReading();
  MouseDeviceReading reading;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return reading;
  // While captured, SDL's position follows relative motion only: the window
  // system is asked, before the events are taken, so that every move the
  // position holds has its relative motion in this reading or an earlier one.
  const bool asked = SDL_GetRelativeMouseMode() && SystemPointerPosition(Find(window), &reading.x, &reading.y);
  SDL_PumpEvents();
  int sdlX = 0, sdlY = 0;
  Uint32 buttons = SDL_GetMouseState(&sdlX, &sdlY);
  if (!asked) {
    reading.x = sdlX;
    reading.y = sdlY;
  }
  SDL_GetRelativeMouseState(&reading.dx, &reading.dy);
  reading.buttons[0] = (buttons & SDL_BUTTON_LMASK) != 0;
  reading.buttons[1] = (buttons & SDL_BUTTON_RMASK) != 0;
  reading.buttons[2] = (buttons & SDL_BUTTON_MMASK) != 0;
  reading.wheel = wheelSteps;
  wheelSteps = 0;
  return reading;
}

void TakeButtonTaps(bool tapped[3]) {
  if (InputScriptActive()) {
    scripted::TakeButtonTaps(tapped);
    return;
  }
  for (int b = 0; b < 3; ++b) tapped[b] = mouseButtons.TakeTap(b);
}

bool CaptureMouse(WindowHandle window, bool captured) {
  if (InputScriptActive()) return true;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  if (SDL_SetRelativeMouseMode(captured ? SDL_TRUE : SDL_FALSE) != 0) return false;
  SDL_GetRelativeMouseState(nullptr, nullptr);  // motion counts from here
  return true;
}

bool MouseCaptured() { return InputScriptActive() || (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetRelativeMouseMode()); }

void WarpMouse(WindowHandle window, int x, int y) {
  if (InputScriptActive()) {
    scripted::PlacePointer(x, y);
    return;
  }
  if (SDL_Window* w = Find(window)) {
    SDL_WarpMouseInWindow(w, x, y);
    SDL_GetRelativeMouseState(nullptr, nullptr);  // the jump is no motion
  }
}

// --- joysticks ---

int OpenJoysticks() {
  CloseJoysticks();
  if (InputScriptActive()) return joystickCount = scripted::JoystickCount();
  if (!SDL_WasInit(SDL_INIT_JOYSTICK)) return 0;
  SDL_JoystickUpdate();
  const int attached = SDL_NumJoysticks();
  for (int i = 0; i < attached && joystickCount < kMaxJoysticks; ++i) {
    SDL_Joystick* joystick = SDL_JoystickOpen(i);
    if (!joystick) continue;
    joysticks[joystickCount++].joystick = joystick;
  }
  return joystickCount;
}

void CloseJoysticks() {
  for (int n = 0; n < joystickCount; ++n) {
    OpenJoystick& open = joysticks[n];
    if (open.haptic) {
      if (open.effect >= 0) SDL_HapticDestroyEffect(open.haptic, open.effect);
      SDL_HapticClose(open.haptic);
    }
    if (open.joystick) SDL_JoystickClose(open.joystick);  // SDL counts the opens of one device
    open = OpenJoystick{};
  }
  joystickCount = 0;
}

std::string JoystickDeviceName(int n) {
  if (n < 0 || n >= joystickCount) return "";
  if (InputScriptActive()) return "Scripted joystick " + std::to_string(n);
  const char* name = SDL_JoystickName(joysticks[n].joystick);
  return name ? name : "";
}

bool ReadJoystickDevice(int n, JoystickDeviceState* state) {
  if (n < 0 || n >= joystickCount) return false;
  if (InputScriptActive()) return scripted::ReadJoystick(n, state);
  SDL_Joystick* joystick = joysticks[n].joystick;
  if (!joystick || !SDL_JoystickGetAttached(joystick)) return false;
  SDL_JoystickUpdate();
  *state = JoystickDeviceState{};
  const int axes = std::min(SDL_JoystickNumAxes(joystick), 8);
  for (int a = 0; a < axes; ++a) {
    int32_t value = SDL_JoystickGetAxis(joystick, a);
    if (a < 6)
      state->axes[a] = value;
    else
      state->sliders[a - 6] = value;
  }
  if (SDL_JoystickNumHats(joystick) > 0) state->hat = HatAngle(SDL_JoystickGetHat(joystick, 0));
  const int buttons = std::min(SDL_JoystickNumButtons(joystick), 32);
  for (int b = 0; b < buttons; ++b) state->buttons[b] = SDL_JoystickGetButton(joystick, b) ? 0x80 : 0;
  return true;
}

bool JoystickHasForceFeedback(int n) {
  if (n < 0 || n >= joystickCount || InputScriptActive()) return false;
  OpenJoystick& open = joysticks[n];
  if (!open.haptic && SDL_WasInit(SDL_INIT_HAPTIC) && SDL_JoystickIsHaptic(open.joystick) == 1)
    open.haptic = SDL_HapticOpenFromJoystick(open.joystick);
  return open.haptic && (SDL_HapticQuery(open.haptic) & SDL_HAPTIC_CONSTANT) != 0;
}

bool PlayJoystickForce(int n, float x, float y, uint32_t durationMs, uint32_t iterations) {
  if (!JoystickHasForceFeedback(n)) return false;
  OpenJoystick& open = joysticks[n];
  x = std::clamp(x, -1.0f, 1.0f);
  y = std::clamp(y, -1.0f, 1.0f);
  SDL_HapticEffect effect = {};
  effect.type = SDL_HAPTIC_CONSTANT;
  effect.constant.direction.type = SDL_HAPTIC_CARTESIAN;
  effect.constant.direction.dir[0] = static_cast<Sint32>(x * 32767);
  effect.constant.direction.dir[1] = static_cast<Sint32>(y * 32767);
  effect.constant.length = durationMs;
  effect.constant.level = static_cast<Sint16>(std::min((x * x + y * y) * 0.5f, 1.0f) * 32767);
  // one effect per joystick, changed for each new force rather than made anew
  if (open.effect < 0 || SDL_HapticUpdateEffect(open.haptic, open.effect, &effect) != 0) {
    if (open.effect >= 0) SDL_HapticDestroyEffect(open.haptic, open.effect);
    open.effect = SDL_HapticNewEffect(open.haptic, &effect);
  }
  return open.effect >= 0 && SDL_HapticRunEffect(open.haptic, open.effect, iterations) == 0;
}

// --- virtual joystick for tests ---

int AttachVirtualJoystick() {
  // the test window is hidden and unfocused; its joystick must count all the same
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  if (virtualJoystick || SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return -1;
  virtualIndex = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, 6, 32, 1);
  if (virtualIndex < 0) return -1;
  virtualJoystick = SDL_JoystickOpen(virtualIndex);
  if (!virtualJoystick) {
    SDL_JoystickDetachVirtual(virtualIndex);
    return virtualIndex = -1;
  }
  return virtualIndex;
}

void SetVirtualJoystickAxis(int axis, int value) {
  if (virtualJoystick)
    SDL_JoystickSetVirtualAxis(virtualJoystick, axis, static_cast<Sint16>(std::clamp(value, -32768, 32767)));
}

void SetVirtualJoystickButton(int button, bool down) {
  if (virtualJoystick) SDL_JoystickSetVirtualButton(virtualJoystick, button, down ? SDL_PRESSED : SDL_RELEASED);
}

void SetVirtualJoystickHat(uint32_t hundredthsOfDegree) {
  if (virtualJoystick) SDL_JoystickSetVirtualHat(virtualJoystick, 0, HatBits(hundredthsOfDegree));
}

void DetachVirtualJoystick() {
  if (!virtualJoystick) return;
  for (int n = 0; n < joystickCount; ++n)
    if (joysticks[n].joystick == virtualJoystick) {
      SDL_JoystickClose(joysticks[n].joystick);
      joysticks[n].joystick = nullptr;
    }
  SDL_JoystickClose(virtualJoystick);
  SDL_JoystickDetachVirtual(virtualIndex);
  virtualJoystick = nullptr;
  virtualIndex = -1;
}

}  // namespace platform
