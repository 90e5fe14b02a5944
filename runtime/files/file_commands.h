// Helpers of the commands on whole files and directories (declared in
// commands.h): separators and wildcard matching. Names use '/'; a name that does
// not exist exactly is matched ignoring case.
#pragma once
#include "runtime/files/commands.h"
#include "runtime/values/rt_string.h"

// Turns every '\\' into '/', in place.
void BackslashesToSlashes(RtString& path);

// 1 when name matches pattern: '*' any run, '?' one character other than '.',
// letters A-Z compared without case; "*.*" matches every name.
int WildcardMatch(const char* pattern, const char* name);
