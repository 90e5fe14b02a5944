// Machine, battery, language and folder queries over statvfs, sysfs, the
// locale variables and the XDG base and user directories.
#include "runtime/platform/system_info.h"

#include <dirent.h>
#include <sys/statvfs.h>

#include <cctype>
#include <cstdlib>
#include <fstream>

#include "runtime/platform/cp1252_utf8.h"

namespace platform {
namespace {

// --- files ---

bool ReadFirstLine(const std::string& path, std::string* line) {
  std::ifstream in(path);
  if (!in) return false;
  std::getline(in, *line);
  while (!line->empty() && std::isspace(static_cast<unsigned char>(line->back()))) line->pop_back();
  // Success means the file could be opened. An empty file also gives true with an empty line, so
  // callers for whom that is no answer test the text as well.
  return true;
}

// An unset variable and one set to nothing both come back as an empty string, so callers need a
// single empty() test for the two cases.
std::string EnvText(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::string(value) : std::string();
}

// A lone "/" is kept, since stripping it would turn the root into an empty path: "/home/a//"
// becomes "/home/a", while "/" stays as it is.
void DropTrailingSlashes(std::string* path) {
  while (path->size() > 1 && path->back() == '/') path->pop_back();
}

// --- languages ---

struct LocaleLanguage {
  const char* name;  // language, or language_TERRITORY where the identifier differs
  uint16_t id;
};

// Territories are listed only where the language's identifiers answer differently
// (English and Chinese); every other language is found by its own code.
const LocaleLanguage kLocaleLanguages[] = {
    {"en_GB", 0x0809}, {"en_AU", 0x0C09}, {"en_CA", 0x1009}, {"en_NZ", 0x1409}, {"en_IE", 0x1809},
    {"en_ZA", 0x1C09}, {"en_JM", 0x2009}, {"en_BZ", 0x2809}, {"en_TT", 0x2C09}, {"en_ZW", 0x3009},
    {"en_PH", 0x3409}, {"zh_TW", 0x0404}, {"zh_HK", 0x0C04}, {"zh_SG", 0x1004}, {"zh_MO", 0x1404},
    {"af", 0x0436},    {"ar", 0x0401},    {"as", 0x044D},    {"az", 0x042C},    {"be", 0x0423},
    {"bn", 0x0445},    {"bg", 0x0402},    {"ca", 0x0403},    {"zh", 0x0804},    {"cs", 0x0405},
    {"da", 0x0406},    {"de", 0x0407},    {"dv", 0x0465},    {"el", 0x0408},    {"en", 0x0409},
    {"es", 0x0C0A},    {"et", 0x0425},    {"eu", 0x042D},    {"fa", 0x0429},    {"fi", 0x040B},
    {"fo", 0x0438},    {"fr", 0x040C},    {"gl", 0x0456},    {"gu", 0x0447},    {"he", 0x040D},
    {"iw", 0x040D},    {"hi", 0x0439},    {"hr", 0x041A},    {"hu", 0x040E},    {"hy", 0x042B},
    {"id", 0x0421},    {"is", 0x040F},    {"it", 0x0410},    {"ja", 0x0411},    {"ka", 0x0437},
    {"kk", 0x043F},    {"kn", 0x044B},    {"kok", 0x0457},   {"ko", 0x0412},    {"ky", 0x0440},
    {"lt", 0x0427},    {"lv", 0x0426},    {"mk", 0x042F},    {"ml", 0x044C},    {"mn", 0x0450},
    {"mr", 0x044E},    {"ms", 0x043E},    {"nb", 0x0414},    {"nl", 0x0413},    {"nn", 0x0814},
    {"no", 0x0414},    {"or", 0x0448},    {"pa", 0x0446},    {"pl", 0x0415},    {"pt", 0x0416},
    {"ro", 0x0418},    {"ru", 0x0419},    {"sa", 0x044F},    {"sk", 0x041B},    {"sl", 0x0424},
    {"sq", 0x041C},    {"sr", 0x0C1A},    {"sv", 0x041D},    {"sw", 0x0441},    {"syr", 0x045A},
    {"ta", 0x0449},    {"te", 0x044A},    {"th", 0x041E},    {"tr", 0x041F},    {"tt", 0x0444},
    {"uk", 0x0422},    {"ur", 0x0420},    {"uz", 0x0443},    {"vi", 0x042A},
};

// The comparison is exact, case included, and the first matching row wins. 0 means that no row
// matched, which lets callers chain a second attempt.
uint16_t LookUpLanguage(const std::string& name) {
  for (const LocaleLanguage& row : kLocaleLanguages)
    if (name == row.name) return row.id;
  return 0;
}

// --- folders ---

bool HomeFolder(std::string* home) {
  *home = EnvText("HOME");
  DropTrailingSlashes(home);
  return !home->empty();
}

// XDG_DOCUMENTS_DIR from user-dirs.dirs: a quoted absolute path or "$HOME/...".
bool UserDirsDocuments(const std::string& home, std::string* path) {
  std::string config = EnvText("XDG_CONFIG_HOME");
  // A relative value is treated like an unset one, and the folder under home is used instead.
  if (config.empty() || config[0] != '/') config = home + "/.config";
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    // The key must stand at the very start of the line, so a line commented out with # is passed
    // over.
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // Five characters are replaced: with home "/home/a", "$HOME/Docs" becomes "/home/a/Docs".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // The first line with the key decides. If its value is not absolute, the search ends here and
    // the caller falls back to its default folder.
    if (value.empty() || value[0] != '/') return false;
    DropTrailingSlashes(&value);
    *path = value;
    return true;
  }
  return false;
}

}  // namespace

bool MachineSerial(uint32_t* serial) {
  struct statvfs info;
  if (statvfs("/", &info) == 0) {
    uint32_t id = static_cast<uint32_t>(info.f_fsid & 0xFFFFFFFFu);
    // Zero counts as no identifier and leads on to the machine-id file.
    if (id != 0) {
      *serial = id;
      return true;
    }
  }
  std::string machineId;
  if (!ReadFirstLine("/etc/machine-id", &machineId) || machineId.empty()) return false;
  uint32_t hash = 2166136261u;  // FNV-1a
  // The trailing line break is already stripped, so only the visible text enters the hash. The
  // unsigned multiplication wraps modulo 2^32, which FNV-1a relies on.
  for (char c : machineId) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  *serial = hash;
  return true;
}

// Averages the charge over the entries that call themselves batteries; entries that cannot be read
// or parsed are left out of both sum and count.
int BatteryPercentIn(const std::string& powerSupplyDir) {
  DIR* dir = opendir(powerSupplyDir.c_str());
  if (!dir) return kNoBatteryReading;
  long sum = 0;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    std::string base = powerSupplyDir + "/" + entry->d_name;
    std::string type, capacity;
    if (!ReadFirstLine(base + "/type", &type) || type != "Battery") continue;
    if (!ReadFirstLine(base + "/capacity", &capacity) || capacity.empty()) continue;
    char* end = nullptr;
    long percent = std::strtol(capacity.c_str(), &end, 10);
    // Trailing whitespace is gone by now, so any character left after the digits means the text is
    // not a plain number.
    if (*end != '\0' || percent < 0 || percent > 1000) continue;
    sum += percent;
    ++count;
  }
  closedir(dir);
  // The division drops the fraction: 80 and 41 give 60. Testing count first also avoids dividing
  // by zero when no battery was found.
  return count ? static_cast<int>(sum / count) : kNoBatteryReading;
}

int BatteryPercent() { return BatteryPercentIn("/sys/class/power_supply"); }

// Tries the name with its territory, then the bare language. "de_AT.UTF-8" is cut to "de_AT",
// which has no row, and "de" then gives 0x0407; "en_GB.UTF-8" matches at once with 0x0809.
uint16_t LanguageIdOfLocale(const std::string& locale) {
  // language[_TERRITORY][.codeset][@modifier]
  std::string name = locale.substr(0, locale.find_first_of(".@"));
  std::string modifier;
  size_t at = locale.find('@');
  if (at != std::string::npos) modifier = locale.substr(at + 1);
  if (name.empty() || name == "C" || name == "POSIX") return 0;
  std::string language = name.substr(0, name.find('_'));
  for (char& c : language) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // This has to precede the table, whose "sr" row would answer 0x0C1A whatever the modifier.
  if (language == "sr" && modifier == "latin") return 0x081A;
  if (uint16_t id = LookUpLanguage(name)) return id;
  return LookUpLanguage(language);
}

// The first variable that is not empty decides, even when its locale yields 0: with LC_ALL=C, LANG
// is not consulted.
uint16_t UiLanguageId() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    std::string value = EnvText(variable);
    if (!value.empty()) return LanguageIdOfLocale(value);
  }
  return 0;
}

bool DocumentsFolder(std::string* path) {
  std::string home;
  // HOME is required even if the user directories file names an absolute path.
  if (!HomeFolder(&home)) return false;
  std::string folder;
  if (!UserDirsDocuments(home, &folder)) folder = home + "/Documents";
  *path = Utf8ToCp1252(folder);
  return true;
}

bool AppDataFolder(std::string* path) {
  std::string folder = EnvText("XDG_DATA_HOME");
  DropTrailingSlashes(&folder);
  if (folder.empty() || folder[0] != '/') {
    std::string home;
    // HOME matters only on this branch; an absolute XDG_DATA_HOME works without it. On failure
    // path is left untouched.
    if (!HomeFolder(&home)) return false;
    folder = home + "/.local/share";
  }
  *path = Utf8ToCp1252(folder);
  return true;
}

}  // namespace platform
