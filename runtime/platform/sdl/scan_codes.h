// The one table between SDL's scan codes (USB usage positions) and the key
// numbers of scan_codes.h the runtime names keys by, for the platform's SDL code.
#pragma once
#include <SDL.h>

#include <array>
#include <cstdint>

#include "runtime/platform/scan_codes.h"

namespace platform {

// Translates key codes both ways between SDL and the runtime from a single list of pairs, so the
// two directions cannot drift apart. At compile time the list is spread into an array indexed by
// SDL code, which PcScanCode reads in one step. SdlScanCode goes the other way by walking the list
// itself. Everything here is constant, so there is no set-up call and no order of calls to keep.
struct ScanCodePair {
  SDL_Scancode sdl;
  // One byte wide: a constant above 255 in a row would be a narrowing error at compile time, not a
  // silently cut number.
  uint8_t pc;
};
// Row order matters where a runtime key stands twice. SDL_SCANCODE_BACKSLASH (49) and
// SDL_SCANCODE_NONUSHASH (50) both give kBackslash, and the way back yields 49 because its row
// comes first. An SDL key should have one row only, as a later row would overwrite the earlier one
// in the array. A key without a row, such as F13, translates to 0.
constexpr ScanCodePair kScanCodes[] = {
    {SDL_SCANCODE_ESCAPE, scan::kEscape}, {SDL_SCANCODE_1, scan::k1}, {SDL_SCANCODE_2, scan::k2}, {SDL_SCANCODE_3, scan::k3},
    {SDL_SCANCODE_4, scan::k4}, {SDL_SCANCODE_5, scan::k5}, {SDL_SCANCODE_6, scan::k6}, {SDL_SCANCODE_7, scan::k7},
    {SDL_SCANCODE_8, scan::k8}, {SDL_SCANCODE_9, scan::k9}, {SDL_SCANCODE_0, scan::k0}, {SDL_SCANCODE_MINUS, scan::kMinus},
    {SDL_SCANCODE_EQUALS, scan::kEquals}, {SDL_SCANCODE_BACKSPACE, scan::kBackspace}, {SDL_SCANCODE_TAB, scan::kTab},
    {SDL_SCANCODE_Q, scan::kQ}, {SDL_SCANCODE_W, scan::kW}, {SDL_SCANCODE_E, scan::kE}, {SDL_SCANCODE_R, scan::kR},
    {SDL_SCANCODE_T, scan::kT}, {SDL_SCANCODE_Y, scan::kY}, {SDL_SCANCODE_U, scan::kU}, {SDL_SCANCODE_I, scan::kI},
    {SDL_SCANCODE_O, scan::kO}, {SDL_SCANCODE_P, scan::kP}, {SDL_SCANCODE_LEFTBRACKET, scan::kLeftBracket},
    {SDL_SCANCODE_RIGHTBRACKET, scan::kRightBracket}, {SDL_SCANCODE_RETURN, scan::kReturn}, {SDL_SCANCODE_LCTRL, scan::kLeftCtrl},
    {SDL_SCANCODE_A, scan::kA}, {SDL_SCANCODE_S, scan::kS}, {SDL_SCANCODE_D, scan::kD}, {SDL_SCANCODE_F, scan::kF},
    {SDL_SCANCODE_G, scan::kG}, {SDL_SCANCODE_H, scan::kH}, {SDL_SCANCODE_J, scan::kJ}, {SDL_SCANCODE_K, scan::kK},
    {SDL_SCANCODE_L, scan::kL}, {SDL_SCANCODE_SEMICOLON, scan::kSemicolon}, {SDL_SCANCODE_APOSTROPHE, scan::kApostrophe},
    {SDL_SCANCODE_GRAVE, scan::kGrave}, {SDL_SCANCODE_LSHIFT, scan::kLeftShift}, {SDL_SCANCODE_BACKSLASH, scan::kBackslash},
    {SDL_SCANCODE_NONUSHASH, scan::kBackslash}, {SDL_SCANCODE_Z, scan::kZ}, {SDL_SCANCODE_X, scan::kX}, {SDL_SCANCODE_C, scan::kC},
    {SDL_SCANCODE_V, scan::kV}, {SDL_SCANCODE_B, scan::kB}, {SDL_SCANCODE_N, scan::kN}, {SDL_SCANCODE_M, scan::kM},
    {SDL_SCANCODE_COMMA, scan::kComma}, {SDL_SCANCODE_PERIOD, scan::kPeriod}, {SDL_SCANCODE_SLASH, scan::kSlash},
    {SDL_SCANCODE_RSHIFT, scan::kRightShift}, {SDL_SCANCODE_KP_MULTIPLY, scan::kPadMultiply}, {SDL_SCANCODE_LALT, scan::kLeftAlt},
    {SDL_SCANCODE_SPACE, scan::kSpace}, {SDL_SCANCODE_CAPSLOCK, scan::kCapsLock}, {SDL_SCANCODE_F1, scan::kF1},
    {SDL_SCANCODE_F2, scan::kF2}, {SDL_SCANCODE_F3, scan::kF3}, {SDL_SCANCODE_F4, scan::kF4}, {SDL_SCANCODE_F5, scan::kF5},
    {SDL_SCANCODE_F6, scan::kF6}, {SDL_SCANCODE_F7, scan::kF7}, {SDL_SCANCODE_F8, scan::kF8}, {SDL_SCANCODE_F9, scan::kF9},
    {SDL_SCANCODE_F10, scan::kF10}, {SDL_SCANCODE_NUMLOCKCLEAR, scan::kNumLock}, {SDL_SCANCODE_SCROLLLOCK, scan::kScrollLock},
    {SDL_SCANCODE_KP_7, scan::kPad7}, {SDL_SCANCODE_KP_8, scan::kPad8}, {SDL_SCANCODE_KP_9, scan::kPad9},
    {SDL_SCANCODE_KP_MINUS, scan::kPadMinus}, {SDL_SCANCODE_KP_4, scan::kPad4}, {SDL_SCANCODE_KP_5, scan::kPad5},
    {SDL_SCANCODE_KP_6, scan::kPad6}, {SDL_SCANCODE_KP_PLUS, scan::kPadPlus}, {SDL_SCANCODE_KP_1, scan::kPad1},
    {SDL_SCANCODE_KP_2, scan::kPad2}, {SDL_SCANCODE_KP_3, scan::kPad3}, {SDL_SCANCODE_KP_0, scan::kPad0},
    {SDL_SCANCODE_KP_PERIOD, scan::kPadPeriod}, {SDL_SCANCODE_NONUSBACKSLASH, scan::kOem102}, {SDL_SCANCODE_F11, scan::kF11},
    {SDL_SCANCODE_F12, scan::kF12}, {SDL_SCANCODE_KP_ENTER, scan::kPadEnter}, {SDL_SCANCODE_RCTRL, scan::kRightCtrl},
    {SDL_SCANCODE_KP_DIVIDE, scan::kPadDivide}, {SDL_SCANCODE_PRINTSCREEN, scan::kPrintScreen}, {SDL_SCANCODE_RALT, scan::kRightAlt},
    {SDL_SCANCODE_PAUSE, scan::kPause}, {SDL_SCANCODE_HOME, scan::kHome}, {SDL_SCANCODE_UP, scan::kUp},
    {SDL_SCANCODE_PAGEUP, scan::kPageUp}, {SDL_SCANCODE_LEFT, scan::kLeft}, {SDL_SCANCODE_RIGHT, scan::kRight},
    {SDL_SCANCODE_END, scan::kEnd}, {SDL_SCANCODE_DOWN, scan::kDown}, {SDL_SCANCODE_PAGEDOWN, scan::kPageDown},
    {SDL_SCANCODE_INSERT, scan::kInsert}, {SDL_SCANCODE_DELETE, scan::kDelete}, {SDL_SCANCODE_LGUI, scan::kLeftWindows},
    {SDL_SCANCODE_RGUI, scan::kRightWindows}, {SDL_SCANCODE_APPLICATION, scan::kApplication},
};

// Indexed by SDL scan code: the PC scan code, 0 for keys the runtime has none for.
constexpr std::array<uint8_t, SDL_NUM_SCANCODES> kPcScanCodeOfSdl = [] {
  // The braces zero every slot, which is what makes 0 the answer for unlisted keys.
  std::array<uint8_t, SDL_NUM_SCANCODES> table{};
  // Evaluated by the compiler, so a row whose SDL code lies outside the array stops the build.
  for (const ScanCodePair& pair : kScanCodes) table[pair.sdl] = pair.pc;
  return table;
}();

// The range is tested before the array is read: a negative code or one from SDL_NUM_SCANCODES up
// gives 0, the same answer as an unlisted key.
inline int PcScanCode(SDL_Scancode code) {
  return code >= 0 && code < SDL_NUM_SCANCODES ? kPcScanCodeOfSdl[code] : 0;
}

// The first SDL key of a PC scan code; SDL_SCANCODE_UNKNOWN for none.
inline SDL_Scancode SdlScanCode(int pc) {
  // The byte is compared as an int, so a pc of 300 or -1 matches no row instead of wrapping round
  // to another key.
  for (const ScanCodePair& pair : kScanCodes)
    if (pair.pc == pc) return pair.sdl;
  return SDL_SCANCODE_UNKNOWN;
}

}  // namespace platform
