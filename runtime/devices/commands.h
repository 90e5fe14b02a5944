// The dialect's device commands: keys, typed characters, the mouse and the
// joysticks over the one input object (positions are logical screen pixels,
// turned to and from the window through the screen's orientation), and the
// sounds of the sound table.
#pragma once
#include <cstdint>

#include "runtime/platform/scan_codes.h"  // the key numbers KeyDown takes, by name
#include "runtime/values/rt_string.h"

// --- keyboard ---
// 1 while the key of the scan code (low 8 bits) is down; every 129th call
// refreshes the keyboard state (each frame does as well).
int KeyDown(int scanCode);
// The oldest typed character as a one-character text; "" when none is waiting.
RtString GetTypedChar();

// --- mouse ---
// 0 x motion, 1 y motion since the last frame, 2 wheel steps, 3-5 buttons 1-3;
// any other axis 0.
int MouseAxis(int axis);
// The pointer (0..width and 0..height of the logical screen, both included) and
// buttons 1 and 2 (0 or 1); the reference point moves to the pointer.
void MouseState(double* x, double* y, double* button1, double* button2);
void MouseStateInt(int* x, int* y, int* button1, int* button2);
// Records the pointer at (x, y) for the readings that follow; the system cursor
// stays where it is.
void SetMousePosition(int x, int y);
int GetMouseCount();
void SelectMouse(int n);
// Non-zero: the system arrow with absolute positions; 0: no cursor, the mouse
// held by the program.
void ShowMouseCursor(double flag);

// --- joysticks (numbers 0..9; a joystick that is not there reads as centred) ---
double JoystickX(int n);
double JoystickY(int n);
double JoystickZ(int n);
double JoystickRX(int n);
double JoystickRY(int n);
double JoystickRZ(int n);
// -1, 0 or 1 from the hat's direction.
double JoystickHatX(int n);
double JoystickHatY(int n);
// Joystick 0: axes divided by 30000 (toward zero), buttons 1 and 2 as raw bytes.
void JoystickStateInt(int* x, int* y, int* button1, int* button2);
void JoystickState(double* x, double* y, double* button1, double* button2);
RtString GetJoystickName(int n);
double GetJoystickCount();
// A constant force in direction (x, y) for duration ms, on joysticks that have it.
void JoystickForce(int n, double duration, double x, double y);

// --- sounds (numbers 0..4095; error 7 for a number outside, 3 for a failed load) ---
// The highest sound number with nothing loaded; -1 (error 7) when all are taken.
int FreeSoundSlot();
// Loads a WAV file (through the media resolver) as sound n with 1 to 4 channels.
void LoadSound(const RtString& name, int n, int channels);
// Plays sound n at pan -1 (left) .. 1 (right) and volume 0..1; the handle
// n * 256 + channel, or -1 when it cannot play.
int PlaySoundNumber(int n, double pan, double volume);
// 1 while the channel of the handle plays.
int SoundPlaying(int handle);
// Stops the channel of the handle; negative handles are ignored.
void StopSound(int handle);
void StopAllSounds();

// --- the background video (one at a time, drawn at the window's top left at
// every frame, its sound mixed with the sounds) ---
// Stops the video before, then plays the file (through the video archive) from
// the start; loop non-zero restarts it whenever its length (at least 500 ms)
// has run out. Error 3 and no video when the file cannot be found or played.
void PlayVideo(const RtString& name, int loop);
// 1 when a video was closed, else 0.
int StopVideo();
void RestartVideo();
// 1.0 = as recorded; sent only when it differs from the volume last sent.
void SetVideoVolume(double volume);
// 1 while a video plays or a looping video is armed.
int VideoPlaying();
// Non-zero pauses, 0 resumes; a pause moves a loop's restart by its span.
void PauseVideo(int flag);

// --- joining the runtime ---
// Every slot of the hook index the devices fill (the frame's, the start-up's and
// the shutdown's, for the input object, the sound device and the video); the
// program calls it once before the runtime starts.
void FillDeviceHooks();
