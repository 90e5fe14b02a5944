// Presenting a frame: ShowScreen, the buffer swap with its frame pacing, and the
// pause loop that watches for input and then hibernates while inactive.
#include "runtime/screen/frame_present.h"

#include <GL/gl.h>

#include <algorithm>
#include <cstdio>

#include "runtime/files/runtime_clock.h"
#include "runtime/platform/events.h"
#include "runtime/platform/scan_codes.h"
#include "runtime/platform/scripted_input.h"
#include "runtime/platform/window.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/opengl_prismel.h"
#include "runtime/screen/orientation.h"
#include "runtime/screen/runtime_objects.h"
#include "runtime/screen/sprite_quad_batch.h"
#include "runtime/values/end_program.h"
#include "runtime/values/error_state.h"

int32_t win32MsgHookState = -1;
SubFunction win32MsgHook = nullptr;

namespace {

constexpr double kSleepAboveMs = 7.0;   // below this, the rest is spent pumping
constexpr double kSleepMarginMs = 3.0;  // woken this early, to absorb sleep overshoot
constexpr double kFrameDueMs = 1.0;
constexpr int kWatchPasses = 15;
constexpr uint32_t kWatchPassMs = 5;
constexpr uint32_t kHibernateMs = 200;
constexpr double kAxisDeadZone = 0.1;

struct MouseWatch {
  int32_t x = 0, y = 0;
  bool button1 = false, button2 = false;
  bool operator!=(const MouseWatch& other) const {
    return x != other.x || y != other.y || button1 != other.button1 || button2 != other.button2;
  }
};

void BringWindowToFront() {
  std::puts("activate");
  platform::ShowWindow(MainWindowHandle);
  platform::RaiseWindow(MainWindowHandle);
  std::puts("ok");
  std::fflush(stdout);
  bringToFrontRequest = 0;
}

// The mouse as the pause watch compares it: the selected mouse of the input
// object (with its reference point kept on the logical screen), else the
// window system's pointer.
MouseWatch ReadMouseWatch() {
  MouseWatch watch;
  if (InputObject && frameInputHooks.readMouse) {
    uint16_t state[6] = {};
    frameInputHooks.readMouse(InputObject, state, true);
    watch.button1 = state[0] != 0;
    watch.button2 = state[1] != 0;
    if (frameInputHooks.mouseReference) frameInputHooks.mouseReference(InputObject, &watch.x, &watch.y);
    return watch;
  }
  platform::MouseSnapshot mouse = platform::ReadMouse();
  watch.x = mouse.x;
  watch.y = mouse.y;
  watch.button1 = mouse.buttons[0];
  watch.button2 = mouse.buttons[1];
  return watch;
}

// Keeps the selected mouse's reference point inside the logical screen.
void ClampMouseReference() {
  if (!InputObject || !ScreenObject || !frameInputHooks.mouseReference || !frameInputHooks.setMouseReference) return;
  int32_t x, y;
  frameInputHooks.mouseReference(InputObject, &x, &y);
  OpenGLPrismel& screen = *ScreenObject;
  bool turned = OrientationSwapsSides(screen.display.orientation);
  int32_t limitX = turned ? screen.display.height : screen.display.width;
  int32_t limitY = turned ? screen.display.width : screen.display.height;
  x = std::clamp(x, 0, limitX);
  y = std::clamp(y, 0, limitY);
  frameInputHooks.setMouseReference(InputObject, x, y);
}

bool AnyKeyDown() {
  for (int code = 0; code < 255; ++code) {
    if (KeyRefreshDue()) PollKeyboard();
    if (FrameKeyDown(code)) return true;
  }
  return false;
}

double Axis(int32_t value) { return std::clamp(value / 32767.0, -1.0, 1.0); }

// Any button, an axis past the dead zone or the hat turned. Axis directions do
// not matter here, so the orientation of the screen does not either.
bool AnyJoystickMoved() {
  if (!InputObject || !frameInputHooks.joystickCount || !frameInputHooks.readJoystick) return false;
  for (int n = frameInputHooks.joystickCount(InputObject) - 1; n >= 0; --n) {
    JoystickReading reading;
    frameInputHooks.readJoystick(InputObject, &reading, n);
    for (uint8_t button : reading.buttons)
      if (button) return true;
    for (int32_t axis : {reading.x, reading.y, reading.z})
      if (std::abs(Axis(axis)) > kAxisDeadZone) return true;
    if (HatX(reading.pov) != 0 || HatY(reading.pov) != 0) return true;
  }
  return false;
}

// Phase 1: true when the paused flag came on (hibernate), false when input
// arrived or the watch ran out.
bool WatchForInput() {
  ClampMouseReference();
  MouseWatch reference = ReadMouseWatch();
  for (int pass = 0; pass < kWatchPasses; ++pass) {
    PumpMainWindow();
    if (pausedFlag) return true;
    KeyRefreshCounter = 0;
    PollKeyboard();
    ResetAllMice();
    if (endOnEscapeFlag && (FrameKeyDown(scan::kEscapeAlias) || FrameKeyDown(scan::kEscape))) EndProgram();
    if (AnyKeyDown()) return false;
    if (ReadMouseWatch() != reference) return false;
    if (AnyJoystickMoved()) return false;
    SleepMs(kWatchPassMs);
  }
  return false;
}

void Hibernate() {
  std::puts("pause loop in showscreen/hibernate");
  std::fflush(stdout);
  while (pausedFlag && bringToFrontRequest == 0) {
    RestartVideoLoopIfDue();
    LookupWin32MsgHook();
    if (ScreenObject && !ScreenObject->PumpMessages(win32MsgHook)) {
      SetErrorCode(0);
      EndProgram();
    }
    SleepMs(kHibernateMs);
  }
  std::puts("pause loop ended");
  std::fflush(stdout);
}

}  // namespace

int HatX(int32_t pov) {
  if (pov == 4500 || pov == 9000 || pov == 13500) return 1;
  if (pov == 22500 || pov == 27000 || pov == 31500) return -1;
  return 0;
}

int HatY(int32_t pov) {
  if (pov == 13500 || pov == 18000 || pov == 22500) return 1;
  if (pov == 0 || pov == 4500 || pov == 31500) return -1;
  return 0;
}

void RestartVideoLoopIfDue() {
  if (frameUpkeepHooks.restartVideoLoopIfDue) frameUpkeepHooks.restartVideoLoopIfDue();
}

void PumpMainWindow() {
  RestartVideoLoopIfDue();
  LookupWin32MsgHook();
  if (ScreenObject && !ScreenObject->PumpMessages(win32MsgHook)) EndProgram();
}

void LookupWin32MsgHook() {
  if (win32MsgHookState != -1) return;
  win32MsgHook = FindSubByName("TVH_WIN32_MSG");
  win32MsgHookState = win32MsgHook ? 1 : 0;
}

void CallWin32MsgHook() {
  LookupWin32MsgHook();
  if (win32MsgHook) win32MsgHook();
}

void PauseLoop() {
  if (WatchForInput()) Hibernate();
}

void ShowScreen() {
  if (bringToFrontRequest) BringWindowToFront();
  RuntimeClock.frameStampPrev = RuntimeClock.frameStampNow;
  RuntimeClock.frameStampNow = ElapsedMs();
  while (pausedFlag) PauseLoop();

  platform::BeginInputFrame();
  KeyRefreshCounter = 0;
  PollKeyboard();
  ResetAllMice();
  if (QuitKeysDown()) {
    SetErrorCode(0);
    EndProgram();
  }
  // the frame's sprites reach GL before the 3D engine ends its pass
  FlushSpriteQuads();
  if (frameUpkeepHooks.endShadowPass) frameUpkeepHooks.endShadowPass();
  PumpMainWindow();
  if (!ScreenObject) return;
  OpenGLPrismel& screen = *ScreenObject;
  if (!screen.SwapFrame(win32MsgHook)) {
    SetErrorCode(0);
    EndProgram();
  }
  // the 2D state of a fresh frame, blending off, alpha 1 and white included
  screen.ResetRenderState();
  if (frameUpkeepHooks.engineFrameReset) frameUpkeepHooks.engineFrameReset();
}

int OpenGLPrismel::SwapFrame(SubFunction messageCallback) {
  FlushSpriteQuads();
  EndScreenBuffer();
  if (frameUpkeepHooks.drawVideo) frameUpkeepHooks.drawVideo(this);
  platform::SwapGlWindow(display.window);

  // the next frame's background: the picture of slot 0, else a clear
  GLbitfield clearMask = 0;
  if (display.depthClearPending) {
    clearMask |= GL_DEPTH_BUFFER_BIT;
    display.depthClearPending = 0;
  }
  if (backgrounds[0].rows <= 0 && display.clearOnSwap) clearMask |= GL_COLOR_BUFFER_BIT;
  if (clearMask) glClear(clearMask);
  if (backgrounds[0].rows > 0) DrawBackgroundSlot(0);

  double now;
  for (;;) {
    if (!PumpMessages(messageCallback)) return 0;
    now = ElapsedMs();
    double remaining = display.nextFrameTime - now;
    if (remaining > kSleepAboveMs) {
      SleepMs(static_cast<uint32_t>(remaining - kSleepMarginMs));
      continue;
    }
    if (remaining > kFrameDueMs) continue;
    break;
  }

  // a frame late by up to one period keeps the rhythm, by up to two skips one
  // slot of it, and a longer stall restarts it from now
  if (display.framePeriodMs > 0) {
    double next = display.nextFrameTime + display.framePeriodMs;
    if (now > next) next += display.framePeriodMs;
    if (now > next) next = now + display.framePeriodMs;
    display.nextFrameTime = next;
  }
  return 1;
}
