// Test double of the video player: while a recorder lives, every player made is
// a fake one that writes its calls into the recorder's log, opens only the files
// the test names, and keeps its position on the platform clock.
#pragma once
#include <string>
#include <vector>

#include "runtime/platform/video_player.h"

namespace platform {

class VideoPlayerRecorder {
 public:
  VideoPlayerRecorder();
  ~VideoPlayerRecorder();
  VideoPlayerRecorder(const VideoPlayerRecorder&) = delete;
  VideoPlayerRecorder& operator=(const VideoPlayerRecorder&) = delete;

  // Open succeeds only for paths that end with openableSuffix ("" = any), with info.
  std::string openableSuffix;
  VideoInfo info;
  // Calls in order: "open <path>", "play", "stop", "seek", "draw x,y,w,h", "sound", "close".
  std::vector<std::string> log;

  // How many log entries equal call.
  int Count(const std::string& call) const;
};

}  // namespace platform
