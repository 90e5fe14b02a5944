// The state of the inline data lists; their types and commands are declared in
// commands.h.
#pragma once
#include <cstdint>

#include "runtime/values/commands.h"

// Null until the first RestoreData.
extern DataCursor* currentDataList;

