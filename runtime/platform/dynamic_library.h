// Libraries loaded by name at run time and the addresses of their exports.
#pragma once

namespace platform {

// The library under name (searched the system's way); null when it cannot be loaded.
void* LoadDynamicLibrary(const char* name);
// Address of the export named exactly name; null when it is missing.
void* FindLibrarySymbol(void* library, const char* name);
void FreeDynamicLibrary(void* library);
// The export name of the system library under library, which stays loaded for
// the rest of the process: a handler set through it stays when another user of
// the library unloads it. Null when either is missing.
void* KeptLibrarySymbol(const char* library, const char* name);

}  // namespace platform
