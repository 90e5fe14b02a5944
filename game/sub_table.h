// The game's SUBs that the runtime calls by name (conversation and spot
// scripts, start-up callbacks), gathered above every file that defines one.
#pragma once
#include "runtime/values/hook_index.h"

// Ended by a row of nulls.
extern const SubNameEntry SubTable[];
