// Keeps the environment variables a test changes and puts them back when the
// test ends, set or unset as they were.
#pragma once
#include <stdlib.h>

#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

namespace envtest {

class SavedEnvironment {
 public:
  explicit SavedEnvironment(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      const char* value = getenv(name);
      saved_.push_back({name, value != nullptr, value ? value : ""});
    }
  }
  ~SavedEnvironment() {
    for (const Entry& e : saved_) {
      if (e.set)
        setenv(e.name.c_str(), e.value.c_str(), 1);
      else
        unsetenv(e.name.c_str());
    }
    tzset();  // TZ among them reaches the time functions again
  }
  SavedEnvironment(const SavedEnvironment&) = delete;
  SavedEnvironment& operator=(const SavedEnvironment&) = delete;

 private:
  struct Entry {
    std::string name;
    bool set;
    std::string value;
  };
  std::vector<Entry> saved_;
};

}  // namespace envtest
