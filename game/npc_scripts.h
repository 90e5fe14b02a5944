// The NPC scripts called by name each frame and their dispatcher, and the
// pointer test and answers they share with the special-tile scripts.
#pragma once
#include "runtime/values/hook_index.h"
#include "runtime/values/rt_array.h"
#include "runtime/values/rt_string.h"

struct NpcRecord;

// The one countdown every NPC running sub17 shares; 30 at program start.
extern double Sub17Countdown;

double subRunNpcScripts();
double subTemplate();
double sub15();
double sub16();
double sub17();
double sub18();
double sub19();

// --- shared with the special-tile scripts ---

// The action a figure's state asks for; a state that is none of them is kActionNone.
enum ScriptAction { kActionNone = 0, kActionTake = 1, kActionCombine = 2, kActionTalk = 3, kActionUse = 4 };
ScriptAction ActionOf(double state);

// Calls prefix + scriptNo by name for each of the first count figures, with
// current naming the figure whose script runs.
template <typename Figure>
void RunFigureScripts(const char* prefix, RtArray<Figure>& figures, double count, double& current) {
  current = 0;
  for (int i = 0; i <= count - 1; ++i) {
    CallByName(Concat(prefix, figures(i).scriptNo));
    current += 1;
  }
}

// The item selector centred on the pointer against the figure's frame at its
// place: on a hit the figure names itself in HoverText, HoverKind and
// HoverIndex, and a left click while combining asks for action 2 when the
// script takes combining clicks.
void HoverFigure(NpcRecord& figure, int sprite, int frame, const RtString& name, double kind, double index,
                 bool takesCombining);
// The answers a script leaves for the main loop: one line of text, a message file.
void AnswerText(const RtString& text);
void AnswerMessageFile(double fileNo);
// Within reach (distance below limit) the message file, else "too far".
void AnswerNearOrFar(double distance, double limit, double fileNo);
// The item held while combining (its inventory slot is CombineSlot).
double& HeldItem();
// A new item appended to MapItems (ItemCount grows by one) at (x, y).
void DropMapItem(double itemNo, double x, double y);
