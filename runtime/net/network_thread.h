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
#include <cstdint>
#include <deque>
#include <vector>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"

// The rule of fairness, the one place it is decided. A pass reads at most
// kPassFrames frames and spends at most about kPassBudget of credit, split
// evenly among the connections: each gets a share of frames (between
// kMinFrames and kFramesPerPass) and of credit (at least kMinShare). From its
// credit every frame read (its bytes and kFrameCost) and every copy its
// frames cause (one per addressee, a broadcast one per player: its bytes and
// kCopyCost) is paid. A connection in debt is neither read nor served until
// the passes have paid it back; the frames it sent that are not yet served
// wait in the held-back list, and it is not read while they wait. A debt
// counts up to kDebtShares shares: one frame that reaches thousands of
// players costs its sender the rest of the pass and the next, so a
// connection is served at least one frame in every other pass; copies that
// are dropped (see below) cost only the look. So a pass costs about one
// share and half a frame per connection however they flood it, and every
// connection is served within a pass or two whatever the others send.
//
// Backpressure falls on the traffic bound for the reader that cannot keep up,
// never on a third peer's traffic. A queue holding kHoldBackAtBytes or more
// is behind, and then
//  - broadcast copies for that reader are dropped (counted), whoever sends
//    them, so a broadcaster is never paused for a reader;
//  - a unicast to it from a source whose bytes in it are at least an even
//    share (its bytes times the number of sources >= the queue) holds that
//    source back (not read, its later frames wait) until the queue is
//    shorter or its share smaller; a source with less goes on.
// A reader that stays behind (its oldest byte waiting kSlowReaderMs) holds
// nobody back any more: its queue then reaches kMaxQueuedBytes, or its
// oldest byte the stall time, and it is dropped.
enum class NetPeerState : uint8_t {
  kReading,   // read and served each pass within its share
  kHeldBack,  // in debt, or holding for a queue it fills: neither read nor served
  kClosing,   // closed, reset or dropped: sent nothing more, removed at the end of the pass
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
  static constexpr int64_t kPassBudget = 512 * 1024;
  static constexpr int64_t kMinShare = 4 * 1024;
  static constexpr int64_t kDebtShares = 1;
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
  // Held-back frames: a held-back connection is not read, so it has at most
  // its frames of one pass waiting: about kPassFrames in all, twice that
  // while newcomers change the shares.
  static constexpr uint32_t kMaxHeldFrames = 2 * kPassFrames;
  // Frame nodes kept for reuse: as many as a pass may read and hold.
  static constexpr uint32_t kMaxSpareNodes = 2 * kPassFrames;
  // Mail for one of this program's players that it does not take, answers it
  // did not ask for, and frames for the host's own players waiting for the
  // next pass: what comes beyond is dropped.
  static constexpr uint32_t kMaxInboxFrames = 1024;
  static constexpr uint32_t kMaxReplies = 64;
  static constexpr uint32_t kMaxStagedForOwn = 1024;
  // Departures the program has not taken (NetPopEvent): beyond, the oldest
  // is dropped and counted in the session's eventsDropped.
  static constexpr uint32_t kMaxEvents = 4096;
  // An id that left is given again only after this many other ids left
  // after it; until then frames for it are dropped as for nobody.
  static constexpr size_t kIdQuarantine = 32768;
  // With these, the host holds at most about 64 MB above its idle size
  // whatever its peers send: the queues 128 x 256 KiB (their buffers a
  // quarter more), the held-back frames and the spare frame nodes 2 x 2,048
  // x 1 KiB, the readers 128 x 8 KiB, the players 8,192 records, the id
  // index 512 KiB, the quarantine 128 KiB, the events 4,096 and one inbox of
  // 1,024 frames per own player.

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
  static constexpr uint32_t kKeepTo = 0x10000;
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
  void Charge(int sourceSlot, int64_t cost);
  void UpdateHold(Entry& peer);
  bool Fills(const Entry& reader, int sourceSlot, double nowMs) const;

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
  bool IdAvailable() const;
  uint16_t TakeId();

  // net_routing.cpp: the list phase
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetFrameBuffer& frame, int sourceSlot);
  void AddPeer(const NetPacketNode& packet);
  void CollectHostAnswers();

  // net_sending.cpp: queues and sends
  void Send(int slot, const NetFrameBuffer& frame, uint32_t to = kKeepTo, int sourceSlot = -1);
  void Broadcast(const NetFrameBuffer& frame, int sourceSlot);
  void Queue(int index, const NetFrameBuffer& frame, const uint16_t* tos, size_t copies, int sourceSlot,
             bool broadcast, double nowMs);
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
  uint32_t stagedForOwn_ = 0;  // frames in staged_ handed to the host's players
  NetList spareFrames_;  // frame nodes to fill again, taken without the mutex
  std::vector<NetPlayer*> byId_;  // every id to its peers record, null when none
  uint32_t namedPeers_ = 0;  // peers records with an id and a name
  std::deque<uint16_t> departedIds_;  // ids that left, the oldest first
  static constexpr size_t kOwnChunkBytes = 64 * 1024;
  std::vector<uint8_t> ownChunk_;  // outbox bytes on their way, copied out of its lock
  int framesEach_ = kFramesPerPass;  // this pass's shares
  int64_t shareEach_ = kPassBudget;
  uint64_t copiesDropped_ = 0;
  uint32_t heldPeak_ = 0;
  bool hostReadable_ = true;
  bool hostWritable_ = false;
  bool listenerReadable_ = false;
  bool flushDue_ = false;  // a queue grew past the size worth sending at once
  bool activity_ = true;
  bool wokeForNothing_ = false;
};
