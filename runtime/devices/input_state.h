// InputState, the runtime's one input object: keyboard state by scan code (or by
// the window system's virtual keys through the key map), the mouse records with
// their reference points, the joysticks, and the typed characters of the frame.
#pragma once
#include <cstdint>

#include "runtime/screen/runtime_objects.h"
#include "runtime/values/grow_array.h"

namespace platform {
struct MouseDeviceReading;
}

struct MouseRecord {
  int32_t x;     // position in the window's pixels
  int32_t y;
  int32_t refX;  // the point motion is reported from
  int32_t refY;
  int32_t wheel;  // wheel steps summed since the last reset
};

// One joystick reading: six axes, two sliders, four hats (hundredths of a degree,
// 0xFFFFFFFF centred) and 32 buttons (0x80 = down).
struct JoystickRecord {
  int32_t lX, lY, lZ, lRx, lRy, lRz;
  int32_t sliders[2];
  uint32_t pov[4];
  uint8_t buttons[32];
};
static_assert(sizeof(JoystickRecord) == 80, "a joystick reading is 80 bytes");
// What a joystick that is not there (or cannot be read) reports: axes at 0,
// buttons up, every hat centred (a zero hat would point up).
constexpr JoystickRecord kCentredJoystick = {0, 0, 0, 0, 0, 0, {0, 0}, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}, {}};

// Results of InputState::Init.
constexpr int32_t kInputReady = 1;
constexpr int32_t kInputNoInterface = static_cast<int32_t>(0x8000000A);
constexpr int32_t kInputMouseNotAcquired = static_cast<int32_t>(0x8000000C);
constexpr int kJoystickSlots = 10;
constexpr int kJoystickNameChars = 522;
constexpr int kKeyMapUnused = 255;
// Mouse cooperative levels: exclusive (cursor hidden, motion) or with the system cursor.
constexpr uint32_t kMouseExclusive = 5;
constexpr uint32_t kMouseShared = 6;

class InputState {
 public:
  InputState();
  ~InputState();
  InputState(const InputState&) = delete;
  InputState& operator=(const InputState&) = delete;

  int32_t Init(uintptr_t window, bool exclusive);
  void InitKeyMap(bool hasKeyboardDevice);
  void PollKeyboard();
  // Forgets the presses the last poll took that are no longer held.
  void DropTaps();
  // Button bits (1 left, 2 right, 4 middle); x, y updated by the motion or set to
  // the pointer, and kept inside the window (its width and height included).
  uint32_t ReadRawMouse(int32_t* x, int32_t* y, int32_t* wheel);
  // report = {b1, b2, b3, dx, dy, wheel} of the selected mouse.
  void ReadMouse(uint16_t report[6], bool resetReference);
  bool AnyMouseButton();
  int MouseCount() const { return 1; }
  void SelectMouse(int n);
  // 1 when the state was written; 0 for no joystick n above 1 (without an input
  // interface) and for numbers outside the slots.
  int ReadJoystick(JoystickRecord* state, int n);
  // dst holds kJoystickNameChars chars; "" for a joystick that is not there.
  void JoystickName(char* dst, int n) const;
  int JoystickCount() const { return joystickCount; }
  void JoystickForceFeedback(int n, uint32_t iterations, float duration, float x, float y);
  int32_t PopTypedChar();
  int32_t DropTypedChar();
  // Whether the key of scan code (low 8 bits) is down now.
  bool KeyDown(int scanCode) const;
  // The device half of the mouse mode (see ApplyMouseMode of the start-up).
  void ApplyMouseDevice(bool showCursor);
  void SetWindow(uintptr_t newWindow) { window = newWindow; }
  void Shutdown();

  MouseRecord& SelectedMouse() { return mice.data[selectedMouse]; }

  GrowArray<MouseRecord> mice{1, 4};
  int32_t selectedMouse = 0;
  bool inputInterface = false;  // joysticks and rumble could be opened
  bool keyboardDevice = false;  // false: keys through keyMap and the virtual keys
  bool mouseDevice = false;     // the mouse held by the window (exclusive input)
  bool joystickDevices[kJoystickSlots] = {};
  char joystickNames[kJoystickSlots][kJoystickNameChars] = {};
  uint8_t keyState[256] = {};  // bit 7 = down; by scan code, or by virtual key without keyboardDevice
  // Struck and let go before the last poll, by scan code: read as down until the next.
  bool keyTapped[256] = {};
  uint32_t tappedButtons = 0;  // the same for the mouse buttons, bits as ReadRawMouse's
  bool readWithoutFocus = false;  // a poll found the window without the focus since the last one with it
  uintptr_t window = 0;
  uint8_t cursorVisible = 0;
  uint32_t mouseCooperativeLevel = kMouseShared;
  int32_t joystickCount = 0;
  uint16_t keyMap[256] = {};
  // The pointer as the last mouse reading found it, for the moves of devices
  // that report positions only; forgotten when the runtime puts it somewhere.
  struct PointerTrack {
    int32_t x = 0, y = 0;
    bool known = false;
    bool movedRelatively = false;  // that reading brought relative motion
  } pointer;

 private:
  struct Motion {
    int32_t dx, dy;
  };
  Motion MotionOf(const platform::MouseDeviceReading& reading) const;
  // Puts the system pointer at (x, y) of the window.
  void WarpPointer(int32_t x, int32_t y);
};

// The character a key types (10 for both Return keys, 8 for Backspace, 0 for
// modifier and lock keys) with the keyboard as it is now; 0 when it types none.
int32_t InputKeyToChar(int scanCode);
