// Conversations with NPCs: a choice list and answer blocks read from a file,
// shown as a modal screen.
#pragma once
#include "runtime/values/rt_string.h"

// numberText becomes the file name ("C" + numberText + ".txt").
double subConversation(RtString& numberText);
