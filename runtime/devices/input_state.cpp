// The input object over the platform's input devices: the German key map for
// the virtual-key path, the keyboard poll, the mouse records with re-centring,
// reference points and clamping, the joysticks and their rumble.
#include "runtime/devices/input_state.h"

#include <algorithm>
#include <cstring>

#include "runtime/files/error_log.h"
#include "runtime/platform/events.h"
#include "runtime/platform/input_devices.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"

namespace {

constexpr MouseRecord kFreshMouse = {0, 0, 100, 100, 0};
constexpr int kMiceAtStart = 4;
constexpr int kRecentreX = 200;  // where the hidden pointer is put back after each read
constexpr int kRecentreY = 200;

// Scan code ranges of the German layout and the virtual keys they map to.
struct KeyMapRun {
  uint8_t firstScanCode;
  std::initializer_list<uint8_t> virtualKeys;
};
const KeyMapRun kGermanKeyMap[] = {
    {0, {13, 27, 49, 50, 51, 52, 53, 54, 55, 56, 57, 48, 219, 221, 8, 9}},
    {16, {81, 87, 69, 82, 84, 90, 85, 73, 79, 80, 186, 187, 13, 17}},
    {30, {65, 83, 68, 70, 71, 72, 74, 75, 76, 192, 222, 220, 16, 191}},
    {44, {89, 88, 67, 86, 66, 78, 77, 188, 190, 189, 16, 106, 18, 32, 0}},
    {59, {112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 144, 145}},
    {71, {103, 104, 105, 109, 100, 101, 102, 107, 97, 98, 99, 96, 110}},
    {86, {226, 122, 123}},
    {156, {28, 17}},
    {181, {111}},
    {184, {18}},
    {199, {36, 38, 33}},
    {203, {37}},
    {205, {39}},
    {207, {35, 40, 34, 45, 46}},
    {219, {91, 92, 93}},
};

int16_t Low16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

}  // namespace

InputState::InputState() {
  mice.Reserve(kMiceAtStart);
  std::fill(mice.data, mice.data + mice.capacity, kFreshMouse);
  mice.count = 1;
}

InputState::~InputState() { Shutdown(); }

int32_t InputState::Init(uintptr_t newWindow, bool exclusive) {
  int32_t result = kInputReady;
  selectedMouse = 0;
  inputInterface = platform::InitInputDevices();
  if (!inputInterface) {
    AppendErrorLog("No DX_Input\n");
    result = kInputNoInterface;
  }
  window = newWindow;
  platform::MouseDeviceReading pointer = platform::ReadMouseDevice(window);
  if (mice.count > 0) {
    MouseRecord& mouse = SelectedMouse();
    mouse.x = mouse.refX = pointer.x;
    mouse.y = mouse.refY = pointer.y;
  }
  std::memset(keyState, 0, sizeof keyState);

  if (result != kInputReady) {
    // joysticks by number only, read without a device of their own
    joystickCount = std::min(platform::OpenJoysticks(), kJoystickSlots);
    std::fill(std::begin(joystickDevices), std::end(joystickDevices), false);
    for (int i = 0; i < joystickCount; ++i)
      std::snprintf(joystickNames[i], kJoystickNameChars, "%s", platform::JoystickDeviceName(i).c_str());
    InitKeyMap(false);
    return result;
  }

  keyboardDevice = true;
  if (!platform::InputWindowActive(window)) AppendErrorLog("can't aquire keyboard - first try\n");
  InitKeyMap(keyboardDevice);
  cursorVisible = 0;
  if (!exclusive) {
    mouseDevice = false;
    WarpPointer(SelectedMouse().refX, SelectedMouse().refY);
    platform::ShowSystemCursor(true);
    cursorVisible = 1;
  } else {
    mouseDevice = true;
    mouseCooperativeLevel = kMouseExclusive;
    if (!platform::CaptureMouse(window, true)) {
      AppendErrorLog("can't aquire mouse - first try\n");
      AppendErrorLog("No DX_Mouse\n");
      result = kInputMouseNotAcquired;
    }
  }

  joystickCount = std::min(platform::OpenJoysticks(), kJoystickSlots);
  for (int i = 0; i < kJoystickSlots; ++i) {
    joystickDevices[i] = i < joystickCount;
    joystickNames[i][0] = '\0';
    if (!joystickDevices[i]) continue;
    const std::string name = platform::JoystickDeviceName(i);
    std::snprintf(joystickNames[i], kJoystickNameChars, "%s, %s", name.c_str(), name.c_str());
  }
  return result;
}

void InputState::InitKeyMap(bool hasKeyboardDevice) {
  if (hasKeyboardDevice) {
    for (int i = 0; i < 256; ++i) keyMap[i] = static_cast<uint16_t>(i);
    return;
  }
  keyboardDevice = false;
  std::fill(std::begin(keyMap), std::end(keyMap), kKeyMapUnused);
  for (const KeyMapRun& run : kGermanKeyMap) {
    int code = run.firstScanCode;
    for (uint8_t virtualKey : run.virtualKeys) keyMap[code++] = virtualKey;
  }
}

// A key or button struck and let go since the previous poll reads as down until
// the next one, as if it were still held: the game looks at its keys once a
// frame, and a press that began and ended between two frames would be lost.
void InputState::PollKeyboard() {
  std::fill(std::begin(keyTapped), std::end(keyTapped), false);
  tappedButtons = 0;
  if (!platform::InputWindowActive(window)) {
    readWithoutFocus = true;
    return;
  }
  platform::CollectWindowEvents();
  for (int i = 0; i < 256; ++i) {
    keyTapped[i] = platform::TakeKeyTap(i);
    bool down = keyboardDevice ? platform::KeyIsDown(i) || keyTapped[i] : platform::VirtualKeyIsDown(i);
    keyState[i] = down ? 0x80 : 0;
  }
  bool tapped[3];
  platform::TakeButtonTaps(tapped);
  for (int b = 0; b < 3; ++b)
    if (tapped[b]) tappedButtons |= 1u << b;
  // the presses kept while the window had no focus were struck for another
  // window or cut short by the change of focus: none of them is the game's
  if (readWithoutFocus) {
    readWithoutFocus = false;
    DropTaps();
  }
}

void InputState::DropTaps() {
  for (int i = 0; i < 256; ++i) {
    if (!keyTapped[i]) continue;
    keyTapped[i] = false;
    keyState[i] = keyboardDevice && platform::KeyIsDown(i) ? 0x80 : 0;
  }
  tappedButtons = 0;
}

bool InputState::KeyDown(int scanCode) const {
  const int code = scanCode & 0xFF;
  if (keyboardDevice) return (keyState[code] & 0x80) != 0;
  if (keyMap[code] == kKeyMapUnused || keyMap[code] == 0) return false;
  return keyTapped[code] || platform::VirtualKeyIsDown(keyMap[code]);
}

// Relative motion when some arrived. Without it, the pointer's position change
// is the motion: devices that report positions (a tablet, a remote desktop's
// or a virtual machine's pointer, an input tool) bring no relative motion. A
// mouse moves the position too, so its moves must not count twice: a change
// right after a reading with relative motion is that motion's trail.
InputState::Motion InputState::MotionOf(const platform::MouseDeviceReading& reading) const {
  if (reading.dx != 0 || reading.dy != 0) return {reading.dx, reading.dy};
  if (!pointer.known || pointer.movedRelatively) return {0, 0};
  return {reading.x - pointer.x, reading.y - pointer.y};
}

void InputState::WarpPointer(int32_t x, int32_t y) {
  platform::WarpMouse(window, x, y);
  pointer.known = false;  // the jump is no motion
}

uint32_t InputState::ReadRawMouse(int32_t* x, int32_t* y, int32_t* wheel) {
  *wheel = 0;
  platform::MouseDeviceReading reading = platform::ReadMouseDevice(window);
  if (mouseDevice) *wheel = reading.wheel > 0 ? 1 : reading.wheel < 0 ? -1 : 0;
  if (cursorVisible || reading.placed) {
    *x = reading.x;
    *y = reading.y;
  } else if (mouseDevice) {
    const Motion motion = MotionOf(reading);
    *x += motion.dx;
    *y += motion.dy;
  } else {
    *x += reading.x - kRecentreX;
    *y += reading.y - kRecentreY;
  }
  pointer.x = reading.x;
  pointer.y = reading.y;
  pointer.known = true;
  pointer.movedRelatively = reading.dx != 0 || reading.dy != 0;
  // a hidden pointer without a mouse device is measured by its way back from here
  if (!cursorVisible && !mouseDevice) WarpPointer(kRecentreX, kRecentreY);
  uint32_t bits = tappedButtons;
  for (int b = 0; b < 3; ++b)
    if (reading.buttons[b]) bits |= 1u << b;

  int width = 0, height = 0;
  platform::GetDrawableSize(window, &width, &height);
  if (width > 0 && height > 0) {
    *x = std::clamp(*x, 0, width);
    *y = std::clamp(*y, 0, height);
  }
  return bits;
}

void InputState::ReadMouse(uint16_t report[6], bool resetReference) {
  if (mice.count <= 0) {
    std::fill(report, report + 6, 0);
    return;
  }
  MouseRecord& mouse = SelectedMouse();
  int32_t x = cursorVisible ? mouse.refX : mouse.x;
  int32_t y = cursorVisible ? mouse.refY : mouse.y;
  int32_t wheelSteps = 0;
  uint32_t bits = ReadRawMouse(&x, &y, &wheelSteps);
  if (!cursorVisible) {
    mouse.x = x;
    mouse.y = y;
  }
  const int32_t wheelSum = Low16(wheelSteps + mouse.wheel);
  report[0] = bits & 1;
  report[1] = (bits >> 1) & 1;
  report[2] = (bits >> 2) & 1;
  report[3] = static_cast<uint16_t>(x - mouse.refX);
  report[4] = static_cast<uint16_t>(y - mouse.refY);
  report[5] = static_cast<uint16_t>(wheelSum);
  if (!resetReference) {
    mouse.wheel = wheelSum;
    return;
  }
  mouse.refX = x;
  mouse.refY = y;
  if (cursorVisible) {
    mouse.x = x;
    mouse.y = y;
  }
  mouse.wheel = 0;
}

bool InputState::AnyMouseButton() {
  uint16_t report[6];
  for (int i = MouseCount(); i > 0; --i) ReadMouse(report, true);
  ReadMouse(report, false);
  // the waits that ask wait for a press and then for its release: a click is
  // the press, and let go already
  tappedButtons = 0;
  return report[0] || report[1] || report[2];
}

void InputState::SelectMouse(int n) {
  selectedMouse = 0;
  if (n >= 0 && n < mice.count) return;
  if (mice.capacity > 1) {
    mice.count = 1;
    return;
  }
  const int32_t kept = mice.count;
  if (!mice.Reserve(kMiceAtStart)) return;
  std::fill(mice.data + kept, mice.data + mice.capacity, kFreshMouse);
  mice.count = 1;
}

int InputState::ReadJoystick(JoystickRecord* state, int n) {
  if (n < 0 || n >= kJoystickSlots) {
    *state = kCentredJoystick;
    return 0;
  }
  platform::JoystickDeviceState device;
  if (joystickDevices[n]) {
    *state = kCentredJoystick;
    if (!platform::ReadJoystickDevice(n, &device)) return 1;
    state->lX = device.axes[0];
    state->lY = device.axes[1];
    state->lZ = device.axes[2];
    state->lRx = device.axes[3];
    state->lRy = device.axes[4];
    state->lRz = device.axes[5];
    std::copy(std::begin(device.sliders), std::end(device.sliders), state->sliders);
    state->pov[0] = device.hat;
    std::fill(state->pov + 1, state->pov + 4, 0xFFFFFFFF);
    std::copy(std::begin(device.buttons), std::end(device.buttons), state->buttons);
    return 1;
  }
  if (n > 1) return 0;
  // the plain joystick read: axes 0..65535 unscaled, four button bits as masked
  if (!platform::ReadJoystickDevice(n, &device)) {
    *state = kCentredJoystick;
    return 1;
  }
  state->lX = device.axes[0] + 32768;
  state->lY = device.axes[1] + 32768;
  state->lZ = device.axes[2] + 32768;
  for (int b = 0; b < 4; ++b) state->buttons[b] = device.buttons[b] ? static_cast<uint8_t>(1u << b) : 0;
  state->pov[0] = device.hat;
  return 1;
}

void InputState::JoystickName(char* dst, int n) const {
  if (n < 0 || n >= joystickCount || n >= kJoystickSlots) {
    dst[0] = '\0';
    return;
  }
  std::memcpy(dst, joystickNames[n], kJoystickNameChars);
}

void InputState::JoystickForceFeedback(int n, uint32_t iterations, float duration, float x, float y) {
  if (n < 0 || n >= kJoystickSlots || !joystickDevices[n]) return;
  if (!platform::JoystickHasForceFeedback(n)) return;
  const uint32_t durationMs = duration > 0 ? static_cast<uint32_t>(std::min(duration, 4.0e9f)) : 0;
  platform::PlayJoystickForce(n, std::clamp(x, -1.0f, 1.0f), std::clamp(y, -1.0f, 1.0f), durationMs, iterations);
}

int32_t InputState::PopTypedChar() { return static_cast<signed char>(::PopTypedChar()); }

int32_t InputState::DropTypedChar() { return ::DropTypedChar() ? 1 : 0; }

void InputState::ApplyMouseDevice(bool showCursor) {
  pointer.known = false;  // read afresh in the new mode
  if (mouseDevice) {
    mouseCooperativeLevel = showCursor ? kMouseShared : kMouseExclusive;
    platform::CaptureMouse(window, !showCursor);
  }
  if (showCursor && !cursorVisible && mice.count > 0)
    WarpPointer(SelectedMouse().refX, SelectedMouse().refY);
  cursorVisible = showCursor ? 1 : 0;
}

void InputState::Shutdown() {
  if (mouseDevice) {
    mouseCooperativeLevel = kMouseShared;
    platform::CaptureMouse(window, false);
  }
  if (!cursorVisible && mice.count > 0) WarpPointer(SelectedMouse().refX, SelectedMouse().refY);
  if (window) platform::ShowSystemCursor(true);
  cursorVisible = 1;
  mouseDevice = false;
  keyboardDevice = false;
  if (joystickCount > 0) platform::CloseJoysticks();
  std::fill(std::begin(joystickDevices), std::end(joystickDevices), false);
  joystickCount = 0;
  inputInterface = false;
  mice.Free();
  typedCharQueue.Free();
}

int32_t InputKeyToChar(int scanCode) {
  switch (scanCode) {
    case 28:
    case 156: return 10;
    case 14: return 8;
    case 29:
    case 42:
    case 54:
    case 56:
    case 58:
    case 69:
    case 221: return 0;
    default: break;
  }
  int c = platform::KeyCharacter(scanCode);
  if (c >= 1 && c <= 31 && c != 8) return c == 10 ? 10 : 0;
  return static_cast<signed char>(c);
}
