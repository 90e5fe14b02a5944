// The game's entry side: the start-up settings, the build texts of the
// platform-information query, the shutdown hook and the main program with its
// frame loop.
#pragma once
#include "runtime/values/rt_string.h"

#include "runtime/screen/commands.h"

// The start-up settings the runtime reads: window size, windowed, frame rate,
// exclusive mouse, debug setting and the window title.
void InitProjectSettings();
// The main program: the game's set-up, then its frames for ever.
int GameMain();

// Compile date and time of the game module, "Mmm dd yyyy-hh:mm:ss".
RtString GetBuildTime();
RtString GetBuildHash();
RtString GetBuildVersion();
// Runs at the end of closing all file channels; the game has nothing to do there.
void GameShutdown();
// Fills the runtime's slots the game answers: its settings and main program, the
// build texts and the shutdown hook.
void FillGameHooks();
// Joins the game to the runtime before it starts: the SUB table, and the
// devices' and the game's hook slots.
void ConnectGameToRuntime();
// The start-up the program entry makes before GameMain, for programs that run
// the game from a copy of its folder (the play-throughs, the frame benchmark):
// connected, settings written, runtime started, that folder made current.
void StartGameRuntimeIn(const RtString& folder);

// One pass of the main loop; GameMain runs it for ever after the set-up.
void RunGameFrame();
// The set-up of GameMain before its first frame.
void SetUpGame();
