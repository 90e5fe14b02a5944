// Helpers shared by the value tests: an RtString seen as std::string (its
// length field counts, NULs included) and an RtString made of exactly the bytes
// of a std::string.
#pragma once
#include <cstdint>
#include <string>

#include "runtime/values/rt_string.h"

inline std::string Text(const RtString& s) { return std::string(s.data, s.length); }

inline RtString Bytes(const std::string& text) {
  RtString s;
  s.Append(text.data(), static_cast<uint32_t>(text.size()));
  return s;
}
