// Conversations with NPCs: a choice list and answer blocks read from a file,
// shown as a modal screen.
#pragma once
#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

// numberText becomes the file name ("C" + numberText + ".txt").
double subConversation(RtString& numberText);

// A conversation file as read: choice i is answered by block i, which has
// answerLines[i] lines; the last choice is the farewell.
struct ConversationText {
  int choiceCount = 0;
  RtArray<RtString> choices;     // choiceCount lines and the empty line that ended them
  RtArray<RtString> answers;     // [choiceCount][longest block]
  RtArray<double> answerLines;   // choiceCount
};
// The choice row under the pointer's y of a list of count rows from top, or -1
// off the list. Rows step by 16 pixels whatever the font's height; with a
// taller font the pointer over the list's last lines selects the last choice.
int ChoiceUnderPointer(double mouseY, double top, int count);
// Reads the file of that name from "Communication" below StartDir. A missing
// file has no choices; a block without its "." line ends at the end of the
// file. Choices and answer lines beyond what the screen holds are read past
// and left out, and every line is cut to the screen's width.
void ReadConversation(const RtString& fileName, ConversationText& text);
