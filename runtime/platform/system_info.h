// Questions about the machine and the user: a stable machine number, the
// battery level, the interface language as a Windows language identifier, and
// the user's documents and application-data folders. Texts are Windows-1252.
#pragma once
#include <cstdint>
#include <string>

namespace platform {

// A 32-bit number that stays the same on this machine: the root file system's
// id, else a hash of /etc/machine-id. False when neither can be read.
bool MachineSerial(uint32_t* serial);

constexpr int kNoBatteryReading = 255;
// Charge of the batteries under /sys/class/power_supply in percent (their mean
// when there are several), or kNoBatteryReading.
int BatteryPercent();
int BatteryPercentIn(const std::string& powerSupplyDir);

// The Windows language identifier of the user's message language (LC_ALL, then
// LC_MESSAGES, then LANG); 0 when it is unset, "C"/"POSIX" or unknown.
uint16_t UiLanguageId();
// The same for one locale name such as "de_DE.UTF-8" or "sr_RS@latin".
uint16_t LanguageIdOfLocale(const std::string& locale);

// The folders without a trailing '/'; false when HOME is not set.
bool DocumentsFolder(std::string* path);  // XDG documents folder, else ~/Documents
bool AppDataFolder(std::string* path);    // $XDG_DATA_HOME, else ~/.local/share

}  // namespace platform
