// The platform-information query, the language table behind "LOCALE", and the
// environment commands over the platform layer.
#include "runtime/files/platform_info.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "runtime/platform/environment.h"
#include "runtime/platform/files.h"
#include "runtime/platform/paths.h"
#include "runtime/platform/system_info.h"
#include "runtime/platform/cp1252_utf8.h"
#include "runtime/values/commands.h"
#include "runtime/values/string_functions.h"
#include "runtime/values/text_codings.h"

namespace {

// Each answer is built as text from a function pointer in platformInfoSources or
// platformInfoHooks, or from the environment, and a null pointer gives a fallback instead of a
// call. QueryPlatformInfo upper-cases its key, tests the known names in turn and passes the match
// to a small helper. The language table is searched only for LOCALE. TEMP goes through
// EnvironmentText, which also serves as the environment's read command, while PutEnvironmentValue
// is the one place here that writes it.
constexpr uint32_t kFixedSerial = 0x00FA17ED;      // stands when the machine cannot be asked
constexpr uint32_t kIdentifierMask = 0x3C71A5E9;   // the program's own identifier mask
const char kNoData[] = "NO_DATA";
const char kAppFolderName[] = "/Tarvesh";

int64_t SystemSeconds() { return static_cast<int64_t>(std::time(nullptr)); }

// --- languages ---

struct LanguageRow {
  const char* code;
  // The longest row holds 20 identifiers, so 21 places leave it one closing 0; shorter rows are
  // zero-filled by the initializer. A row with 21 identifiers would still compile but send the
  // search past its end, so widen the array first.
  uint16_t ids[21];  // ended by 0
};

// Windows language identifiers by the code they answer. The English rows are
// the odd ones out: 0x0409 answers "uk", every other English identifier "us".
const LanguageRow kLanguageRows[] = {
    {"af", {0x0436}},
    {"ar", {0x0401, 0x0801, 0x0C01, 0x1001, 0x1401, 0x1801, 0x1C01, 0x2001, 0x2401, 0x2801, 0x2C01, 0x3001,
            0x3401, 0x3801, 0x3C01, 0x4001}},
    {"as", {0x044D}},
    {"az", {0x042C, 0x082C}},
    {"be", {0x0423, 0x0445}},
    {"bg", {0x0402}},
    {"ca", {0x0403}},
    {"ch", {0x0404, 0x0804}},
    {"cs", {0x0405}},
    {"da", {0x0406}},
    {"de", {0x0407, 0x0807, 0x0C07, 0x1007, 0x1407}},
    {"di", {0x0465}},
    {"es", {0x040A, 0x080A, 0x0C0A, 0x100A, 0x140A, 0x180A, 0x1C0A, 0x200A, 0x240A, 0x280A, 0x2C0A, 0x300A,
            0x340A, 0x380A, 0x3C0A, 0x400A, 0x440A, 0x480A, 0x4C0A, 0x500A}},
    {"et", {0x0425}},
    {"eu", {0x042D}},
    {"fa", {0x0429}},
    {"fi", {0x040B}},
    {"fo", {0x0438}},
    {"fr", {0x040C, 0x080C, 0x0C0C, 0x100C, 0x140C, 0x180C}},
    {"gl", {0x0456}},
    {"gr", {0x0408}},
    {"gu", {0x0447}},
    {"he", {0x040D}},
    {"hi", {0x0439}},
    {"hr", {0x041A}},
    {"hu", {0x040E}},
    {"hy", {0x042B}},
    {"in", {0x0421}},
    {"is", {0x040F}},
    {"it", {0x0410, 0x0810}},
    {"jp", {0x0411}},
    {"ka", {0x0437, 0x044B}},
    {"kk", {0x043F}},
    {"kn", {0x0457}},
    {"ko", {0x0412}},
    {"ky", {0x0440}},
    {"lt", {0x0427, 0x0827}},
    {"lv", {0x0426}},
    {"ma", {0x044C, 0x044E}},
    {"mk", {0x042F}},
    {"mo", {0x0450}},
    {"ms", {0x043E, 0x083E}},
    {"nl", {0x0413, 0x0813}},
    {"no", {0x0414, 0x0814}},
    {"or", {0x0448}},
    {"pa", {0x0446}},
    {"pl", {0x0415}},
    {"pt", {0x0416, 0x0816}},
    {"ro", {0x0418}},
    {"ru", {0x0419}},
    {"sa", {0x044F}},
    {"sk", {0x041B}},
    {"sl", {0x0424}},
    {"sq", {0x041C}},
    {"sr", {0x081A, 0x0C1A}},
    {"sv", {0x041D, 0x081D}},
    {"sw", {0x0441}},
    {"sy", {0x045A}},
    {"ta", {0x0449}},
    {"te", {0x044A}},
    {"th", {0x041E}},
    {"tr", {0x041F}},
    {"tt", {0x0444}},
    {"uk", {0x0409, 0x0422}},
    {"ur", {0x0420, 0x0820}},
    {"us", {0x0809, 0x0C09, 0x1009, 0x1409, 0x1809, 0x1C09, 0x2009, 0x2409, 0x2809, 0x2C09, 0x3009, 0x3409}},
    {"uz", {0x0443, 0x0843}},
    {"vi", {0x042A}},
    {"zh", {0x0C04, 0x1004, 0x1404}},
};

// --- answers ---

RtString MachineIdText() {
  uint32_t serial = kFixedSerial;
  // The result is not looked at: the fixed serial stands because it is already in the variable, so
  // a source that fails must leave it untouched.
  if (platformInfoSources.machineSerial) platformInfoSources.machineSerial(&serial);
  // With the fixed serial this gives 0x00FA17ED ^ 0x3C71A5E9 = 0x3C8BB204. The shifts below take
  // the lowest byte first whatever the machine's byte order, so the bytes encoded are 04 B2 8B 3C.
  serial ^= kIdentifierMask;
  const unsigned char bytes[4] = {static_cast<unsigned char>(serial), static_cast<unsigned char>(serial >> 8),
                                  static_cast<unsigned char>(serial >> 16),
                                  static_cast<unsigned char>(serial >> 24)};
  return HexEncode(bytes, 4, true);
}

RtString TimeText(bool universal) {
  // Without a clock source the time is 0, the start of 1970.
  int64_t seconds = platformInfoSources.wallClockSeconds ? platformInfoSources.wallClockSeconds() : 0;
  time_t when = static_cast<time_t>(seconds);
  struct tm parts;
  if (!universal) tzset();  // the zone is read afresh, as localtime would
  bool ok = universal ? gmtime_r(&when, &parts) != nullptr : localtime_r(&when, &parts) != nullptr;
  // A time that cannot be broken down leaves all fields 0, which prints as "1900-01-00 00:00:00"
  // rather than as uninitialized memory.
  if (!ok) std::memset(&parts, 0, sizeof parts);
  char text[64];
  std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                parts.tm_mday, parts.tm_hour, parts.tm_min, parts.tm_sec);
  return RtString(text);
}

RtString BatteryText() {
  int percent = platformInfoSources.batteryPercent ? platformInfoSources.batteryPercent()
                                                   : platform::kNoBatteryReading;
  // The cap also turns the "no reading" value 255 into 100, so a machine without a battery reports
  // a full one.
  return RtString(MinInt(percent, 100));
}

// A missing source gives empty text here, not "NO_DATA".
RtString BuildText(RtString (*source)()) { return source ? source() : RtString(); }

// Makes every missing directory of path; true when path is a directory afterwards.
bool MakeDirectories(const std::string& path) {
  std::string os = platform::Cp1252ToUtf8(path);
  const platform::FileInfo info = platform::InfoOfPath(os);
  // Something that exists but is no folder fails at once, before any folder is made.
  if (info.Exists()) return info.kind == platform::FileKind::kFolder;
  // The search starts at index 1 so that a leading slash does not ask for a folder with an empty
  // name. For "/a/b/c" the loop makes "/a" and "/a/b"; the call after it makes the full path.
  for (size_t slash = os.find('/', 1); slash != std::string::npos; slash = os.find('/', slash + 1)) {
    if (platform::MakeFolder(os.substr(0, slash), 0755) == platform::MakeFolderResult::kFailed) return false;
  }
  return platform::MakeFolder(os, 0755) != platform::MakeFolderResult::kFailed;
}

RtString FolderText(bool appData) {
  std::string folder;
  bool (*source)(std::string*) = appData ? platformInfoSources.appDataFolder : platformInfoSources.documentsFolder;
  if (!source || !source(&folder)) return RtString(kNoData);
  folder = platform::NormalizeSeparators(folder);
  if (!appData) return RtString(folder.c_str());
  folder += kAppFolderName;
  // The result is dropped: the path is answered even if the folder could not be made. The
  // documents folder, returned above, is never created here.
  MakeDirectories(folder);
  return RtString(folder.c_str());
}

}  // namespace

PlatformInfoSources::PlatformInfoSources()
    : machineSerial(platform::MachineSerial),
      batteryPercent(platform::BatteryPercent),
      uiLanguageId(platform::UiLanguageId),
      documentsFolder(platform::DocumentsFolder),
      appDataFolder(platform::AppDataFolder),
      wallClockSeconds(SystemSeconds) {}

// Its constructor runs during static initialization, so a query made from another source file's
// static initializer may still find null pointers and get the fallbacks.
PlatformInfoSources platformInfoSources;

// Only whole identifiers match; there is no fallback to the primary language. 0x0C07 gives "de",
// but 0x1807, which has no entry, gives "us". The result points to static text and must not be
// freed.
const char* LanguageCodeOfId(uint16_t id) {
  if (id == 0) return "us";
  for (const LanguageRow& row : kLanguageRows)
    for (const uint16_t* each = row.ids; *each; ++each)
      if (*each == id) return row.code;
  return "us";
}

RtString QueryPlatformInfo(RtString& key) {
  // GL entry point names are case-sensitive: the one asked for is the one written
  static const char kGlPrefix[] = "GLEXT:";
  // Copied before the key is upper-cased in place, which the caller sees too. For
  // "glext:glBindBuffer" the prefix test reads the upper-case form, while the hook gets
  // "glBindBuffer" from this copy.
  std::string written(key.c_str());
  ToUpperInPlace(key);
  const char* upper = key.c_str();
  const PlatformInfoSources& sources = platformInfoSources;
  const PlatformInfoHooks& hooks = platformInfoHooks;

  if (key.IsEmpty()) return RtString("WIN32");
  if (key == "DEVICE") return RtString("DESKTOP");
  if (std::strncmp(upper, kGlPrefix, sizeof kGlPrefix - 1) == 0) {
    const char* name = written.c_str() + (sizeof kGlPrefix - 1);
    return RtString(hooks.glFunctionAvailable && hooks.glFunctionAvailable(name) ? "1" : "0");
  }
  if (key == "ID") return MachineIdText();
  if (key == "TIME") return TimeText(false);
  if (key == "UTCTIME") return TimeText(true);
  if (key == "BATTERY") return BatteryText();
  if (key == "COMPILED") return BuildText(hooks.buildTime);
  if (key == "HOSTID") return BuildText(hooks.buildHash);
  if (key == "VERSION") return BuildText(hooks.buildVersion);
  // No source counts as identifier 0, which answers "us".
  if (key == "LOCALE") return RtString(LanguageCodeOfId(sources.uiLanguageId ? sources.uiLanguageId() : 0));
  if (key == "DOCUMENTS") return FolderText(false);
  if (key == "APPDATA") return FolderText(true);
  if (key == "TEMP") {
    RtString temp = EnvironmentText("TEMP");
    // A TEMP variable that is unset or empty falls back to "/tmp".
    return temp.IsEmpty() ? RtString("/tmp") : temp;
  }
  return RtString(kNoData);
}

// An empty name asks for the whole environment: every entry is followed by a newline, the last one
// too.
RtString EnvironmentText(const RtString& name) {
  if (!name.IsEmpty()) return RtString(platform::EnvironmentValue(name.c_str()).c_str());
  RtString all;
  for (const std::string& entry : platform::EnvironmentEntries()) {
    all += entry.c_str();
    all.AppendChar('\n');
  }
  return all;
}

// The caller's name is used as the work buffer and comes back as "name=value".
void PutEnvironmentValue(RtString& name, const RtString& value) {
  name += "=";
  name += value;
  // As with the system's own "NAME=value" form: the name ends at the first '='.
  const char* text = name.c_str();
  // A name that itself holds '=' is cut there: name "A=B" with value "C" sets A to "B=C".
  const char* equals = std::strchr(text, '=');
  if (!equals) return;  // a NUL inside the name hid the '='
  platform::SetEnvironmentValue(std::string(text, equals), std::string(equals + 1));
}
