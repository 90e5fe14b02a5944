// Every slot through which a lower layer of the runtime reaches a layer above it,
// in one place: each slot names the area that fills it. A null slot is skipped,
// so a program without that area still runs. Tables that exist only so tests can
// replace a platform service stay beside that service and are called seams.
//
// Convention: each area fills all of its slots in ONE function at start-up, named
// after the area, and touches no slot of another area:
//   screen    FillScreenHooks()     runtime/screen/runtime_startup.cpp, called by RuntimeStartup
//   devices   FillDeviceHooks()     runtime/devices/device_hooks.cpp (input, sound, video)
//   engine3d  FillEngine3DHooks()   runtime/engine3d
//   net       FillNetHooks()        runtime/net
//   game      FillGameHooks()       game/main_loop.cpp (SubNameTable beside it, in
//                                   ConnectGameToRuntime)
// The upper areas' functions run in the program's main() before RuntimeMain,
// since RuntimeStartup already calls through the start-up slots.
#pragma once
#include <cstdint>

#include "runtime/values/rt_string.h"

class OpenGLPrismel;
class InputState;
class SoundDevice;
namespace platform {
class VideoPlayer;
}

// --- the program's SUBs (values) and its end of the channels (files) ---
using SubFunction = double (*)();

struct SubNameEntry {
  SubFunction function;
  const char* name;
};

// game: its SUB table, ended by a row whose function is null; null = no SUBs.
// Call by name searches it; the runtime never writes it.
extern const SubNameEntry* SubNameTable;
// game: called last by CloseAllFileChannels (files); null calls nothing.
extern void (*GameShutdownHook)();

// --- the breakpoint marker (values) ---
struct BreakpointHooks {
  void (*releaseMouse)() = nullptr;          // devices: lets the debugger have the mouse
  // devices: keyboard refresh, its presses dropped, mice read with reset; the
  // movie (screen) drops what was struck while it played through it too
  void (*dropPendingInput)() = nullptr;
  void (*raiseWindowNextFrame)() = nullptr;  // screen: the next frame brings the window to the front
};
extern BreakpointHooks breakpointHooks;

// --- the program entry (screen): the program's own routines ---
struct ProgramHooks {
  // game: writes ProjectSettings and the window title; null keeps the defaults.
  void (*initProjectSettings)() = nullptr;
  // game: the main program, run once the runtime is up; null ends at once. Its
  // return ends the program: 0 with exit code 0, anything else with exit code 1.
  int (*gameMain)() = nullptr;
};
extern ProgramHooks programHooks;

// --- the end path (values) ---
struct EndProgramHooks {
  void (*appendLog)(const char* text) = nullptr;  // screen (the error log of files); null drops the lines
  void (*releaseRuntime)() = nullptr;              // screen: everything ShutdownRuntime frees
  void (*repaintAll)() = nullptr;                  // screen, left empty: windows here repaint themselves
  // Seam, tests only: replaces the process exit. When it returns, EndProgram returns.
  void (*exitProcess)(int code) = nullptr;
};
extern EndProgramHooks endProgramHooks;

// --- other programs started from the dialect (files) ---
struct ScreenModeHooks {
  bool (*hasScreen)() = nullptr;           // screen: false once the screen object is gone
  bool (*isFullscreen)() = nullptr;        // screen
  void (*applyWindowedMode)() = nullptr;   // screen: leave fullscreen for the other program
  void (*recreateFullscreen)() = nullptr;  // screen: come back into fullscreen afterwards
  void (*activateMainWindow)() = nullptr;  // screen: make the main window active and focused
};
extern ScreenModeHooks screenModeHooks;

// --- the platform-information query (files) ---
struct PlatformInfoHooks {
  // screen: true only when the GL entry point resolves and its extension is
  // advertised (some drivers resolve any name). Null answers "0".
  bool (*glFunctionAvailable)(const char* name) = nullptr;
  // game: its build texts. Null answers the empty text.
  RtString (*buildTime)() = nullptr;
  RtString (*buildHash)() = nullptr;
  RtString (*buildVersion)() = nullptr;
};
extern PlatformInfoHooks platformInfoHooks;

// --- the frame (screen): video and 3D upkeep ---
struct FrameUpkeepHooks {
  void (*restartVideoLoopIfDue)() = nullptr;  // devices: a looping video restarted when due
  // devices: the playing video's picture over the finished frame, before the swap
  void (*drawVideo)(OpenGLPrismel* screen) = nullptr;
  void (*endShadowPass)() = nullptr;          // engine3d
  void (*engineFrameReset)() = nullptr;       // engine3d: second texture off, no shader, after every frame
};
extern FrameUpkeepHooks frameUpkeepHooks;

// --- the movie command (screen): its sound through the sound device ---
struct MovieSoundHooks {
  void (*start)(platform::VideoPlayer* player) = nullptr;  // devices: decoded, played from the start
  void (*restart)() = nullptr;                             // devices: from the start again
  void (*stop)() = nullptr;                                // devices: silent and let go
};
extern MovieSoundHooks movieSoundHooks;

// --- the window modes (screen) ---
struct WindowModeHooks {
  void (*setSoundWindow)(SoundDevice* device, uintptr_t window) = nullptr;  // devices
};
extern WindowModeHooks windowModeHooks;

// --- the frame (screen): the input object's polls ---
struct JoystickReading {
  int32_t x = 0, y = 0, z = 0;  // -32767..32767
  int32_t pov = -1;             // hundredths of a degree, 0 = up; other values centred
  uint8_t buttons[32] = {};
};

// All filled by devices. Without an input object the window system's keyboard
// snapshot and mouse serve.
struct FrameInputHooks {
  void (*pollKeyboard)(InputState* input) = nullptr;
  // Selected mouse {b1, b2, b3, dx, dy, wheel}; reset moves its reference point.
  void (*readMouse)(InputState* input, uint16_t state[6], bool reset) = nullptr;
  int (*mouseCount)(InputState* input) = nullptr;
  void (*selectMouse)(InputState* input, int index) = nullptr;
  int (*selectedMouse)(InputState* input) = nullptr;
  // The selected mouse's reference point, read and written.
  void (*mouseReference)(InputState* input, int32_t* x, int32_t* y) = nullptr;
  void (*setMouseReference)(InputState* input, int32_t x, int32_t y) = nullptr;
  bool (*keyDown)(InputState* input, int scanCode) = nullptr;  // scan codes: runtime/platform/scan_codes.h
  bool (*anyMouseButton)(InputState* input) = nullptr;         // reads every mouse
  bool (*cursorShown)(InputState* input) = nullptr;            // the system arrow in use
  int (*joystickCount)(InputState* input) = nullptr;
  void (*readJoystick)(InputState* input, JoystickReading* reading, int n) = nullptr;
};
extern FrameInputHooks frameInputHooks;

// --- RuntimeStartup (screen): the objects of the layers above ---
// An empty slot skips its step, leaving that object missing; every user of these
// objects and the shutdown tolerate that.
struct StartupHooks {
  void (*createNetSession)() = nullptr;                   // net: sets NetSessionObject
  void (*createEngine)(OpenGLPrismel* screen) = nullptr;  // engine3d: sets EngineObject
  void (*createInput)() = nullptr;                        // devices: sets InputObject
  void (*initInput)(InputState* input, uintptr_t window, bool exclusive) = nullptr;  // devices
  void (*setInputWindow)(InputState* input, uintptr_t window) = nullptr;            // devices
  // devices: the device half of the mouse mode: cooperative level, and with the
  // system cursor, the pointer placed at the selected mouse's reference point
  // when the cursor was hidden before; records the cursor-shown flag.
  void (*applyMouseDevice)(InputState* input, bool systemCursor) = nullptr;
  void (*createSound)() = nullptr;  // devices: sets SoundDeviceObject and SoundTable
  void (*initSound)(SoundDevice* device, uintptr_t mainWindow, uintptr_t screenWindow) = nullptr;  // devices
};
extern StartupHooks startupHooks;

// --- ReleaseRuntime (screen): the teardown, in the order it runs ---
struct UpperLayerHooks {
  void (*stopVideo)() = nullptr;             // devices
  void (*closeAllFileChannels)() = nullptr;  // screen (the channels of files)
  // net: sends the leave frames, stops the network thread, closes the slots and
  // frees the session; clears NetSessionObject. Without a session does nothing.
  void (*endNetworkSession)() = nullptr;
  void (*netShutdown)() = nullptr;           // net: drops one reference of the socket layer
  void (*releaseInput)() = nullptr;          // devices: clears InputObject
  void (*releaseSoundTable)() = nullptr;     // devices: entries last to first; clears SoundTable
  void (*releaseSoundDevice)() = nullptr;    // devices: clears SoundDeviceObject
  void (*releaseEngine)() = nullptr;         // engine3d: frees GL objects; clears EngineObject
  void (*releaseScreen)() = nullptr;         // screen: deletes the screen object; clears ScreenObject
  void (*releaseMediaArchives)() = nullptr;  // screen (the archives of files)
  void (*destroyMainWindow)() = nullptr;     // screen
};
extern UpperLayerHooks upperLayerHooks;
