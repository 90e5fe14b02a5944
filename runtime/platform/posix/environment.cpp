// The environment over getenv, environ, setenv and unsetenv. setenv copies
// its texts, so nothing here keeps a pointer into a caller's buffer.
#include "runtime/platform/environment.h"

#include <cstdlib>

#include "runtime/platform/cp1252_utf8.h"

extern char** environ;

namespace platform {

std::string EnvironmentValue(const std::string& name) {
  if (name.empty()) return std::string();
  const char* value = std::getenv(Cp1252ToUtf8(name).c_str());
  return value ? Utf8ToCp1252(value) : std::string();
}

std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  if (!environ) return entries;
  for (char** entry = environ; *entry; ++entry) entries.push_back(Utf8ToCp1252(*entry));
  return entries;
}

bool SetEnvironmentValue(const std::string& name, const std::string& value) {
  if (name.empty() || name.find('=') != std::string::npos) return false;
  std::string utf8Name = Cp1252ToUtf8(name);
  if (value.empty()) return unsetenv(utf8Name.c_str()) == 0;
  return setenv(utf8Name.c_str(), Cp1252ToUtf8(value).c_str(), 1) == 0;
}

}  // namespace platform
