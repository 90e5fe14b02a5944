// The host's rule of fairness for what waits for its readers, without
// sockets: the network thread tells the scheduler what it read, what each
// reader took and the time, and asks it what to read, serve, park, hold, miss
// or drop. Each connection's state is a handful of small types (its queue,
// its parked frames and hold, the floor's judging, the stall and idle clocks,
// its ids); the tests drive the scheduler on a virtual clock.
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "runtime/net/net_frames.h"

// Ids an announcer may take now, coming back at a rate up to a most.
struct NetIdAllowance {
  double ids;
  double sinceMs = 0;
  // Whether one may be taken at nowMs (rate a second, at most most): taken.
  bool Take(double nowMs, double rate, double most);
};

// The clock of a frame begun on a connection stands while the host does not
// read the connection: Stop when it stops being read, and Start gives the
// time it stood (for NetFrameReader::Resume) when it is read again.
class NetStallClock {
 public:
  bool stopped() const { return sinceMs_ >= 0; }
  void Stop(double nowMs) {
    if (sinceMs_ < 0) sinceMs_ = nowMs;
  }
  double Start(double nowMs);

 private:
  double sinceMs_ = -1;
};

// A frame read that waits with its connection, which is not read meanwhile:
// for room at its reader or to park (forRoom: its sender is held), else for a
// pass with budget left (NetHostScheduler::WaitForBudget keeps its turn).
struct NetWaitingFrame {
  bool has = false;
  bool forRoom = false;
  NetFrameBuffer frame;
  bool ForRoom() const { return has && forRoom; }
  bool ForBudget() const { return has && !forRoom; }
};

// How long a connection has held no player: one without players is closed
// after the stall time, and a full table evicts the one idle longest.
class NetIdleClock {
 public:
  explicit NetIdleClock(double nowMs = 0) : sinceMs_(nowMs) {}
  bool idle() const { return players_ == 0; }
  double sinceMs() const { return sinceMs_; }
  int players() const { return players_; }
  void Joined() { ++players_; }
  // The last player leaving starts the clock afresh.
  void Left(double nowMs) {
    if (players_ > 0 && --players_ == 0) sinceMs_ = nowMs;
  }

 private:
  double sinceMs_;
  int players_ = 0;
};

// How much a reader's system may hold unsent for it: what it took over the
// last kWindowMs, scaled to kAheadMs, within kLeastBytes and the most the
// system is let hold. A reader that takes much keeps its speed; one that takes
// little has little in front of a frame that comes for it (whatever the host's
// passes take: a reader that drains all it is handed gets more), so a frame queued
// for it now waits behind its turn at the queue, not behind seconds of bytes
// the system holds already.
class NetPaceMark {
 public:
  static constexpr double kWindowMs = 100;
  static constexpr double kAheadMs = 10;
  static constexpr size_t kLeastBytes = 1024;
  void Took(size_t n, double nowMs);
  // What the system held unsent as the host came to hand it more, of a mark
  // of mark: none means the reader took all it was handed (the host, not the
  // reader, set the pace, as when passes are slow), and the mark doubles; the
  // mark's worth or more means the reader sets it, and the doubling halves.
  void Found(size_t unsent, size_t mark, size_t most);
  size_t Mark(size_t most, double nowMs) const;

 private:
  size_t raised_ = 0;        // the mark's least while readers drain it all
  double windowBeganMs_ = 0;
  uint64_t inWindow_ = 0;    // taken since windowBeganMs_
  uint64_t lastWindow_ = 0;  // taken in the window before
};

// The floor's judging of one reader, over consecutive windows of the judging
// time: a window in which more than the floor's worth of unicast bytes was
// offered to the reader (queued, parked or missed for it) and it took less
// than the floor's worth ends with its drop. Each window starts afresh, so
// what it took long ago never covers what it does not take now.
class NetFloorJudge {
 public:
  // offeredEver and takenEver: the reader's counts so far. True: drop it.
  bool Judge(uint64_t offeredEver, uint64_t takenEver, double nowMs, double windowMs, double floorBytesPerSecond);

 private:
  double windowStartMs_ = -1;
  uint64_t offeredAtStart_ = 0;
  uint64_t takenAtStart_ = 0;
};

// Frames of one sender read and not yet served because their reader had no
// room: kept in the order they came, each with the slot of its reader, within
// a bound of bytes (each frame counted with a run record, as a queue counts
// it).
class NetParking {
 public:
  struct Frame {
    int reader;
    std::vector<uint8_t> bytes;
  };
  size_t used() const { return used_; }
  bool empty() const { return frames_.empty(); }
  bool HasFor(int reader) const;
  void Park(int reader, const uint8_t* bytes, size_t size);
  const std::vector<Frame>& frames() const { return frames_; }
  // Removes the frames for which drop says true; their count.
  template <typename Drop>
  size_t RemoveIf(Drop drop) {
    size_t removed = 0, kept = 0;
    for (size_t i = 0; i < frames_.size(); ++i) {
      if (drop(frames_[i])) {
        used_ -= Cost(frames_[i].bytes.size());
        auto count = forReader_.find(frames_[i].reader);
        if (--count->second == 0) forReader_.erase(count);
        ++removed;
      } else {
        if (kept != i) frames_[kept] = std::move(frames_[i]);
        ++kept;
      }
    }
    frames_.resize(kept);
    return removed;
  }
  static size_t Cost(size_t size) { return size + NetSendQueue::kRunBytes; }
  void Clear() {
    frames_.clear();
    forReader_.clear();
    used_ = 0;
  }

 private:
  std::vector<Frame> frames_;
  std::unordered_map<int, uint32_t> forReader_;  // frames parked for each reader
  size_t used_ = 0;
};

// What a host decides for its connections' traffic, each connection known by
// its slot.
//
// Every reader has kReaderRoom of queue shared among the sources that have
// bytes waiting in it or sent it some within the last second or two (a
// sender's unicasts, copies of its broadcasts, the host's answers to its
// questions, the host program's sends: each its own source), besides
// kWindowBytes every source always has: one source alone may use the whole
// room, two sources half each, and a source that sends a reader less than its
// share has every frame of its own queued, in order, whatever the others send.
//
// A unicast (or an answer of the host) that does not fit its source's share is
// parked with its sender, in order per reader, within kParkBytes a sender; the
// host goes on reading the sender, and parked frames join their reader's
// queue as it takes what waits. A sender whose next frame fits neither its
// share nor its parking is held (not read) until one does, at most kHoldMs
// at a time and kHoldMs in each kHoldPeriodMs on the whole (held time comes
// back at that rate); past that, its frames for the readers it parks for are
// missed (counted) from then on, each until that reader has taken all the
// sender's bytes it has queued. So a reader that does not keep up costs its
// own frames, and a sender's traffic to others waits at most kHoldMs for it
// however many readers fall behind. Broadcast copies beyond a share are missed at once: a
// broadcaster is never held. The host program's sends are never parked nor
// held: beyond their share they are missed.
//
// A reader is dropped as slow when, over a judging window (the stall time),
// more than the floor's worth of unicast bytes was offered to it and it took
// less than kSlowReaderBytesPerSecond (NetFloorJudge); one that takes nothing
// for the stall time while bytes wait in its queue is dropped then.
class NetHostScheduler {
 public:
  static constexpr size_t kReaderRoom = 128 * 1024;
  static constexpr size_t kWindowBytes = 1536;
  static constexpr size_t kParkBytes = 16 * 1024;
  static constexpr double kHoldMs = 100;
  static constexpr double kHoldPeriodMs = 1000;  // a sender is held kHoldMs in each at most
  static constexpr double kSlowReaderBytesPerSecond = 32 * 1024;
  static constexpr int kMaxConnections = 128;
  static constexpr int kSlots = 1024;  // slots are 0..kSlots-1
  // A reader's queue at most: the room shared, and every other source's window.
  static constexpr size_t kMaxQueuedBytes = kReaderRoom + kMaxConnections * kWindowBytes;

  enum class Serve { kQueued, kParked, kMissed };
  enum class Drop { kKeep, kSlow, kStuck, kIdle };

  struct Counters {
    int64_t charged = 0;       // all that connections were charged, paybacks taken off
    int64_t debtPeak = 0;      // the deepest debt a connection ran into
    // connections still in debt after the shares that follow a pass that
    // read nothing (idle time pays every debt at once: none)
    uint64_t debtsPastIdlePass = 0;
    uint64_t missed = 0;       // frames and copies missed at readers without room
    uint64_t parkedPeak = 0;   // the most bytes one sender had parked
    uint32_t heldNow = 0;      // senders held now
    uint32_t heldPeak = 0;
    uint64_t holdsExpired = 0;  // holds that ended in frames missed
    uint64_t waitPassesPeak = 0;  // the most passes a frame waited for a pass's budget
    uint64_t waitsPastBound = 0;  // frames that waited more passes than frames waited before them, and one
    uint64_t slowDropped = 0;  // readers dropped below the floor
    uint64_t stuckDropped = 0;  // readers dropped for taking nothing
    size_t queuePeak = 0;
  };

  // idsInAll: the ids all connections together may take at once, full at the start.
  explicit NetHostScheduler(double idsInAll);
  ~NetHostScheduler();

  // --- connections ---
  void Open(int slot, double nowMs, bool own);
  void Close(int slot);
  bool IsOpen(int slot) const { return Find(slot) != nullptr; }
  NetSendQueue& Out(int slot);
  NetIdleClock& Idle(int slot);
  size_t ParkedBytes(int slot) const;
  bool Held(int slot) const;
  // Whether the connection may have one more id now (rate and most a second
  // for it, and rateInAll, mostInAll for all together); the own one always may.
  bool TakeId(int slot, double nowMs, double rate, double most, double rateInAll, double mostInAll);

  // --- the pass's shares and each connection's credit ---
  // Each connection's share comes back at the start of a pass (the pass's
  // budget split evenly among connections, at least minShare), a debt paid
  // off by it; after a pass that read nothing, as many passes' shares as the
  // largest debt needs, so that idle time pays every debt at once.
  void RenewShares(int connections, int64_t passBudget, int64_t minShare, bool readNothing);
  // What a frame costs its sender (negative: paid back); the own one pays nothing.
  void Charge(int slot, int64_t cost);
  // In debt: not read. The own connection never is.
  bool InDebt(int slot) const;

  // --- turns: whom a pass reads first, and how far ---
  // A frame that finds the pass's budget spent waits with its connection. The
  // next pass gives the connections whose frames wait their turns first, in
  // the order the frames began to wait, each taking its waiting frame alone
  // and whatever its credit; then every other connection reads within its
  // credit. So a frame waits one pass more for each frame that began to wait
  // before it, however much the others send and whoever closes meanwhile: a
  // turn that read on past its waiting frame could make a frame wait ahead of
  // the waiters still to be served, and a waiter in debt that lost its turn
  // would wait behind every frame that began to wait after it.
  // fresh: the frame begins to wait now (else it waited for the budget in
  // the last pass too and keeps its place in the count).
  void WaitForBudget(int slot, uint64_t pass, bool fresh);
  // This pass's turns, in order; the waits that begin in this pass go into
  // the next pass's.
  std::vector<int> TakeTurns();
  // Whether the connection may read its next frame, having read n in this
  // turn; inTurn: its turn is its frame's that waited for the budget.
  bool MayRead(int slot, int n, bool inTurn) const;
  // The frame that waited for the budget was taken in pass: counted against
  // its bound.
  void TookWaitingFrame(int slot, uint64_t pass);

  // --- reading: asked before a frame is taken ---
  // Promises are for one pass.
  void BeginPass();
  // Whether sender may take a frame that will queue bytes for reader (-1:
  // nobody known now): room in its share at the reader, or room to park it,
  // is promised; else the sender is held from nowMs (false). Held kHoldMs in
  // all, its frames for the readers it parks for are missed from then on, and
  // the frame may be taken.
  bool MayTake(int sender, int reader, size_t bytes, double nowMs);

  // --- serving: as the list phase serves each frame ---
  // A unicast (or an answer) from source for reader, checked against the room
  // of the reader it is served to.
  Serve Unicast(int source, int reader, const uint8_t* bytes, size_t size, double nowMs);
  // How many of copies of size bytes from source the reader's room takes now.
  size_t CopiesFit(int source, int reader, size_t size, size_t copies) const;
  // Copies of a broadcast (or the host program's frames) appended: to[i] set
  // in each; copies beyond the room are missed. The number made.
  size_t QueueCopies(int source, int reader, const uint8_t* frame, size_t size, const uint16_t* tos, size_t copies,
                     double nowMs);

  // --- what readers took ---
  void Took(int reader, size_t n, double nowMs);

  // --- handing a reader's connection its bytes ---
  // What a reader's queue hands its connection at once at most.
  static constexpr size_t kMostStageBytes = 16 * 1024;
  // Whether what the reader's system holds unsent is asked before it is
  // handed more: not when its mark is all the system may hold (most).
  bool AsksUnsent(int reader, size_t most, double nowMs) const;
  // How many bytes the reader's connection may be handed now, its system
  // holding unsent bytes unsent (below 0: not known): up to its mark (no
  // bound when it is not asked). Its queue stages no more than that, in
  // whole frames, and what it takes (Took) counts against it: the bytes
  // beyond stay with their sources, so a frame that comes for a slow reader
  // next finds only its system's bytes and one round in front of it.
  size_t Offer(int reader, int unsent, size_t most, double nowMs);
  // Parked frames that fit now join their readers' queues.
  void Unpark(double nowMs);

  // --- the clocks ---
  // The clock of a frame begun on the connection stands while the host does
  // not read the connection (notRead: in debt, or a frame of its waiting),
  // as each pass tells it, and runs on from where it stood in the first pass
  // that may read the connection again, whether or not that pass finds bytes
  // to read: true when the begun frame has not come whole within stallMs of
  // the time it ran.
  bool FrameStalled(int slot, NetFrameReader& reader, bool notRead, double nowMs, double stallMs);
  // The connection is read now: its reader's clock runs on.
  void ReadAgain(int slot, NetFrameReader& reader, double nowMs);
  // The verdict on the connection: kept; or, as a reader, below the floor or
  // stuck; or without a player for the stall time. The own one is kept.
  Drop Judge(int slot, double nowMs, double stallMs);
  // The connection without players idle the longest, the own one never: the
  // one a full table closes to make room (-1: none).
  int IdleLongest() const;

  const Counters& counters() const { return counters_; }

 private:
  struct Connection;
  Connection* Find(int slot) const;
  bool FitsRoom(const Connection& reader, int source, size_t bytes) const;
  size_t RoomLeft(const Connection& reader, int source) const;
  bool Missing(Connection& sender, int reader);
  void MissParked(Connection& sender);
  void Append(Connection& reader, int source, const uint8_t* bytes, size_t size, double nowMs);

  std::vector<std::unique_ptr<Connection>> bySlot_;
  std::vector<int> open_;
  // room promised to this pass's frames: (reader << 32 | source) to bytes,
  // and each reader's promises in all
  std::unordered_map<uint64_t, size_t> promised_;
  std::unordered_map<int, size_t> promisedTo_;
  std::vector<int> turns_;  // the connections whose frames wait for the budget, in order
  NetIdAllowance idsInAll_;
  Counters counters_;
};
