// Conversations with NPCs: the choices over the darkened game screen, the
// answer to the one clicked, back to the choices on the right button; the
// answer to the last choice ends the conversation.
#include "game/conversations.h"

#include <algorithm>

#include "game/game_files.h"
#include "game/globals.h"
#include "game/message_box.h"
#include "game/shared_subs.h"
#include "runtime/files/commands.h"
#include "runtime/screen/commands.h"
#include "runtime/values/commands.h"

namespace {

constexpr int kScreenSlot = 0;
constexpr double kCentreX = 320;
constexpr double kCentreY = 240;
constexpr double kClickRow = 16;  // click rows are 16 pixels whatever the font

// Keeps up to most choices, while inFile counts every choice line, because each one has an answer
// block to be read later.
void ReadChoices(ConversationText& text, int most, int* inFile) {
  RtString line;
  *inFile = 0;
  text.choiceCount = 0;
  for (;;) {
    ReadGameLine(kGameChannel, line);  // the end of the file reads as the empty line
    if (line.IsEmpty()) break;
    *inFile += 1;
    // Surplus choices are still read up to the empty line; stopping early would leave the answer
    // blocks starting among them.
    if (text.choiceCount == most) continue;
    FitLineToWidth(line, kCentreX);
    text.choiceCount += 1;
    text.choices.Redim(text.choiceCount);
    text.choices(text.choiceCount - 1) = line;
  }
  text.choices.Redim(text.choiceCount + 1);
  text.choices(text.choiceCount) = "";
}

// Block i of the file; kept when i < choiceCount, up to most lines.
void ReadAnswerBlock(ConversationText& text, int i, int most, int* longest) {
  RtString line;
  int k = 0;
  while (ReadGameLine(kGameChannel, line) && line != ".") {
    // Surplus lines are consumed without being stored, so the next call starts at its own block.
    if (i >= text.choiceCount || k == most) continue;
    k += 1;
    // The second dimension grows only when a block outruns all earlier ones: blocks of 2, 5 and 3
    // lines widen it to 5, and the third changes nothing. This relies on Redim keeping the stored
    // lines.
    if (k > *longest) {
      *longest = k;
      text.answers.Redim(text.choiceCount, k);
    }
    FitLineToWidth(line, kCentreX);
    text.answers(i, k - 1) = line;
  }
  if (i < text.choiceCount) text.answerLines(i) = k;
}

void PrintCentred(const RtString& line, double y) { subPrintAligned(line, kCentreX, y, 1, 0); }

void ShowAnswer(const ConversationText& text, int selected) {
  const int lines = TruncToInt(text.answerLines(selected));
  for (int j = 0; j < lines; ++j)
    PrintCentred(text.answers(selected, j), (kCentreY - lines * FontHeight * 0.5) + FontHeight * j);
}

}  // namespace

// The count check also keeps the clamp's upper bound from falling below 0.
int ChoiceUnderPointer(double mouseY, double top, int count) {
  if (count < 1 || mouseY < top || mouseY > top + count * FontHeight) return -1;
  // With top 200, three rows and a font height of 20, y 259 gives 58 / 16, row 3, which is clamped
  // to 2.
  return std::clamp(TruncToInt((mouseY - top - 1) * (1 / kClickRow)), 0, count - 1);
}

void ReadConversation(const RtString& fileName, ConversationText& text) {
  SetCurrentDir(StartDir + "Communication");
  OpenChannel(kGameChannel, fileName, 1);  // a missing file reads as empty
  const int most = LinesThatFit(kCentreY, FontHeight);
  int inFile = 0;
  ReadChoices(text, most, &inFile);
  text.answerLines.Dim(text.choiceCount);
  text.answers.Dim(text.choiceCount, 0);
  int longest = 0;
  // Runs over the choices in the file, not only the kept ones; ReadAnswerBlock drops the rest.
  for (int i = 0; i < inFile; ++i) ReadAnswerBlock(text, i, most, &longest);
  CloseChannel(kGameChannel);
  SetCurrentDir(StartDir);
}

double subConversation(RtString& numberText) {
  numberText = "C" + numberText + ".txt";
  ConversationText text;
  ReadConversation(numberText, text);
  const int n = text.choiceCount;
  if (n > 0) {
    // Grabbed before the black fill, so the slot holds the game picture for the dimmed backdrop
    // and for the final redraw.
    GrabSprite(kScreenSlot, 0, 0, 640, 480);
    DrawRect(0, 0, 640, 480, 0);
    const double top = kCentreY - n * FontHeight * 0.5;
    int selected = 0;
    bool answering = false;
    bool running = true;
    while (running) {
      subReadMouse();
      SetAlphaMode(0.5);
      DrawSprite(kScreenSlot, 0, 0);
      SetAlphaMode(0);
      if (answering) {
        ShowAnswer(text, selected);
        if (MouseButton2 != 0) {
          answering = false;
          // With three choices, leaving answer 2 ends the loop, while leaving 0 or 1 returns to
          // the list. The list is drawn in this same frame either way, since answering is now
          // false.
          running = selected != n - 1;
        }
      }
      if (!answering) {
        const int row = ChoiceUnderPointer(MouseY, top, n);
        if (row != -1) {
          selected = row;
          SetAlphaMode(0.5);
          DrawRect(0, TruncToInt(top + FontHeight * selected), 640, TruncToInt(FontHeight), 0xff);
          SetAlphaMode(0);
          // The list is still drawn this frame; the answer appears in the next one.
          if (MouseButton1 != 0) answering = true;
        }
        for (int j = 0; j < n; ++j) PrintCentred(text.choices(j), top + j * FontHeight);
      }
      DrawSprite(kSpritePointer, TruncToInt(MouseX) - 15, TruncToInt(MouseY) - 15);
      ShowScreen();
    }
    DrawSprite(kScreenSlot, 0, 0);
    LoadSprite("", kScreenSlot);
  }
  // Also reached when the file gave no choices, so both globals are reset in either case.
  HoverText = "";
  ConversationNo = 0;
  return 0;
}
