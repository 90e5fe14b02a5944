// The start-up settings the game writes before the runtime starts.
#pragma once
#include <cstdint>

struct ProjectSettingsRecord {
  int32_t screenWidth = 640;
  int32_t screenHeight = 480;
  int32_t fullscreen = 0;        // 0 = windowed
  int32_t exclusiveInput = 1;
  int32_t framesPerSecond = 60;
  int32_t debug = 0;
  int32_t multisampleSamples = 0;  // 0 = off
};
extern ProjectSettingsRecord ProjectSettings;
