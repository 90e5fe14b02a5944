// The numeric commands are declared with the other value commands in
// commands.h; this name stays for the code that still includes it.
#pragma once
#include "runtime/values/commands.h"
