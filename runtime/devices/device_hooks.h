// How the devices join the runtime: one call fills the frame's, the start-up's
// and the shutdown's slots for the input object, the sound device and the video.
#pragma once

// Every slot of the hook index the devices fill; called once by the program's
// main() before the runtime starts.
void FillDeviceHooks();
