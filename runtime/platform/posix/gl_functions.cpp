// GL function lookup in the GL library the program is linked with.
#include "runtime/platform/gl_functions.h"

#include <dlfcn.h>

namespace platform {

bool GlFunctionExported(const char* name) { return name && *name && dlsym(RTLD_DEFAULT, name) != nullptr; }

}  // namespace platform
