// What the game hands the runtime: its SUB table (ended by a null row).
#pragma once
#include "runtime/values/call_by_name.h"

extern const SubNameEntry GameSubTable[];
