// RuntimeStartup builds the runtime's singletons in a fixed order (screen object
// and GL window, network session, 3D engine, input, media archives, default
// font, sound), logging one progress line per stage into the error log.
#pragma once
#include <cstdint>

#include "runtime/screen/runtime_objects.h"

// Show states of the program entry.
constexpr int kShowHidden = 0;
constexpr int kShowDefault = 10;

// How start-up reaches the layers above the frame (input, sound, 3D engine,
// network): each fills its entries before start-up runs.
// An empty entry skips its step, leaving that object missing; every user of
// these objects and the shutdown tolerate that.
struct StartupHooks {
  void (*createNetSession)() = nullptr;                   // sets NetSessionObject
  void (*createEngine)(OpenGLPrismel* screen) = nullptr;  // sets Engine3DObject
  void (*createInput)() = nullptr;                        // sets InputObject
  void (*initInput)(InputState* input, uintptr_t window, bool exclusive) = nullptr;
  void (*setInputWindow)(InputState* input, uintptr_t window) = nullptr;
  // The device half of the mouse mode: cooperative level, and with the system
  // cursor, the pointer placed at the selected mouse's reference point when the
  // cursor was hidden before; records the cursor-shown flag.
  void (*applyMouseDevice)(InputState* input, bool systemCursor) = nullptr;
  void (*createSound)() = nullptr;  // sets SoundDeviceObject and SoundTable
  void (*initSound)(SoundDevice* device, uintptr_t mainWindow, uintptr_t screenWindow) = nullptr;
};
extern StartupHooks startupHooks;

// The font slot (0-31) the text commands draw with.
extern int32_t CurrentFont;

// Always 0. When no window can be opened it reports that and ends the program.
int RuntimeStartup(int showState, const char* title);
// The system arrow cursor, or no cursor with the mouse held by the program.
void ApplyMouseMode(InputState* input, bool systemCursor);
// The first of the default font's names that the media resolver finds, into
// resolvedName (kMediaNameCapacity bytes); false when none is found.
bool FindDefaultFontFile(char* resolvedName);
