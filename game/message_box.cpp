// The message box (one line or a numbered message file) and the yes/no box,
// both modal over a copy of the screen. Lines that do not fit the screen are
// cut or left out, so nothing is drawn beyond it.
#include "game/message_box.h"

#include <algorithm>

#include "game/game_files.h"
#include "game/globals.h"
#include "game/shared_subs.h"
#include "runtime/files/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kScreenWidth = 640;
constexpr int kScreenHeight = 480;
constexpr int kYesNoSlot = 0;
constexpr double kMessageCentreX = 319;
constexpr double kMessageCentreY = 223;
constexpr double kMessageLineStep = 16;
constexpr int kCloseCooldown = 15;

void DrawPointer() { DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15); }

// MessageLines from the file "<fileNo>.txt" in "Messages": every line, at least
// one (a missing or empty file gives one empty line), as many as the screen holds.
int ReadMessageFile(double fileNo) {
  SetCurrentDir(StartDir + "Messages");
  OpenChannel(kGameChannel, RtString(fileNo) + ".txt", 1);
  const int most = LinesThatFit(kMessageCentreY, kMessageLineStep);
  int n = 0;
  RtString line;
  do {
    ReadGameLine(kGameChannel, line);
    if (n == most) continue;  // read on to the end, keep what fits
    n += 1;
    MessageLines.Redim(n);
    MessageLines(n - 1) = line;
  } while (ChannelAtEnd(kGameChannel) == 0);
  CloseChannel(kGameChannel);
  return n;
}

bool PointerOver(int sprite, int frame, double x, double y) {
  return FrameCollision(kSpritePointer, 0, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15, sprite, frame,
                        TruncToInt(x), TruncToInt(y)) != 0;
}

// Drawn once more added at full strength while the pointer is over it.
bool HighlightedYesNoIcon(int frame, double x, double y) {
  if (!PointerOver(kSpriteYesNo, frame, x, y)) return false;
  SetAlphaMode(1);
  DrawSpriteFrame(kSpriteYesNo, frame, TruncToInt(x), TruncToInt(y));
  SetAlphaMode(0);
  return true;
}

}  // namespace

int LinesThatFit(double centreY, double lineStep) {
  int n = static_cast<int>(kScreenHeight / std::max(lineStep, 1.0)) + 1;
  for (; n > 1; --n) {
    double top = centreY - n * FontHeight * 0.5;
    if (top >= 0 && top + lineStep * (n - 1) + FontHeight <= kScreenHeight) break;
  }
  return n;
}

void FitLineToWidth(RtString& line, double centreX) {
  double charWidth = 0, charHeight = 0;
  GetFontSize(&charWidth, &charHeight);
  if (charWidth <= 0) return;
  double room = 2 * std::min(centreX, kScreenWidth - centreX);
  int most = std::max(0, TruncToInt(room / charWidth));
  if (static_cast<int>(line.length) > most) line.Truncate(most);
}

double subShowMessage(double mode, const RtString& text, double fileNo) {
  int n = 1;
  if (mode != 1) {
    MessageLines.Dim(1);
    MessageLines(0) = text;
  } else {
    n = ReadMessageFile(fileNo);
  }
  for (int i = 0; i < n; ++i) FitLineToWidth(MessageLines(i), kMessageCentreX);
  double charWidth = 0, charHeight = 0;
  GetFontSize(&charWidth, &charHeight);
  double top = kMessageCentreY - n * FontHeight * 0.5;

  const int slot = FindFreeSprite();
  GrabSprite(slot, 0, 0, kScreenWidth, kScreenHeight);
  DrawRect(0, 0, kScreenWidth, kScreenHeight, 0);
  int cooldown = kCloseCooldown;
  for (;;) {
    subReadMouse();
    cooldown = std::max(cooldown - 1, 0);
    SetAlphaMode(-0.5);
    DrawSprite(slot, 0, 0);
    SetAlphaMode(0);
    for (int i = 0; i < n; ++i) {
      const RtString& line = MessageLines(i);
      PrintText(line, kMessageCentreX - line.length * charWidth * 0.5, top + kMessageLineStep * i, 0);
    }
    DrawPointer();
    if (MouseButton2 != 0 && cooldown == 0) break;
    ShowScreen();
  }
  DrawSprite(slot, 0, 0);
  LoadSprite("", slot);
  MessageLines.Dim(0);
  HoverText = "";
  SetCurrentDir(StartDir);
  return 0;
}

double subAskYesNo(const RtString& question, double x, double y) {
  GrabSprite(kYesNoSlot, 0, 0, kScreenWidth, kScreenHeight);
  double answer = -1;
  while (answer == -1) {
    subReadMouse();
    DrawSprite(kYesNoSlot, 0, 0);
    DrawSpriteFrame(kSpriteYesNo, 0, TruncToInt(x), TruncToInt(y));
    subPrintAligned(question, x + 14, y + 40, 1, 0);
    DrawSpriteFrame(kSpriteYesNo, 1, TruncToInt(x), TruncToInt(y + 60));
    // no is tested last, so it wins when the pointer covers both
    if (HighlightedYesNoIcon(0, x, y) && MouseButton1 != 0) answer = 1;
    if (HighlightedYesNoIcon(1, x, y + 60) && MouseButton1 != 0) answer = 0;
    DrawPointer();
    ShowScreen();
  }
  DrawSprite(kYesNoSlot, 0, 0);
  LoadSprite("", kYesNoSlot);
  MagicCooldown = 7;
  return answer;
}
