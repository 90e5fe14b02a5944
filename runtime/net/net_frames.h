// Session frames: the 7-byte little-endian header (type, payload length, to,
// from) with up to 1024 payload bytes, and the reader that assembles frames
// from a non-blocking connection however its bytes are cut into segments.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <vector>

constexpr int kNetHeaderBytes = 7;
constexpr int kNetMaxPayload = 1024;
constexpr int kNetFrameBytes = kNetHeaderBytes + kNetMaxPayload;

// Frame types.
constexpr uint8_t kFrameAnnounce = 1;
constexpr uint8_t kFramePlayerId = 2;
constexpr uint8_t kFrameMessage = 3;
constexpr uint8_t kFrameLeave = 4;
constexpr uint8_t kFrameCountQuery = 101;
constexpr uint8_t kFrameIdQuery = 102;
constexpr uint8_t kFrameNameQuery = 103;
constexpr uint8_t kFrameJoinCheck = 104;

// Addressees and senders.
constexpr uint16_t kToHost = 0;
constexpr uint16_t kToEverybody = 0xFFFF;
// Player ids: new, announced and waiting, and the range the host hands out.
constexpr uint16_t kIdNew = 0xFFFE;
constexpr uint16_t kIdWaiting = 0xFFFC;
constexpr uint16_t kLastAssignableId = 0xFEFF;
// The host's next id once the last assignable one is given: none is left.
constexpr uint16_t kIdsExhausted = 0xFF00;

inline bool IsAssignedId(uint16_t id) { return id >= 1 && id <= kLastAssignableId; }

// The announcement's payload: i32 slot, u16 id, u8 isQuery, u8 reserved,
// 128 name bytes (the last one 0).
constexpr int kNetNameBytes = 128;
constexpr int kAnnouncePayload = 8 + kNetNameBytes;

// One frame with room for a NUL behind the longest payload.
struct NetFrameBuffer {
  uint8_t bytes[kNetFrameBytes + 1] = {};

  uint8_t type() const { return bytes[0]; }
  uint16_t length() const { return Get16(1); }
  uint16_t to() const { return Get16(3); }
  uint16_t from() const { return Get16(5); }
  uint8_t* payload() { return bytes + kNetHeaderBytes; }
  const uint8_t* payload() const { return bytes + kNetHeaderBytes; }
  int size() const { return kNetHeaderBytes + length(); }
  // The payload's first u16, 0 when it is shorter.
  uint16_t PayloadWord() const { return length() >= 2 ? Get16(kNetHeaderBytes) : 0; }

  // A header; the payload's bytes are copied when given and NUL-terminated.
  void Set(uint8_t type, uint16_t to, uint16_t from, const void* payload = nullptr, uint16_t length = 0);
  void SetTo(uint16_t to) { Put16(3, to); }
  void SetFrom(uint16_t from) { Put16(5, from); }

  uint16_t Get16(int at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
  void Put16(int at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
};

// Assembles frames from a connection. Read gives 1 for a complete frame (in
// frame(), valid until the next Read), -2 while bytes are missing, -1 on a read
// error, and 0 when the connection is to be dropped: closed or reset, a
// payload length above 1024, or a frame not complete within the stall time
// from its first byte (so a peer that drips a byte at a time cannot hold it).
// It reads ahead: one receive takes whatever the connection holds, up to
// kReadAheadBytes, and the frames in it are handed out without further reads.
class NetFrameReader {
 public:
  // n bytes read into into (at most want), 0 closed, -2 nothing yet, -1 error.
  using Receive = int (*)(void* source, uint8_t* into, int want);
  static constexpr int kReadAheadBytes = 8192;

  int Read(Receive receive, void* source, double nowMs, double stallMs);
  int ReadSlot(int slot, double nowMs, double stallMs);
  const NetFrameBuffer& frame() const { return frame_; }
  void Reset() {
    start_ = end_ = 0;
    lastReceiveFilled_ = true;
  }
  // Whether a Read now could give more than -2: a whole frame (or an
  // impossible length) is held, or the last receive filled the buffer, so the
  // connection may hold more. Once false, a further receive in the same pass
  // would only find nothing, and a pass stops reading the connection.
  bool MayHaveMore() const;
  // Whether a frame begun has not come whole within stallMs of its first
  // byte: checked in every pass, since a peer that stops sending half way
  // gives no read a reason to happen.
  bool Stalled(double nowMs, double stallMs) const { return end_ > start_ && nowMs - frameBeganMs_ > stallMs; }
  // The connection was not read for pausedMs (its reader held it): the
  // clocks of what it holds stood meanwhile.
  void Resume(double pausedMs) {
    frameBeganMs_ += pausedMs;
    lastReceiveMs_ += pausedMs;
  }

 private:
  // 1 when a whole frame lies at start_ (copied into frame_), 0 when its
  // length is impossible, -2 when bytes are missing.
  int TakeBuffered();
  // The payload length the header at start_ announces (a header is held).
  int HeldLength() const;

  NetFrameBuffer frame_;
  uint8_t buffer_[kReadAheadBytes];
  int start_ = 0;  // the first byte not handed out
  int end_ = 0;    // one past the last byte received
  double frameBeganMs_ = 0;   // when the first byte at start_ arrived
  double lastReceiveMs_ = 0;  // when the last read brought bytes
  bool lastReceiveFilled_ = true;  // the last receive took all the room it had
};

// Bytes for one connection that it has not taken yet, whole frames appended
// and handed out as the connection takes them. Each source (a caller names
// it) has a queue of its own, and the sources with bytes waiting are served
// in turn, a frame at a time, by deficit round robin: a small stage the
// connection is written from (Front, FrontSize, Taken) is topped up from them
// whenever it runs low, so a frame of a source that sends the connection less
// than its share goes out within one round, behind at most the stage, however
// much another source has waiting. Each source's frames keep their order, and
// a frame once staged goes whole before anything staged after it. The queue
// remembers when its bytes came (to kMarkGrainMs), so the age of the oldest
// byte still waiting is known. Its memory is its bytes plus one record per
// run of frames of one source: Footprint() counts both, so a bound on it
// bounds the queue, and FootprintFrom() is one source's part of it.
class NetSendQueue {
 public:
  static constexpr double kMarkGrainMs = 10;
  // What one run record adds to the footprint: a frame appended costs at
  // most its bytes and this.
  static constexpr size_t kRunBytes = 24;
  // The stage is topped up to this: what a new source's frame may find in
  // front of it besides one frame of each source waiting.
  static constexpr size_t kStageBytes = 1024;
  // What a source's turn may stage, its credit carried to its next turns while
  // its next frame is bigger: small, so that among many sources of small
  // frames a round holds little in front of a source that has just begun.
  static constexpr size_t kTurnBytes = 256;
  // A queue of a single source may stage more at once, to write it in fewer
  // calls.
  explicit NetSendQueue(size_t stageBytes = kStageBytes) : stageBytes_(stageBytes) {}
  // What the stage is topped up to from now on (a reader that takes much
  // may be handed more at once).
  void SetStageBytes(size_t stageBytes) {
    stageBytes_ = stageBytes;
    Refill();
  }
  size_t Pending() const { return staged_ + queued_; }
  // The next bytes to write: whole frames, FrontSize() of them.
  const uint8_t* Front() const { return stage_.data() + stageHead_; }
  size_t FrontSize() const { return staged_; }
  size_t Footprint() const { return Pending() + runs_ * kRunBytes; }
  // Appends a frame (or what is left of one) of size bytes from source (-1:
  // nobody in particular).
  void Append(const uint8_t* from, size_t size, double nowMs, int source = -1);
  // copies frames of size bytes from frame, the i-th with its to field set
  // to tos[i], in one run of source.
  void AppendCopies(const uint8_t* frame, size_t size, const uint16_t* tos, size_t copies, double nowMs, int source);
  // n bytes went out: Front()'s, and past FrontSize() the ones staged next.
  void Taken(size_t n);
  // How long the oldest byte still waiting has waited; 0 when none waits.
  double OldestWaitMs(double nowMs) const;
  size_t BytesFrom(int source) const {
    auto found = sources_.find(source);
    return found == sources_.end() ? 0 : found->second.staged + found->second.queued;
  }
  // The source's bytes waiting and the run records they take.
  size_t FootprintFrom(int source) const {
    auto found = sources_.find(source);
    if (found == sources_.end()) return 0;
    const Source& from = found->second;
    return from.staged + from.queued + from.runs.size() * kRunBytes;
  }
  // How many sources have bytes waiting.
  size_t SourcesWaiting() const { return waiting_; }
  // Sources share a reader's room while they have bytes waiting and until
  // one to two times kRecentMs after they last appended (their last append's
  // window of kRecentMs or the one after): a source whose frames are taken
  // as fast as they come keeps its share, so a flood does not take the room
  // between two of its frames.
  static constexpr double kRecentMs = 1000;
  size_t SourcesSharing() const { return sharing_; }
  bool Sharing(int source) const {
    auto found = sources_.find(source);
    return found != sources_.end() && Counts(found->second);
  }
  // Bytes the connection took since the queue was made or cleared.
  uint64_t TakenEver() const { return sent_; }

  void Clear();

 private:
  // Frames of one size appended together.
  struct Run {
    uint32_t frameBytes;
    uint32_t frames;
    double atMs;  // when the run began
  };
  static_assert(sizeof(Run) <= kRunBytes, "a run record fits what the footprint counts for it");
  struct Source {
    std::vector<uint8_t> bytes;  // bytes[head..end) are not staged yet
    size_t head = 0, end = 0;
    std::deque<Run> runs;
    size_t queued = 0, staged = 0;
    size_t deficit = 0;     // what its turn may still stage
    bool inTurn = false;    // its turn has begun (the deficit was given)
    int64_t window = kNoWindow;  // the window of kRecentMs it last appended in
  };
  static constexpr int64_t kNoWindow = INT64_MIN / 2;
  // Bytes of one source in the stage, in the stage's order.
  struct Staged {
    int source;
    size_t bytes;
    double atMs;  // when the oldest of them was appended
  };
  std::unordered_map<int, Source> sources_;
  std::deque<int> turns_;  // sources with bytes not staged, the one served first
  std::vector<uint8_t> stage_;  // staged_ bytes from stageHead_ on
  size_t stageHead_ = 0;
  std::deque<Staged> stagedRuns_;
  size_t staged_ = 0, queued_ = 0, runs_ = 0;
  size_t waiting_ = 0;  // sources with bytes staged or queued
  size_t sharing_ = 0;  // sources that Counts
  int64_t window_ = kNoWindow;  // the window of kRecentMs of the last append
  bool Counts(const Source& from) const {
    return from.staged + from.queued > 0 || from.window >= window_ - 1;
  }
  // A new window: the sources that count are counted afresh, and those that
  // do not and hold nothing go.
  void Advance(double nowMs);
  // What the buffer of a source that has nothing waiting keeps.
  static constexpr size_t kKeptBytes = 1024;
  // A bigger one is kept for the next source that begins, up to this.
  static constexpr size_t kSpareBytes = 64 * 1024;
  std::vector<uint8_t> spare_;
  uint64_t sent_ = 0;  // bytes ever taken
  size_t stageBytes_;
  static constexpr int kNobody = -2;
  int lastSource_ = kNobody;  // whose frames were appended last

  // Where size more bytes of the source go.
  uint8_t* Room(Source& from, size_t size);
  // The run of frames of frameBytes just added to from.
  void Account(Source& from, int source, uint32_t frameBytes, uint32_t frames, double nowMs);
  // Tops the stage up from the sources in turn.
  void Refill();
  // n of the staged bytes went out (n at most staged_).
  void TakeStaged(size_t n);
  void SkipFruitlessRounds();
  void MakeStageRoom(size_t size);
};
