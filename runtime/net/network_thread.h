// The network thread's state: the peer connections the host accepted (each
// with its frame reader, its queue of bytes to send, its share of the thread
// and the number of players it holds), the reader of the host connection, the
// index of the peers' ids, and the ids that left.
//
// The thread's code is split by concern: network_thread.cpp runs the passes
// (readiness, reading, this program's own sends, the exit), net_peer_table.cpp
// accepts and drops connections and hands out ids, net_routing.cpp serves and
// relays what was read, net_sending.cpp queues and sends it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"

// The rule of fairness, the one place it is decided. A pass reads at most
// kPassFrames frames from the peers (the host program's own connection's
// besides) and spends about kPassBudget of credit,
// split evenly among the connections: each gets a share of frames (between kMinFrames and
// kFramesPerPass) and of credit (at least kMinShare). A frame is paid in full
// from its sender's credit as it is read, before the next one is: its bytes
// and kFrameCost, and for a broadcast every copy it causes (one per player and
// the look at every connection: bytes and kCopyCost each; a unicast's one
// copy is bounded by the frames a pass reads, which a share covers). So
// a connection reads only as far as its credit pays for what its frames will
// cost, and what it overdraws is a debt carried from pass to pass until the
// passes' shares have paid it, however many that takes; a connection in debt
// is not read. Copies dropped later (see below) are paid back. A pass in
// which nothing could be read counts as the passes the largest debt needs:
// every connection gets those shares at once, so every debt is paid by the
// host's idle time too, never by waiting on a clock.
//
// The work of a pass is bounded by the budget, not by how fast the readers
// take it, and counts each frame at its cost after the copies to be dropped
// (for queues that are behind) are paid back. A pass takes one frame that
// costs more than the pass has left beside its budget; any other such frame
// waits (kept with its connection, which is not read meanwhile) for the next
// pass, which starts with the connection whose frame waited (else one further
// on than the last pass did). So a frame waits one pass at most, however much
// others send, and its sender's debt then holds the connection as long as
// the frame's cost needs.
// The host program's own connection is neither charged nor held: the
// program's sends never stall for what others send.
//
// Backpressure falls on the traffic bound for the reader that cannot keep up,
// never on a third peer's traffic. A queue whose bytes and bookkeeping
// (NetSendQueue::Footprint) come to kHoldBackAtBytes or more is behind, and
// then
//  - broadcast copies for that reader are dropped (counted, and paid back to
//    their sender), so a broadcaster is never paused for a reader;
//  - each unicast queued for it is looked at at once: a source whose bytes
//    in the queue reach its even part of kHoldBackAtBytes (the level at which
//    the sources' bytes, each counted up to it, make up kHoldBackAtBytes) is
//    held back (not read, its later frames wait) until the queue is shorter
//    or its part smaller. Those who queued most are held first, each one
//    frame past the level at most, so the queue stays far from its bound
//    inside a pass however many write to it, and one who queued little goes
//    on however many others queued a little too.
// A reader that stays behind (its oldest byte waiting kSlowReaderMs) holds
// nobody back any more: its queue then reaches kMaxQueuedBytes, or its oldest
// byte the stall time, and it is dropped. A reader that takes what it is
// sent is never dropped for what others send it.
enum class NetPeerState : uint8_t {
  kReading,   // read and served each pass within its share
  kHeldBack,  // in debt, or holding for a queue it fills: neither read nor served
  kClosing,   // closed, reset or dropped: sent nothing more, removed at the end of the pass
};

// Ids an announcer may take now, coming back at a rate up to a most.
struct NetIdAllowance {
  double ids;
  double sinceMs = 0;
  // Whether one may be taken at nowMs (rate a second, at most most): taken.
  bool Take(double nowMs, double rate, double most) {
    ids = std::min(most, ids + (nowMs - sinceMs) * rate / 1000);
    sinceMs = nowMs;
    if (ids < 1) return false;
    ids -= 1;
    return true;
  }
};

// The connections a host accepted, known by their index; entries
// 0..count-1 are in use, and a removed entry takes the last one's place.
class NetPeerConnectionTable {
 public:
  static constexpr int kCapacity = 128;
  struct Entry {
    int slot = -1;
    bool isOwn = false;  // the host program's own connection: never refused nor evicted
    NetPeerState state = NetPeerState::kReading;
    int heldFor = -1;      // the slot whose queue holds it back; -1 none
    int64_t credit = 0;    // its share left in this pass (below 0: its debt)
    uint32_t heldFrames = 0;  // its frames waiting in the held-back list
    NetIdAllowance ids{0};  // ids it may still take now (full from its accept)
    bool hasWaiting = false;  // a frame read that waits for a pass with room
    NetFrameBuffer waiting;
    std::vector<NetPlayer*> players;  // the peers records it announced and holds, in order
    // the ids of those a broadcast reaches (the named ones), in order: kept
    // beside players so a broadcast copies a list instead of looking at records
    std::vector<uint16_t> listeners;
    double idleSinceMs = 0;   // since when it holds no player (from its accept)
    bool readable = false;    // found by the pass's readiness wait
    bool writable = false;
    bool waitsForRoom = false;  // the last send left bytes: the next waits for writable
    NetFrameReader reader;
    NetSendQueue out;
  };

  NetPeerConnectionTable();
  int count() const { return count_; }
  bool IsFull() const { return count_ == kCapacity; }
  Entry& operator[](int index) { return entries_[index]; }
  const Entry& operator[](int index) const { return entries_[index]; }
  void Add(int slot, double nowMs, bool isOwn);
  void Clear() {
    while (count_ > 0) RemoveAt(count_ - 1);
  }
  void RemoveAt(int index);
  // The index of the entry of slot, -1 when none holds it.
  int IndexOfSlot(int slot) const {
    return slot >= 0 && slot < kNetSlotCount ? indexOfSlot_[slot] : -1;
  }

 private:
  Entry entries_[kCapacity];
  int count_ = 0;
  int indexOfSlot_[kNetSlotCount];
};

class NetworkThread {
 public:
  // --- fairness (see above) ---
  static constexpr int kPassFrames = 1024;
  static constexpr int kFramesPerPass = 64;
  static constexpr int kMinFrames = 4;
  static constexpr int64_t kPassBudget = 4 * 1024 * 1024;
  static constexpr int64_t kMinShare = 4 * 1024;
  static constexpr int64_t kFrameCost = 128;
  static constexpr int64_t kCopyCost = 16;
  static constexpr size_t kHoldBackAtBytes = 64 * 1024;
  static constexpr double kSlowReaderMs = 250;

  // --- bounds: what the thread holds at most, and what happens at each ---
  // Peer connections: a newcomer to a full table takes the place of the one
  // that has held no player the longest, else it is closed at once. The host
  // program's own connection is in the table from the start and never goes.
  static constexpr int kMaxPeers = NetPeerConnectionTable::kCapacity;
  // Players one connection may hold at once (its query record included);
  // announcements beyond get no id.
  static constexpr int kMaxPlayersPerConnection = 64;
  // Bytes (and run records, NetSendQueue::Footprint) waiting for one
  // connection: a peer whose queue would pass this is dropped, and so is one
  // whose oldest byte has waited the stall time, however much went out.
  static constexpr size_t kMaxQueuedBytes = 256 * 1024;
  // What the system may hold for a peer besides, sent and not yet taken.
  static constexpr int kSystemSendBytes = 64 * 1024;
  // Held-back frames: a held-back connection is not read, so each has at
  // most its frames of one pass waiting (kFramesPerPass at most).
  // Frame nodes kept for reuse: as many as a pass may read and hold.
  static constexpr uint32_t kMaxSpareNodes = 2 * kPassFrames;
  // Mail for one of this program's players that it does not take, and
  // answers it did not ask for: what comes beyond is dropped. An inbox at its
  // bound is shared among the connections the mail came from: the newest
  // frame of the one that holds most of it makes room (the newcomer itself
  // when that is its own connection).
  static constexpr uint32_t kMaxInboxFrames = 1024;
  static constexpr uint32_t kMaxReplies = 64;
  // Departures the program has not taken (NetPopEvent): beyond, the oldest
  // is dropped and counted in the session's eventsDropped.
  static constexpr uint32_t kMaxEvents = 4096;
  // An id that left is given to nobody for kIdQuarantineMs; frames for it
  // are dropped as for nobody meanwhile. A connection gets at most
  // kMaxPlayersPerConnection ids at once and kIdsPerSecond more a second, and
  // all connections together, new ones too, kIdsInAll at once and
  // kIdsPerSecondInAll more a second: beyond, an announcement gets none. So
  // in any minute at most 8,192 + 60 x 512 ids are given and go into
  // quarantine, beside 2 x 8,192 players held at its start and end: 55,000
  // of the 65,181 ids, which never run dry.
  static constexpr double kIdQuarantineMs = 60000;
  static constexpr double kIdsPerSecond = 2;
  static constexpr double kIdsInAll = kMaxPeers * kMaxPlayersPerConnection;
  static constexpr double kIdsPerSecondInAll = 512;
  // With these, the host holds at most about 64 MB above its idle size
  // whatever its peers send: the queues 128 x 256 KiB (their buffers a
  // quarter more), the held-back frames 128 x 64 x 1 KiB, the spare frame
  // nodes 2,048 x 1 KiB, the readers 128 x 8 KiB, the players 8,192 records, the id
  // index 512 KiB, the quarantine 1 MiB, the events 4,096, the waiting
  // frames 128 x 1 KiB and one inbox of 1,024 frames per own player.

  explicit NetworkThread(NetSession* session);
  ~NetworkThread();
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // Passes until a stop is asked for, the host connection closes or this
  // program's sends stall.
  void Run();
  // One pass; false when the thread is to end.
  bool Pass();

  // A frame read from sourceSlot, staged for the list phase.
  void TakeFrame(const NetFrameBuffer& frame, int sourceSlot);
  // Delivery, the host's answers and relays, and the collection of the host's
  // answers over the staged frames; then the sends.
  void ListPhase();
  void SendOutgoing();

 private:
  using Entry = NetPeerConnectionTable::Entry;

  // network_thread.cpp: the passes
  void AwaitReadiness();
  bool ReadHost();
  void ReadPeers();
  NetPacketNode* NewPacket(const NetFrameBuffer& frame, int sourceSlot);
  void Recycle(NetListNode* node);
  bool SendOwnFrames();
  void Exit();
  // the fairness rule
  void RenewShares();
  struct FrameCost {
    int64_t full;  // charged to the sender as the frame is read
    int64_t net;   // what it costs the pass: the copies to be dropped left out
  };
  FrameCost CostOf(const NetFrameBuffer& frame, int source) const;
  static bool Behind(const Entry& reader);
  bool NextFrame(Entry& peer, double stallMs, NetFrameBuffer* frame);
  void ReadFrame(Entry& peer, const NetFrameBuffer& frame, int64_t cost);
  void Charge(int sourceSlot, int64_t cost);
  void UpdateHold(Entry& peer);
  bool Fills(const Entry& reader, int sourceSlot) const;

  // net_peer_table.cpp: connections, players and ids
  void AcceptPeer();
  bool MakeRoom();
  void DropStalledPeers();
  void DropClosedPeers();
  void DropPeer(int index);
  void MarkClosing(Entry& peer);
  void ReportLeave(uint16_t id);
  NetPlayer* PeerById(uint16_t id) const { return byId_[id]; }
  NetPlayer* OwnedPlayer(uint16_t id, int slot) const;
  void RemovePlayer(NetPlayer* peer);
  bool IdAvailable(double nowMs) const;
  bool TakeAllowance(Entry& connection, double nowMs);
  uint16_t TakeId();

  // net_routing.cpp: the list phase
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetFrameBuffer& frame, int sourceSlot);
  void AddPeer(const NetPacketNode& packet);
  void DeliverToInbox(NetPlayer* player, NetPacketNode* node);
  void CollectHostAnswers();

  // net_sending.cpp: queues and sends
  // paid: the copies were paid for as the frame was read (a relayed
  // message); else they are charged here (the host's answers)
  void Send(int slot, const NetFrameBuffer& frame, int sourceSlot, bool paid);
  void Broadcast(const NetFrameBuffer& frame, int sourceSlot);
  void Queue(int index, const NetFrameBuffer& frame, const uint16_t* tos, size_t copies, int sourceSlot,
             bool broadcast, bool paid, double nowMs);
  void Flush(Entry& peer);

  NetSession* session_;
  int listenSlot_ = -1;
  int connectionSlot_ = -1;
  // The host's end of its own connection: frames for the host's players are
  // handed to them directly, never sent through a socket this thread would
  // also have to read.
  int ownSlot_ = -1;
  NetPeerConnectionTable peers_;
  NetFrameReader hostReader_;
  NetList staged_;    // frames read this pass, for incoming
  NetList heldBack_;  // frames of held-back connections, served first when let go
  NetList spareFrames_;  // frame nodes to fill again, taken without the mutex
  std::vector<NetPlayer*> byId_;  // every id to its peers record, null when none
  uint32_t namedPeers_ = 0;  // peers records with an id and a name
  struct Departure {
    uint16_t id;
    double atMs;
  };
  std::deque<Departure> departedIds_;  // ids that left, the oldest first
  NetIdAllowance idsInAll_{kIdsInAll};
  static constexpr size_t kOwnChunkBytes = 64 * 1024;
  std::vector<uint8_t> ownChunk_;  // outbox bytes on their way, copied out of its lock
  int framesEach_ = kFramesPerPass;  // this pass's shares
  int passStart_ = 0;  // the index of the connection the next pass reads first
  int64_t shareEach_ = kPassBudget;
  bool readNothing_ = false;  // the last pass read no frame of a peer
  uint64_t copiesDropped_ = 0;
  uint32_t heldPeak_ = 0;
  int64_t passCostPeak_ = 0;
  int64_t debtPeak_ = 0;
  bool hostReadable_ = true;
  bool hostWritable_ = false;
  bool listenerReadable_ = false;
  bool flushDue_ = false;  // a queue grew past the size worth sending at once
  bool activity_ = true;
  bool wokeForNothing_ = false;
};
