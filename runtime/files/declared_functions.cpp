// The declared-function registry over the platform's dynamic loader. Messages
// go to the error log and, while a debugger watches, to the debugger too.
#include "runtime/files/declared_functions.h"

#include <cstdlib>

#include "runtime/files/error_log.h"
#include "runtime/platform/dynamic_library.h"
#include "runtime/values/error_state.h"
#include "runtime/values/string_functions.h"

namespace {

// The registry's own minimum, so the first few hundred declarations never move it.
constexpr size_t kMinimumCapacity = 512;

void ReportDeclareFailure(const RtString& message) {
  DebugOutput(message + "\n");
  AppendErrorLog((message + "\n").c_str());
}

void* FindLoadedModule(const DeclareRegistry& registry, const RtString& lowerName) {
  for (size_t i = 0; i < registry.moduleNames.size(); ++i)
    if (registry.moduleNames[i].Equals(lowerName)) return registry.modules[i];
  return nullptr;
}

}  // namespace

DeclareRegistry& GetDeclareRegistry() {
  // Never destroyed: the exit handler registered here runs after static
  // destructors would have, and must still find the registry.
  static DeclareRegistry* registry = [] {
    DeclareRegistry* made = new DeclareRegistry;
    made->modules.reserve(kMinimumCapacity);
    made->moduleNames.reserve(kMinimumCapacity);
    made->entries.reserve(kMinimumCapacity);
    std::atexit(FreeDeclaredLibrariesAtExit);
    return made;
  }();
  return *registry;
}

void RegisterDeclare(const char* moduleName, const char* entryName, void** functionSlot) {
  if (!functionSlot) return;
  *functionSlot = nullptr;
  GetDeclareRegistry().entries.push_back({moduleName, entryName, functionSlot});
}

void ResolveDeclare(const char* moduleName, const char* entryName, void** functionSlot) {
  if (!moduleName || !entryName || !functionSlot) return;
  DeclareRegistry& registry = GetDeclareRegistry();
  RtString lowerName = ToLower(RtString(moduleName));
  void* module = FindLoadedModule(registry, lowerName);
  if (!module) {
    module = platform::LoadDynamicLibrary(moduleName);
    if (!module) {
      ReportDeclareFailure("DECLARE module not found: " + lowerName);
      return;
    }
    registry.modules.push_back(module);
    registry.moduleNames.push_back(lowerName);
  }
  *functionSlot = platform::FindLibrarySymbol(module, entryName);
  if (!*functionSlot) ReportDeclareFailure(RtString("DECLARE entry not found: ") + entryName);
}

void PreloadDeclaredLibraries() {
  DeclareRegistry& registry = GetDeclareRegistry();
  if (registry.entries.empty()) return;
  AppendErrorLog("Delay load DLLs\n");
  for (size_t i = 0; i < registry.entries.size(); ++i) {
    DeclareEntry entry = registry.entries[i];
    ResolveDeclare(entry.moduleName, entry.entryName, entry.functionSlot);
  }
}

void FreeDeclaredLibrariesAtExit() {
  DeclareRegistry& registry = GetDeclareRegistry();
  registry.entries.clear();
  for (void* module : registry.modules) platform::FreeDynamicLibrary(module);
  registry.modules.clear();
  registry.moduleNames.clear();
}
