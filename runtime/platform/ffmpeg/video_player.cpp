// The system's video player: FFmpeg demuxes and decodes the picture stream on
// the calling thread, swscale turns each due frame into RGBA, and GL shows it as
// one textured quad; the sound track is decoded in one go and resampled with
// swresample. The position follows the platform clock, so a virtual clock
// drives playback in tests.
#include "runtime/platform/video_player.h"

#include <GL/gl.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdint>
#include <vector>

#include "runtime/platform/clock.h"

namespace platform {
namespace {

// Pictures beyond this are refused as damaged or hostile headers.
constexpr int kMaxPictureSide = 16384;

VideoPlayerMaker installedMaker = nullptr;

// Opens a file on disk and reads its stream information; *format is set when the
// file opened at all (the caller closes it), null otherwise.
bool OpenMediaFile(const std::string& path, AVFormatContext** format) {
  AVDictionary* options = nullptr;
  // A playlist or reference file must not make us fetch anything else.
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // "file:" keeps a name with a colon from reading as a protocol.
  std::string url = "file:" + path;
  int opened = avformat_open_input(format, url.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    *format = nullptr;
    return false;
  }
  return avformat_find_stream_info(*format, nullptr) >= 0;
}

int NextPowerOfTwo(int n) {
  int p = 1;
  while (p < n) p <<= 1;
  return p;
}

class FfmpegVideoPlayer final : public VideoPlayer {
 public:
  FfmpegVideoPlayer() { av_log_set_level(AV_LOG_FATAL); }
  ~FfmpegVideoPlayer() override { Close(); }

  bool Open(const std::string& path, VideoInfo* info) override;
  bool Play() override;
  void Stop() override;
  void SeekToStart() override;
  double PositionMs() override;
  void DrawFrame(WindowHandle window, int x, int y, int width, int height) override;
  bool DecodeSound(int rate, std::vector<int16_t>* out) override;
  void Close() override;

 private:
  void CloseStreams();
  bool OpenStreams();
  // The next picture of the stream into frame; false at its end or on an error.
  bool DecodeNext(AVFrame* frame);
  double FrameTimeMs(const AVFrame* frame);
  // Decodes up to the picture due at positionMs; true when a new one became current.
  bool AdvanceTo(double positionMs);
  bool UploadCurrent();

  std::string path_;
  VideoInfo info_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  int videoStream_ = -1;
  int64_t streamStart_ = 0;
  AVPacket* packet_ = nullptr;
  AVFrame* current_ = nullptr;  // the picture shown
  AVFrame* pending_ = nullptr;  // decoded, not yet due
  bool pendingValid_ = false;
  double pendingTimeMs_ = 0.0;
  double lastTimeMs_ = -1.0;
  bool shownSinceStart_ = false;
  bool demuxEnded_ = false;
  bool decodeEnded_ = false;

  SwsContext* scaler_ = nullptr;
  std::vector<uint8_t> rgba_;
  GLuint texture_ = 0;
  int texWidth_ = 0, texHeight_ = 0;
  int pictureWidth_ = 0, pictureHeight_ = 0;  // the part of the texture in use

  bool playing_ = false;
  double playStartMs_ = 0.0;  // clock reading at position 0 while playing
  double heldPositionMs_ = 0.0;
};

// --- opening and closing ---

bool FfmpegVideoPlayer::Open(const std::string& path, VideoInfo* info) {
  Close();
  path_ = path;
  if (!OpenStreams()) {
    Close();
    return false;
  }
  if (info) *info = info_;
  return true;
}

bool FfmpegVideoPlayer::OpenStreams() {
  info_ = VideoInfo{};
  if (!OpenMediaFile(path_, &format_)) return false;

  if (format_->duration != AV_NOPTS_VALUE && format_->duration > 0)
    info_.lengthMs = static_cast<double>(format_->duration) * 1000.0 / AV_TIME_BASE;

  const AVCodec* codec = nullptr;
  int found = av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &codec, 0);
  if (found < 0 || codec == nullptr) return true;  // sound only: no picture
  AVStream* stream = format_->streams[found];
  const AVCodecParameters* params = stream->codecpar;
  if (params->width <= 0 || params->height <= 0 || params->width > kMaxPictureSide ||
      params->height > kMaxPictureSide)
    return true;

  decoder_ = avcodec_alloc_context3(codec);
  if (!decoder_ || avcodec_parameters_to_context(decoder_, params) < 0 ||
      avcodec_open2(decoder_, codec, nullptr) < 0) {
    avcodec_free_context(&decoder_);
    return true;
  }
  packet_ = av_packet_alloc();
  current_ = av_frame_alloc();
  pending_ = av_frame_alloc();
  if (!packet_ || !current_ || !pending_) return false;

  videoStream_ = found;
  streamStart_ = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
  info_.width = params->width;
  info_.height = params->height;
  AVRational rate = av_guess_frame_rate(format_, stream, nullptr);
  if (rate.num > 0 && rate.den > 0) info_.frameIntervalMs = 1000.0 * rate.den / rate.num;
  if (info_.lengthMs <= 0.0 && stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
    info_.lengthMs = static_cast<double>(stream->duration) * av_q2d(stream->time_base) * 1000.0;
  return true;
}

void FfmpegVideoPlayer::CloseStreams() {
  sws_freeContext(scaler_);
  scaler_ = nullptr;
  av_frame_free(&current_);
  av_frame_free(&pending_);
  av_packet_free(&packet_);
  avcodec_free_context(&decoder_);
  if (format_) avformat_close_input(&format_);
  videoStream_ = -1;
  pendingValid_ = false;
  shownSinceStart_ = false;
  demuxEnded_ = decodeEnded_ = false;
  lastTimeMs_ = -1.0;
}

void FfmpegVideoPlayer::Close() {
  CloseStreams();
  if (texture_ != 0) glDeleteTextures(1, &texture_);
  texture_ = 0;
  texWidth_ = texHeight_ = pictureWidth_ = pictureHeight_ = 0;
  rgba_.clear();
  rgba_.shrink_to_fit();
  info_ = VideoInfo{};
  playing_ = false;
  heldPositionMs_ = 0.0;
}

// --- the clock ---

bool FfmpegVideoPlayer::Play() {
  if (!format_) return false;
  if (!playing_) playStartMs_ = MonotonicNowMs() - heldPositionMs_;
  playing_ = true;
  return true;
}

void FfmpegVideoPlayer::Stop() {
  heldPositionMs_ = PositionMs();
  playing_ = false;
}

double FfmpegVideoPlayer::PositionMs() {
  if (!playing_) return heldPositionMs_;
  double position = MonotonicNowMs() - playStartMs_;
  return std::clamp(position, 0.0, info_.lengthMs);
}

void FfmpegVideoPlayer::SeekToStart() {
  playing_ = false;
  heldPositionMs_ = 0.0;
  if (!format_ || videoStream_ < 0) return;
  pendingValid_ = false;
  shownSinceStart_ = false;
  demuxEnded_ = decodeEnded_ = false;
  lastTimeMs_ = -1.0;
  if (av_seek_frame(format_, videoStream_, streamStart_, AVSEEK_FLAG_BACKWARD) >= 0) {
    avcodec_flush_buffers(decoder_);
    return;
  }
  // Some files cannot seek: reading them again from the top does the same.
  CloseStreams();
  if (!OpenStreams()) CloseStreams();
}

// --- decoding ---

bool FfmpegVideoPlayer::DecodeNext(AVFrame* frame) {
  if (decodeEnded_) return false;
  for (;;) {
    int received = avcodec_receive_frame(decoder_, frame);
    if (received == 0) return true;
    if (received != AVERROR(EAGAIN) || demuxEnded_) {
      decodeEnded_ = true;
      return false;
    }
    if (av_read_frame(format_, packet_) < 0) {
      demuxEnded_ = true;
      avcodec_send_packet(decoder_, nullptr);  // drain what the decoder holds
      continue;
    }
    // a damaged packet is skipped; the decoder goes on with the next one
    if (packet_->stream_index == videoStream_) avcodec_send_packet(decoder_, packet_);
    av_packet_unref(packet_);
  }
}

double FfmpegVideoPlayer::FrameTimeMs(const AVFrame* frame) {
  int64_t stamp = frame->best_effort_timestamp;
  double time;
  if (stamp == AV_NOPTS_VALUE) {
    time = lastTimeMs_ < 0.0 ? 0.0 : lastTimeMs_ + info_.frameIntervalMs;
  } else {
    time = static_cast<double>(stamp - streamStart_) * av_q2d(format_->streams[videoStream_]->time_base) * 1000.0;
  }
  lastTimeMs_ = time;
  return time;
}

bool FfmpegVideoPlayer::AdvanceTo(double positionMs) {
  bool changed = false;
  for (;;) {
    if (!pendingValid_) {
      av_frame_unref(pending_);
      if (!DecodeNext(pending_)) break;
      pendingValid_ = true;
      pendingTimeMs_ = FrameTimeMs(pending_);
    }
    // the first picture shows from position 0 even when it is stamped later
    if (shownSinceStart_ && pendingTimeMs_ > positionMs) break;
    av_frame_unref(current_);
    av_frame_move_ref(current_, pending_);
    pendingValid_ = false;
    shownSinceStart_ = true;
    changed = true;
  }
  return changed;
}

// --- drawing ---

bool FfmpegVideoPlayer::UploadCurrent() {
  const int frameWidth = current_->width;
  const int frameHeight = current_->height;
  if (frameWidth <= 0 || frameHeight <= 0 || frameWidth > kMaxPictureSide || frameHeight > kMaxPictureSide)
    return false;
  GLint maxSide = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSide);
  if (maxSide < 64) maxSide = 64;
  // a picture larger than the GL takes is scaled down to fit, aspect kept
  int width = frameWidth, height = frameHeight;
  if (width > maxSide || height > maxSide) {
    double scale = std::min(static_cast<double>(maxSide) / width, static_cast<double>(maxSide) / height);
    width = std::max(1, static_cast<int>(width * scale));
    height = std::max(1, static_cast<int>(height * scale));
  }
  scaler_ = sws_getCachedContext(scaler_, frameWidth, frameHeight, static_cast<AVPixelFormat>(current_->format),
                                 width, height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!scaler_) return false;

  int texWidth = NextPowerOfTwo(width), texHeight = NextPowerOfTwo(height);
  // One spare column and row repeat the picture's edge, so that filtering at the
  // quad's border does not blend in the unused part of the texture.
  int rowPixels = std::min(width + 1, texWidth);
  int rows = std::min(height + 1, texHeight);
  rgba_.resize(static_cast<size_t>(rowPixels) * static_cast<size_t>(rows) * 4u);
  uint8_t* planes[4] = {rgba_.data(), nullptr, nullptr, nullptr};
  int strides[4] = {rowPixels * 4, 0, 0, 0};
  if (sws_scale(scaler_, current_->data, current_->linesize, 0, frameHeight, planes, strides) <= 0) return false;
  if (rowPixels > width)
    for (int y = 0; y < height; ++y) {
      uint8_t* row = rgba_.data() + static_cast<size_t>(y) * rowPixels * 4;
      std::copy_n(row + (width - 1) * 4, 4, row + width * 4);
    }
  if (rows > height)
    std::copy_n(rgba_.data() + static_cast<size_t>(height - 1) * rowPixels * 4, static_cast<size_t>(rowPixels) * 4,
                rgba_.data() + static_cast<size_t>(height) * rowPixels * 4);

  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  if (texture_ == 0) glGenTextures(1, &texture_);
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (texWidth != texWidth_ || texHeight != texHeight_) {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texWidth, texHeight, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    texWidth_ = texWidth;
    texHeight_ = texHeight;
  }
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, rowPixels, rows, GL_RGBA, GL_UNSIGNED_BYTE, rgba_.data());
  glPopClientAttrib();
  pictureWidth_ = width;
  pictureHeight_ = height;
  return true;
}

void FfmpegVideoPlayer::DrawFrame(WindowHandle window, int x, int y, int width, int height) {
  if (!format_ || videoStream_ < 0 || width <= 0 || height <= 0) return;
  int drawableWidth = 0, drawableHeight = 0;
  GetDrawableSize(window, &drawableWidth, &drawableHeight);
  if (drawableWidth <= 0 || drawableHeight <= 0) return;

  // the texture binding and the filters set here are restored on the way out
  glPushAttrib(GL_ALL_ATTRIB_BITS);
  bool changed = AdvanceTo(PositionMs());
  if ((changed || pictureWidth_ == 0) && current_->width > 0) UploadCurrent();
  if (texture_ != 0 && pictureWidth_ > 0) {
    glViewport(0, 0, drawableWidth, drawableHeight);
    for (GLenum cap : {GL_SCISSOR_TEST, GL_DEPTH_TEST, GL_STENCIL_TEST, GL_ALPHA_TEST, GL_BLEND, GL_LIGHTING,
                       GL_FOG, GL_CULL_FACE, GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_COLOR_LOGIC_OP})
      glDisable(cap);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture_);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    glMatrixMode(GL_TEXTURE);
    glPushMatrix();
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, drawableWidth, drawableHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();

    const float u = static_cast<float>(pictureWidth_) / texWidth_;
    const float v = static_cast<float>(pictureHeight_) / texHeight_;
    const float left = static_cast<float>(x), top = static_cast<float>(y);
    const float right = left + width, bottom = top + height;
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(left, top);
    glTexCoord2f(u, 0);
    glVertex2f(right, top);
    glTexCoord2f(u, v);
    glVertex2f(right, bottom);
    glTexCoord2f(0, v);
    glVertex2f(left, bottom);
    glEnd();

    glMatrixMode(GL_TEXTURE);
    glPopMatrix();
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
  }
  glPopAttrib();
}

// --- the sound track ---

// Decodes one track of its own demuxer, so the picture's reading is not moved.
class SoundTrackDecoder {
 public:
  ~SoundTrackDecoder() {
    swr_free(&resampler_);
    av_frame_free(&frame_);
    av_packet_free(&packet_);
    avcodec_free_context(&decoder_);
    if (format_) avformat_close_input(&format_);
  }

  bool Open(const std::string& path, int rate) {
    if (!OpenMediaFile(path, &format_)) return false;
    const AVCodec* codec = nullptr;
    stream_ = av_find_best_stream(format_, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream_ < 0 || codec == nullptr) return false;
    const AVCodecParameters* params = format_->streams[stream_]->codecpar;
    if (params->sample_rate <= 0 || params->ch_layout.nb_channels <= 0) return false;
    decoder_ = avcodec_alloc_context3(codec);
    if (!decoder_ || avcodec_parameters_to_context(decoder_, params) < 0 || avcodec_open2(decoder_, codec, nullptr) < 0)
      return false;
    AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    AVChannelLayout inLayout;
    if (decoder_->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
      av_channel_layout_default(&inLayout, decoder_->ch_layout.nb_channels);
    else if (av_channel_layout_copy(&inLayout, &decoder_->ch_layout) < 0)
      return false;
    int made = swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_S16, rate, &inLayout, decoder_->sample_fmt,
                                   decoder_->sample_rate, 0, nullptr);
    av_channel_layout_uninit(&inLayout);
    if (made < 0) return false;
    // a mono track plays at its full level on both sides, as mono sounds do
    // (the resampler would lower it by 3 dB)
    const double monoToStereo[2] = {1.0, 1.0};
    if (decoder_->ch_layout.nb_channels == 1 && swr_set_matrix(resampler_, monoToStereo, 1) < 0) return false;
    if (swr_init(resampler_) < 0) return false;
    packet_ = av_packet_alloc();
    frame_ = av_frame_alloc();
    return packet_ && frame_;
  }

  // Every frame of the track, resampled, appended to out up to maxFrames.
  bool DecodeAll(std::vector<int16_t>* out, size_t maxFrames) {
    while (out->size() / 2 < maxFrames) {
      int received = avcodec_receive_frame(decoder_, frame_);
      if (received == 0) {
        if (!Append(frame_->extended_data, frame_->nb_samples, out)) return false;
        av_frame_unref(frame_);
        continue;
      }
      if (received != AVERROR(EAGAIN)) break;  // drained, or a decoder failure ends the track
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(decoder_, nullptr);
        continue;
      }
      // a damaged packet is skipped
      if (packet_->stream_index == stream_) avcodec_send_packet(decoder_, packet_);
      av_packet_unref(packet_);
    }
    // what the resampler still holds
    if (!Append(nullptr, 0, out)) return false;
    if (out->size() / 2 > maxFrames) out->resize(maxFrames * 2);
    return true;
  }

 private:
  bool Append(const uint8_t* const* data, int inFrames, std::vector<int16_t>* out) {
    int room = swr_get_out_samples(resampler_, inFrames);
    if (room < 0) return false;
    if (room == 0) return true;
    size_t at = out->size();
    out->resize(at + static_cast<size_t>(room) * 2);
    uint8_t* target = reinterpret_cast<uint8_t*>(out->data() + at);
    int made = swr_convert(resampler_, &target, room, const_cast<const uint8_t**>(data), inFrames);
    if (made < 0) {
      out->resize(at);
      return false;
    }
    out->resize(at + static_cast<size_t>(made) * 2);
    return true;
  }

  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  SwrContext* resampler_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVFrame* frame_ = nullptr;
  int stream_ = -1;
};

bool FfmpegVideoPlayer::DecodeSound(int rate, std::vector<int16_t>* out) {
  out->clear();
  if (!format_ || rate <= 0) return false;
  SoundTrackDecoder track;
  if (!track.Open(path_, rate)) return false;
  const size_t maxFrames = static_cast<size_t>(kMaxVideoSoundMs / 1000.0 * rate);
  if (!track.DecodeAll(out, maxFrames) || out->empty()) {
    out->clear();
    return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<VideoPlayer> CreateVideoPlayer() {
  if (installedMaker) return installedMaker();
  return CreateSystemVideoPlayer();
}

std::unique_ptr<VideoPlayer> CreateSystemVideoPlayer() { return std::make_unique<FfmpegVideoPlayer>(); }

void SetVideoPlayerMaker(VideoPlayerMaker maker) { installedMaker = maker; }

}  // namespace platform
