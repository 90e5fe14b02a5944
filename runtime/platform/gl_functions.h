// Whether the system's GL library carries a function of a given name. Asking the
// context for an address is no answer: some drivers hand out a stub for any name.
#pragma once

namespace platform {

// Exact, case-sensitive name, as GL function names are.
bool GlFunctionExported(const char* name);

}  // namespace platform
