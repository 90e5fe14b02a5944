// Functions that a program declares to live in a dynamic library: registered
// before the program runs, bound at start-up by loading each named library once,
// and freed at exit. Failures are logged and leave the function pointer null.
#pragma once
#include <vector>

#include "runtime/values/rt_string.h"

struct DeclareEntry {
  const char* moduleName;  // the program's own static texts; not copied
  const char* entryName;
  void** functionSlot;     // the program's function pointer
};

struct DeclareRegistry {
  std::vector<void*> modules;        // library handles in load order
  std::vector<RtString> moduleNames; // lower-cased name of each handle, same index
  std::vector<DeclareEntry> entries; // in registration order
};

// Built on first use, which also registers FreeDeclaredLibrariesAtExit to run at exit.
DeclareRegistry& GetDeclareRegistry();
// Sets *functionSlot to null and records the declaration for the preload.
void RegisterDeclare(const char* moduleName, const char* entryName, void** functionSlot);
// Finds the library (any letter case of a name loaded before) or loads it, then
// stores the entry's address in *functionSlot. A library that cannot be loaded
// leaves *functionSlot as it was and is tried again by the next declaration.
void ResolveDeclare(const char* moduleName, const char* entryName, void** functionSlot);
// Start-up: resolves every registered entry; logs "Delay load DLLs" first when
// there are any.
void PreloadDeclaredLibraries();
// Exit handler: forgets the entries and frees the libraries in load order;
// pointers filled earlier keep their values.
void FreeDeclaredLibrariesAtExit();
