// The dialect's screen commands: the frame call, sprites and frames, text and
// fonts, pixels and primitives, backgrounds and the picture fade, screen size,
// viewport, orientation, screen buffers, the frame rate, the waits for the user,
// the movie, and the program entry with the runtime's start-up. Each works on the
// one screen object; failures set the runtime error state (3: a file, 7: a font
// number).
#pragma once
#include <cstdint>

#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// --- the frame ---
// Presents the frame at the set rate, pumps messages, hibernates while paused,
// ends the program on the quit keys, and resets the 2D state for the next frame.
void ShowScreen();

// --- sprites and frames ---
void DrawSprite(int id, int x, int y);
void DrawSpriteStretched(int id, int x, int y, int w, int h);
// Scaled by sx, sy about the centre the sprite has when drawn unscaled at (x, y).
void DrawSpriteScaled(int id, int x, int y, double sx, double sy);
void DrawSpriteRotated(int id, int x, int y, double angle);
void DrawSpriteRotoZoom(int id, int x, int y, double angle, double zoom);
void DrawSpriteFrame(int id, int frame, int x, int y);
void DrawSpriteFrameRotoZoom(int id, int frame, int x, int y, double angle, double zoom);
void DrawSpriteFrameStretched(int id, int frame, int x, int y, int w, int h);
void SetAnimationFrameSize(int id, int frameWidth, int frameHeight);
// An empty name frees the slot; a file that cannot be read frees it and sets 3.
void LoadSprite(const RtString& file, int id);
void LoadSpriteWithNormalMap(const RtString& file, int id);
void LoadAnimation(const RtString& file, int id, int frameWidth, int frameHeight);
void GrabSprite(int id, int x, int y, int w, int h);
void SaveSpriteFile(const RtString& file, int id);
void SaveScreen(const RtString& file);
void GetSpriteSize(double id, double* width, double* height);
void GetSpriteSizeInt(int id, int* width, int* height);
uint32_t SpriteTextureId(int id);
int FindFreeSprite();
void SetTransparentColour(int colour);
// Pixels packed one int each: red in bits 0-7, green, blue, alpha in 24-31.
int SpriteFromIntArray(const RtArray<int>& pixels, int id, int width, int height);
int SpriteToIntArray(RtArray<int>& pixels, int id);
int LoadImageToIntArray(const RtString& file, int* width, int* height, RtArray<int>& pixels);
int SpritesCollide(int id1, int x1, int y1, int id2, int x2, int y2);
int FrameCollision(int id1, int frame1, int x1, int y1, int id2, int frame2, int x2, int y2);

// --- text and fonts ---
void PrintText(const RtString& text, double x, double y, int proportional);
int TextWidth(const RtString& text, int proportional);
void SetCurrentFont(int n);
// A font slot is never left without a font: the file's, else the built-in one.
void LoadFont(const RtString& file, int n);
void GetFontSize(double* width, double* height);
void GetFontSizeInt(int* width, int* height);
int FindFreeFont();

// --- pixels, primitives, drawing state ---
void SetPixel(int x, int y, int colour);
uint32_t GetPixel(int x, int y);
void DrawLine(int x1, int y1, int x2, int y2, int colour);
void DrawRect(int x, int y, int w, int h, int colour);
// 0: no blending; > 0: additive with that alpha; < 0: ordinary transparency.
void SetAlphaMode(double v);
void SetAlphaTest(double level);
void SetSmoothing(int on);
void PolyBegin(int sprite, int mode);
void PolyAddVertex(double x, double y, double u, double v, int colour);
void PolyNewStrip();
void PolyEnd();

// --- backgrounds ---
// Every frame starts cleared to this colour (-1: not cleared).
void SetBackgroundColour(int colour);
void GrabBackground();
void LoadBackground(const RtString& file);
// Cross-fades from the screen to the picture over the time, which then stays as
// the frame background.
void FadeToPicture(const RtString& file, int milliseconds);

// --- screen, viewport, orientation, buffers, frame rate ---
// The drawing surface: the screen buffer's sprite, or the screen as turned.
void GetScreenSize(double* width, double* height);
void GetScreenSizeInt(int* width, int* height);
void GetDesktopSize(double* width, double* height);
void GetDesktopSizeInt(int* width, int* height);
int IsFullscreen();
int GetOrientation();
void SetOrientation(int n);
void SetViewport(int x, int y, int w, int h);
void GetViewport(double* x, double* y, double* w, double* h);
void GetViewportInt(int* x, int* y, int* w, int* h);
void CreateScreenBuffer(int n, int sprite, int w, int h);
// n < 0: drawing goes to the screen again.
void UseScreenBuffer(int n);
void SetFrameRateLimit(double fps);

// --- waiting for the user ---
// Each holds the program until the user has done something and keeps the window
// alive while it waits.
void WaitForKey();
void WaitForMouseButton();
// Edits text in place at (x, y) with the current font; returns on Enter. The
// screen as it was is kept in background slot 3 for the edit and freed after.
void InputLine(RtString& text, int x, int y, int kerning);
void InputLineInt(int* out, int x, int y, int kerning);
void InputLineNumber(double* out, int x, int y, int kerning);
void ChangeScreenMode(int width, int height, int fullscreen);
// The chosen path with '/' separators, or "NO_FILE". filter is
// "description|patterns|description|patterns...", patterns joined by ';'.
RtString FileRequester(int openDialog, const RtString& filter);

// --- the movie ---
// Plays file (found through the video archive) once, or with loop set again and
// again, until a character is typed or a mouse button pressed, fitted to the
// window with its aspect ratio kept. 0 after playback (or a refused start), 3
// when the file cannot be found or opened.
int PlayMovie(const RtString& file, int loop);
void PlayMovieLooped(const RtString& file);
void PlayMovieOnce(const RtString& file);

// --- the program entry and start-up ---
// Show states of the program entry.
constexpr int kShowHidden = 0;
constexpr int kShowNormal = 1;
constexpr int kShowDefault = 10;
// The entry main() calls with the show state of the start-up information
// (kShowDefault when none is given): the program's settings and its main
// routine come through programHooks of the hook index, filled before. Does not
// return: the program ends through the end path (exit code 0 for a normal end).
int RuntimeMain(int argc, char** argv, int showState);
// Builds the runtime (window, network, 3D engine, input, archives, font, sound)
// as RuntimeMain does before the main routine. Always 0; when no window can be opened it
// reports that and ends the program as a failed start.
int RuntimeStartup(int showState, const char* title);
// An error box under the program's window title (standard error when headless).
void ShowErrorBox(const char* text);
