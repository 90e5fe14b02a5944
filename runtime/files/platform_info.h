// The platform-information query by key (system, GL entry points, machine id,
// local and universal time, battery, build texts, interface language, folders,
// temporary folder) and the environment commands. Every source of an answer
// sits in a replaceable table, so each key can be pinned by a test.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/files/commands.h"
#include "runtime/values/hook_index.h"
#include "runtime/values/rt_string.h"

// Seam: the platform's answers, replaced by tests. What the screen and the game
// answer comes through platformInfoHooks of the hook index.
struct PlatformInfoSources {
  bool (*machineSerial)(uint32_t* serial);  // false: the fixed serial stands
  int (*batteryPercent)();                  // 0..100, 255 = no reading
  uint16_t (*uiLanguageId)();               // Windows language identifier, 0 = none
  bool (*documentsFolder)(std::string* path);
  bool (*appDataFolder)(std::string* path);
  int64_t (*wallClockSeconds)();            // seconds since 1970, as time() gives them

  PlatformInfoSources();  // the platform's own sources, no screen, no game
};
extern PlatformInfoSources platformInfoSources;

// The two-letter interface-language code of a Windows language identifier;
// identifiers without an entry give "us".
const char* LanguageCodeOfId(uint16_t id);
