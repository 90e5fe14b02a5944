// Conversations with NPCs: a choice list and answer blocks read from a file,
// shown as a modal screen.
#include "game/conversations.h"

#include "game/globals.h"

double subConversation(RtString& numberText) { return 0; }
