// Run-time libraries over dlopen, dlsym and dlclose.
#include "runtime/platform/dynamic_library.h"

#include <dlfcn.h>

#include <string>

#include "runtime/platform/cp1252_utf8.h"

namespace platform {

// Loads libraries by a name converted to UTF-8 and looks up their symbols; a null handle gives a
// null symbol, so a failed load can go straight into the lookup.
void* LoadDynamicLibrary(const char* name) {
  if (!name || !*name) return nullptr;
  return dlopen(Cp1252ToUtf8(name).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* FindLibrarySymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  return dlsym(library, name);
}

void FreeDynamicLibrary(void* library) {
  if (library) dlclose(library);
}

// The handle is not handed out, so this load is never undone and the symbol stays valid.
void* KeptLibrarySymbol(const char* library, const char* name) {
  return FindLibrarySymbol(LoadDynamicLibrary(library), name);
}

}  // namespace platform
