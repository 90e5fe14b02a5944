// RuntimeStartup builds the runtime's singletons in a fixed order (screen object
// and GL window, network session, 3D engine, input, media archives, default
// font, sound), logging one progress line per stage into the error log.
#pragma once
#include <cstdint>

#include "runtime/screen/runtime_objects.h"

// Show states of the program entry.
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;
constexpr int kShowDefault = 10;

// The font slot (0-31) the text commands draw with.
extern int32_t CurrentFont;

// Fills every slot of the hook index that the screen serves (see hook_index.h);
// RuntimeStartup calls it first.
void FillScreenHooks();
// Always 0. When no window can be opened it reports that and ends the program.
int RuntimeStartup(int showState, const char* title);
// An error box under the program's window title (standard error when headless).
void ShowErrorBox(const char* text);
// The system arrow cursor, or no cursor with the mouse held by the program.
void ApplyMouseMode(InputState* input, bool systemCursor);
// The first of the default font's names that the media resolver finds, into
// resolvedName (kMediaNameCapacity bytes); false when none is found.
bool FindDefaultFontFile(char* resolvedName);
