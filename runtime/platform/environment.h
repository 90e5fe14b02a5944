// The process environment, as Windows-1252 text.
#pragma once
#include <string>
#include <vector>

namespace platform {

// Value of the variable; empty when it is not set.
std::string EnvironmentValue(const std::string& name);
// Every entry as "NAME=value", in the environment's own order.
std::vector<std::string> EnvironmentEntries();
// Sets the variable for this process and the programs it starts; an empty value
// removes it. False for a name that cannot be a variable (empty, holds '=').
bool SetEnvironmentValue(const std::string& name, const std::string& value);

}  // namespace platform
