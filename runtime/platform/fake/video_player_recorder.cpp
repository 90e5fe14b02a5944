// The recording video player: the clock logic of a real player without a file.
#include "runtime/platform/fake/video_player_recorder.h"

#include <algorithm>
#include <memory>

#include "runtime/platform/clock.h"

namespace platform {
namespace {

// Replaces the player maker so that each player made writes its calls into the recorder this
// pointer names and takes its picture data from it. Players keep a plain pointer to that recorder,
// so it must outlive them. Their position comes from clock readings, not from decoding.
VideoPlayerRecorder* activeRecorder = nullptr;

class RecordingVideoPlayer final : public VideoPlayer {
 public:
  explicit RecordingVideoPlayer(VideoPlayerRecorder* recorder) : recorder_(recorder) {}

  bool Open(const std::string& path, VideoInfo* info) override {
    Log("open " + path);
    const std::string& suffix = recorder_->openableSuffix;
    // The length test comes first because the subtraction would wrap for a path shorter than the
    // suffix.
    open_ = path.size() >= suffix.size() && path.compare(path.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (open_ && info) *info = recorder_->info;
    return open_;
  }
  bool Play() override {
    Log("play");
    if (!open_) return false;
    // The start is moved back by the held position so that playback resumes there: held at 400
    // with the clock at 5000, it becomes 4600. A Play while already playing leaves it alone.
    if (!playing_) startMs_ = MonotonicNowMs() - heldMs_;
    playing_ = true;
    return true;
  }
  void Stop() override {
    Log("stop");
    // Must be read before playing_ is cleared, or PositionMs would return the old held value.
    heldMs_ = PositionMs();
    playing_ = false;
  }
  void SeekToStart() override {
    Log("seek");
    heldMs_ = 0.0;
    playing_ = false;
  }
  double PositionMs() override {
    if (!playing_) return heldMs_;
    // The length is read from the recorder on each call and must not be negative; with a length of
    // 0 the position stays at 0.
    return std::clamp(MonotonicNowMs() - startMs_, 0.0, recorder_->info.lengthMs);
  }
  void DrawFrame(WindowHandle, int x, int y, int width, int height) override {
    Log("draw " + std::to_string(x) + "," + std::to_string(y) + "," + std::to_string(width) + "," +
        std::to_string(height));
  }
  bool DecodeSound(int, std::vector<int16_t>* out) override {
    Log("sound");
    out->clear();
    return false;
  }
  void Close() override {
    Log("close");
    open_ = playing_ = false;
    heldMs_ = 0.0;
  }

 private:
  void Log(const std::string& call) { recorder_->log.push_back(call); }

  VideoPlayerRecorder* recorder_;
  bool open_ = false;
  bool playing_ = false;
  double startMs_ = 0.0;
  double heldMs_ = 0.0;
};

}  // namespace

VideoPlayerRecorder::VideoPlayerRecorder() {
  activeRecorder = this;
  // activeRecorder is read when a player is made, not when the maker is set.
  SetVideoPlayerMaker([]() -> std::unique_ptr<VideoPlayer> {
    return std::make_unique<RecordingVideoPlayer>(activeRecorder);
  });
}

VideoPlayerRecorder::~VideoPlayerRecorder() {
  SetVideoPlayerMaker(nullptr);
  activeRecorder = nullptr;
}

// Entries must match whole: "open" alone does not count "open a.avi".
int VideoPlayerRecorder::Count(const std::string& call) const {
  return static_cast<int>(std::count(log.begin(), log.end(), call));
}

}  // namespace platform
