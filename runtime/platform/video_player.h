// Playing a video file into the GL window: open a file, run its clock, draw the
// frame due at the current position into a rectangle of the window, and hand
// over its sound as samples for the sound device to mix.
// The system's player decodes in-process; tests may install a player of their own.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform/window.h"

namespace platform {

struct VideoInfo {
  double lengthMs = 0.0;         // 0 when the file does not tell its length
  int width = 0;                 // picture size in pixels; 0, 0 without a picture
  int height = 0;                //   (a sound-only file)
  double frameIntervalMs = 0.0;  // time between pictures; 0 when unknown
};

// The longest sound track decoded (about 100 MB of samples at 22050 Hz).
constexpr double kMaxVideoSoundMs = 20.0 * 60.0 * 1000.0;

// One open file at a time. The position runs on the platform clock while
// playing and stops at the length; positions are milliseconds from the start.
class VideoPlayer {
 public:
  virtual ~VideoPlayer() = default;

  // Opens a file on disk (Windows-1252 name, '/' separators). False when it is
  // missing or no player can read it; a file with sound only opens with no
  // picture. Opening closes what was open before.
  virtual bool Open(const std::string& path, VideoInfo* info) = 0;
  // Runs the position on from where it stands. False when nothing is open.
  virtual bool Play() = 0;
  // Holds the position where it is.
  virtual void Stop() = 0;
  // Back to position 0, stopped (Play starts it again).
  virtual void SeekToStart() = 0;
  virtual double PositionMs() = 0;
  // Draws the picture due at the current position into the rectangle (x, y,
  // width, height) of window's drawable, in pixels from its top left, with the
  // window's GL context current. Nothing is drawn for an empty rectangle or a
  // file without a picture. GL state is left as it was found.
  virtual void DrawFrame(WindowHandle window, int x, int y, int width, int height) = 0;
  // The whole sound track of the open file as interleaved 16-bit stereo at rate
  // Hz, position 0 at out's first frame. False (out empty) without a sound
  // track or when it cannot be decoded. A very long track is cut at
  // kMaxVideoSoundMs.
  virtual bool DecodeSound(int rate, std::vector<int16_t>* out) {
    out->clear();
    return false;
  }
  // Closes the file and frees the GL texture; harmless when nothing is open.
  virtual void Close() = 0;
};

// A new player: the system's, or the one the installed maker returns.
std::unique_ptr<VideoPlayer> CreateVideoPlayer();

// Test seam: CreateVideoPlayer calls maker instead; nullptr restores the system's.
using VideoPlayerMaker = std::unique_ptr<VideoPlayer> (*)();
void SetVideoPlayerMaker(VideoPlayerMaker maker);
// The system's player whatever maker is installed, for a maker that wraps it.
std::unique_ptr<VideoPlayer> CreateSystemVideoPlayer();

}  // namespace platform
