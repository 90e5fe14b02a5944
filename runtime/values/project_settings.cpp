// The start-up settings record.
#include "runtime/values/project_settings.h"

ProjectSettingsRecord ProjectSettings;
