// How the devices join the runtime: one call fills the frame's, the start-up's
// and the shutdown's slots for the input object (and the sound device).
#pragma once

// Called once before the runtime starts (the program's entry does).
void InstallDeviceHooks();
