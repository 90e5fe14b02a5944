// The map editor that runs inside the game; the choices it keeps between uses
// and its backdrop live with its pickers (editor_pickers.h).
#pragma once
#include "game/editor_pickers.h"
#include "runtime/values/rt_string.h"

double subEditor();
