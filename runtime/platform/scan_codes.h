// The key numbers the runtime names keys by: PC keyboard scan codes, extended
// keys with 0x80 added (right Ctrl 0x9D, the arrows 0xC8..0xD0). Every layer
// tests keys by these names; the platform maps its own key codes onto them.
#pragma once
#include <cstdint>

namespace scan {

constexpr uint8_t kEscape = 0x01;
constexpr uint8_t k1 = 0x02, k2 = 0x03, k3 = 0x04, k4 = 0x05, k5 = 0x06;
constexpr uint8_t k6 = 0x07, k7 = 0x08, k8 = 0x09, k9 = 0x0A, k0 = 0x0B;
constexpr uint8_t kMinus = 0x0C;
constexpr uint8_t kEquals = 0x0D;
constexpr uint8_t kBackspace = 0x0E;
constexpr uint8_t kTab = 0x0F;
constexpr uint8_t kQ = 0x10, kW = 0x11, kE = 0x12, kR = 0x13, kT = 0x14;
constexpr uint8_t kY = 0x15, kU = 0x16, kI = 0x17, kO = 0x18, kP = 0x19;
constexpr uint8_t kLeftBracket = 0x1A;
constexpr uint8_t kRightBracket = 0x1B;
constexpr uint8_t kReturn = 0x1C;
constexpr uint8_t kLeftCtrl = 0x1D;
constexpr uint8_t kA = 0x1E, kS = 0x1F, kD = 0x20, kF = 0x21, kG = 0x22;
constexpr uint8_t kH = 0x23, kJ = 0x24, kK = 0x25, kL = 0x26;
constexpr uint8_t kSemicolon = 0x27;
constexpr uint8_t kApostrophe = 0x28;
constexpr uint8_t kGrave = 0x29;
constexpr uint8_t kLeftShift = 0x2A;
constexpr uint8_t kBackslash = 0x2B;
constexpr uint8_t kZ = 0x2C, kX = 0x2D, kC = 0x2E, kV = 0x2F, kB = 0x30;
constexpr uint8_t kN = 0x31, kM = 0x32;
constexpr uint8_t kComma = 0x33;
constexpr uint8_t kPeriod = 0x34;
constexpr uint8_t kSlash = 0x35;
constexpr uint8_t kRightShift = 0x36;
constexpr uint8_t kPadMultiply = 0x37;
constexpr uint8_t kLeftAlt = 0x38;
constexpr uint8_t kSpace = 0x39;
constexpr uint8_t kCapsLock = 0x3A;
constexpr uint8_t kF1 = 0x3B, kF2 = 0x3C, kF3 = 0x3D, kF4 = 0x3E, kF5 = 0x3F;
constexpr uint8_t kF6 = 0x40, kF7 = 0x41, kF8 = 0x42, kF9 = 0x43, kF10 = 0x44;
constexpr uint8_t kNumLock = 0x45;
constexpr uint8_t kScrollLock = 0x46;
constexpr uint8_t kPad7 = 0x47, kPad8 = 0x48, kPad9 = 0x49;
constexpr uint8_t kPadMinus = 0x4A;
constexpr uint8_t kPad4 = 0x4B, kPad5 = 0x4C, kPad6 = 0x4D;
constexpr uint8_t kPadPlus = 0x4E;
constexpr uint8_t kPad1 = 0x4F, kPad2 = 0x50, kPad3 = 0x51, kPad0 = 0x52;
constexpr uint8_t kPadPeriod = 0x53;
constexpr uint8_t kOem102 = 0x56;  // the extra key beside left Shift
constexpr uint8_t kF11 = 0x57, kF12 = 0x58;
// ESC as some keyboards report it (the extended flag set); the quit keys test both.
constexpr uint8_t kEscapeAlias = 0x81;
constexpr uint8_t kPadEnter = 0x9C;
constexpr uint8_t kRightCtrl = 0x9D;
constexpr uint8_t kPadDivide = 0xB5;
constexpr uint8_t kPrintScreen = 0xB7;
constexpr uint8_t kRightAlt = 0xB8;
constexpr uint8_t kPause = 0xC5;
constexpr uint8_t kHome = 0xC7;
constexpr uint8_t kUp = 0xC8;
constexpr uint8_t kPageUp = 0xC9;
constexpr uint8_t kLeft = 0xCB;
constexpr uint8_t kRight = 0xCD;
constexpr uint8_t kEnd = 0xCF;
constexpr uint8_t kDown = 0xD0;
constexpr uint8_t kPageDown = 0xD1;
constexpr uint8_t kInsert = 0xD2;
constexpr uint8_t kDelete = 0xD3;
constexpr uint8_t kLeftWindows = 0xDB;
constexpr uint8_t kRightWindows = 0xDC;
constexpr uint8_t kApplication = 0xDD;

}  // namespace scan
