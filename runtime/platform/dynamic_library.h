// Libraries loaded by name at run time and the addresses of their exports.
#pragma once

namespace platform {

// The library under name (searched the system's way); null when it cannot be loaded.
void* LoadDynamicLibrary(const char* name);
// Address of the export named exactly name; null when it is missing.
void* FindLibrarySymbol(void* library, const char* name);
void FreeDynamicLibrary(void* library);

}  // namespace platform
