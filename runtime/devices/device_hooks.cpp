// The devices' one entry into the layers below: the input object and the sound
// device with its table made, started, polled by the frame and released through
// the slots of the frame, the start-up and the shutdown; the video kept going
// and drawn by the frame, its sound and the movie's mixed by the sound device.

#include <algorithm>
#include <iterator>

#include "runtime/devices/commands.h"
#include "runtime/devices/input_state.h"
#include "runtime/devices/sound_device.h"
#include "runtime/devices/video_playback.h"
#include "runtime/screen/frame_input.h"
#include "runtime/screen/runtime_startup.h"
#include "runtime/values/hook_index.h"

namespace {

void CreateInput() { InputObject = new InputState(); }

void ReleaseInput() {
  InputObject->Shutdown();
  delete InputObject;
  InputObject = nullptr;
}

void CreateSound() {
  SoundDeviceObject = new SoundDevice();
  SoundTable = new Sound[kSoundTableSize];
}

void InitSound(SoundDevice* device, uintptr_t mainWindow, uintptr_t screenWindow) {
  device->Init(mainWindow);
  device->SetWindow(screenWindow);
}

// Entries go last to first, as the table's delete[] runs them.
void ReleaseSoundTable() {
  delete[] SoundTable;
  SoundTable = nullptr;
}

void ReleaseSoundDevice() {
  SoundDeviceObject->Release();
  delete SoundDeviceObject;
  SoundDeviceObject = nullptr;
}

void ReadJoystickForFrame(InputState* input, JoystickReading* reading, int n) {
  JoystickRecord state = kCentredJoystick;
  input->ReadJoystick(&state, n);
  *reading = JoystickReading{};
  reading->x = state.lX;
  reading->y = state.lY;
  reading->z = state.lZ;
  reading->pov = static_cast<int32_t>(state.pov[0]);
  std::copy(std::begin(state.buttons), std::end(state.buttons), reading->buttons);
}

void FillFrameInputHooks(FrameInputHooks& hooks) {
  hooks.pollKeyboard = [](InputState* input) { input->PollKeyboard(); };
  hooks.readMouse = [](InputState* input, uint16_t state[6], bool reset) { input->ReadMouse(state, reset); };
  hooks.mouseCount = [](InputState* input) { return input->MouseCount(); };
  hooks.selectMouse = [](InputState* input, int index) { input->SelectMouse(index); };
  hooks.selectedMouse = [](InputState* input) { return static_cast<int>(input->selectedMouse); };
  hooks.mouseReference = [](InputState* input, int32_t* x, int32_t* y) {
    *x = *y = 0;
    if (input->mice.count <= 0) return;
    *x = input->SelectedMouse().refX;
    *y = input->SelectedMouse().refY;
  };
  hooks.setMouseReference = [](InputState* input, int32_t x, int32_t y) {
    if (input->mice.count <= 0) return;
    input->SelectedMouse().refX = x;
    input->SelectedMouse().refY = y;
  };
  hooks.keyDown = [](InputState* input, int scanCode) { return input->KeyDown(scanCode); };
  hooks.anyMouseButton = [](InputState* input) { return input->AnyMouseButton(); };
  hooks.cursorShown = [](InputState* input) { return input->cursorVisible != 0; };
  hooks.joystickCount = [](InputState* input) { return input->JoystickCount(); };
  hooks.readJoystick = ReadJoystickForFrame;
}

}  // namespace

void FillDeviceHooks() {
  FillFrameInputHooks(frameInputHooks);
  breakpointHooks.releaseMouse = [] { ApplyMouseMode(InputObject, true); };
  breakpointHooks.dropPendingInput = [] {
    PollKeyboard();
    // a key struck to leave the debugger is no press of the game's
    if (InputObject) InputObject->DropTaps();
    ResetAllMice();
  };
  startupHooks.createInput = CreateInput;
  startupHooks.initInput = [](InputState* input, uintptr_t window, bool exclusive) { input->Init(window, exclusive); };
  startupHooks.setInputWindow = [](InputState* input, uintptr_t window) { input->SetWindow(window); };
  startupHooks.applyMouseDevice = [](InputState* input, bool systemCursor) { input->ApplyMouseDevice(systemCursor); };
  upperLayerHooks.releaseInput = ReleaseInput;
  startupHooks.createSound = CreateSound;
  startupHooks.initSound = InitSound;
  windowModeHooks.setSoundWindow = [](SoundDevice* device, uintptr_t window) { device->SetWindow(window); };
  upperLayerHooks.releaseSoundTable = ReleaseSoundTable;
  upperLayerHooks.releaseSoundDevice = ReleaseSoundDevice;
  frameUpkeepHooks.restartVideoLoopIfDue = UpkeepVideoLoop;
  frameUpkeepHooks.drawVideo = DrawVideo;
  upperLayerHooks.stopVideo = [] { StopVideo(); };
  movieSoundHooks.start = StartMovieSound;
  movieSoundHooks.restart = RestartMovieSound;
  movieSoundHooks.stop = StopMovieSound;
}
