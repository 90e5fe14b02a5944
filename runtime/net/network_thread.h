// The network thread's state: the peer connections the host accepted (each
// with its frame reader, its queue of bytes to send, its share of the thread
// and the number of players it holds), the reader of the host connection, the
// index of the peers' ids, and the ids that left.
//
// The thread's code is split by concern: network_thread.cpp runs the passes
// (readiness, reading, the pass's shares, this program's own sends, the
// exit), net_peer_table.cpp accepts and drops connections and hands out ids,
// net_routing.cpp serves and relays what was read, net_sending.cpp queues and
// sends it. What waits for readers, and whom the clocks drop, the scheduler
// of net_fairness.h decides.
#pragma once
#include <algorithm>
#include <cstdint>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "runtime/net/net_fairness.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"

// The pass's share of the thread. A pass reads at most kPassFrames frames
// from the peers (the host program's own connection's besides) and spends
// about kPassBudget of credit, split evenly among the connections: each gets
// a share of frames (between kMinFrames and kFramesPerPass) and of credit (at
// least kMinShare). A frame is paid in full from its sender's credit as it is
// read, before the next one is: its bytes and kFrameCost, and for a broadcast
// every copy it will make (one per player but the sender's own, and the look
// at every connection: bytes and kCopyCost each; a unicast's one copy is
// bounded by the frames a pass reads, which a share covers). Every frame's
// work is known before it is read further: the count and the id queries are
// answered from indexes, never by a walk of the players. So a connection
// reads only as far as its credit pays, and what it overdraws is a debt
// carried from pass to pass until the passes' shares have paid it; a
// connection in debt is not read. Copies not made after all (for a reader
// without room, or closing) are paid back. A pass in which nothing could be
// read counts as the passes the largest debt needs: every connection gets
// those shares at once, so every debt is paid by the host's idle time too,
// never by waiting on a clock.
//
// The work of a pass is bounded by the budget, not by how fast the readers
// take it. A pass takes one frame that costs more than the pass has left
// beside its budget; any other such frame waits with its connection (which
// is not read meanwhile). The scheduler keeps their order and gives them
// the next pass's first turns (NetHostScheduler::TakeTurns), each taking its
// frame alone whatever its credit: so a frame waits one pass more for each
// frame that began to wait before it (at most kMaxPeers passes), however
// much the others send and whoever is dropped meanwhile.
// The host program's own connection is neither charged nor held: the
// program's sends never stall for what others send.
//
// Each connection's credit and share, and what waits for the readers (their
// rooms and shares, parked frames, holds, misses, the floor, the clocks and
// the ids), are decided by NetHostScheduler (net_fairness.h): this thread
// reads, moves bytes and asks it, the order of frames waiting for a pass's
// budget (its turns) among them.
enum class NetPeerState : uint8_t {
  kReading,   // read and served each pass within its share
  kHeldBack,  // in debt: not read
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
    NetWaitingFrame waiting;  // a frame read that waits with it
    uint64_t readInPass = 0;   // the last pass that looked at it
    std::vector<NetPlayer*> players;  // the peers records it announced and holds, in order
    // the ids of those a broadcast reaches (the named ones), in order: kept
    // beside players so a broadcast copies a list instead of looking at records
    std::vector<uint16_t> listeners;
    bool readable = false;    // found by the pass's readiness wait
    bool writable = false;
    bool sendBlocked = false;  // the last send left bytes: the next waits for writable
    bool paced = false;  // bytes wait while the system holds its pace's worth
    NetFrameReader reader;
  };

  NetPeerConnectionTable();
  int count() const { return count_; }
  bool IsFull() const { return count_ == kCapacity; }
  Entry& operator[](int index) { return entries_[index]; }
  const Entry& operator[](int index) const { return entries_[index]; }
  void Add(int slot, bool isOwn);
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

static_assert(NetHostScheduler::kSlots == kNetSlotCount, "the scheduler knows every slot");
static_assert(NetHostScheduler::kMaxConnections == NetPeerConnectionTable::kCapacity,
              "the scheduler's bound is the table's");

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
  static constexpr double kSlowReaderBytesPerSecond = NetHostScheduler::kSlowReaderBytesPerSecond;

  // --- bounds: what the thread holds at most, and what happens at each ---
  // Peer connections: a newcomer to a full table takes the place of the one
  // that has held no player the longest, else it is closed at once. The host
  // program's own connection is in the table from the start and never goes.
  static constexpr int kMaxPeers = NetPeerConnectionTable::kCapacity;
  // Players one connection may hold at once (its query record included);
  // announcements beyond get no id.
  static constexpr int kMaxPlayersPerConnection = 64;
  // Bytes (and run records, NetSendQueue::Footprint) waiting for one
  // connection: the room its sources share and every source's window. The
  // scheduler keeps a queue within it; a peer whose queue would pass it all
  // the same is dropped.
  static constexpr size_t kMaxQueuedBytes = NetHostScheduler::kMaxQueuedBytes;
  // What the system may hold for a peer besides, sent and not yet taken.
  static constexpr int kSystemSendBytes = 64 * 1024;
  // Frames waiting for a pass's budget or held for a reader: one a
  // connection; frames parked for readers: NetHostScheduler::kParkBytes a
  // connection.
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
  // of the 65,179 ids (101 to 0xFEFF), which never run dry.
  static constexpr double kIdQuarantineMs = 60000;
  static constexpr double kIdsPerSecond = 2;
  static constexpr double kIdsInAll = kMaxPeers * kMaxPlayersPerConnection;
  static constexpr double kIdsPerSecondInAll = 512;
  // With these, the host holds at most about 64 MB above its idle size
  // whatever its peers send: the queues 128 x 320 KiB (their buffers a
  // quarter more), the parked frames 128 x 16 KiB, their bookkeeping of sources 128 x 128 records, the
  // spare frame nodes 2,048 x 1 KiB, the readers 128 x 8 KiB, the players
  // 8,192 records, the id indexes 576 KiB, the quarantine 1 MiB, the events
  // 4,096, the waiting frames 128 x 1 KiB and one inbox of 1,024 frames per
  // own player.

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
  // copiesCharged: the broadcast copies its sender paid for.
  void TakeFrame(const NetFrameBuffer& frame, int sourceSlot, int64_t copiesCharged = 0);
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
    int64_t copies;  // the broadcast copies in full
    int64_t net;   // what it costs the pass: the copies to be dropped left out
  };
  FrameCost CostOf(const NetFrameBuffer& frame, int source) const;
  struct PassBudget {
    int64_t left = kPassBudget;
    int64_t cost = 0;
    bool beyondTaken = false;  // the one frame a pass beyond what is left
    uint32_t read = 0;
    uint32_t peerFrames = 0;  // the host program's own connection's not counted
  };
  void ReadConnection(int index, PassBudget& pass);
  bool MayTake(const Entry& sender, const NetFrameBuffer& frame);
  void Wait(Entry& peer, const NetFrameBuffer& frame, bool forRoom);
  void Charge(int sourceSlot, int64_t cost);
  void ChargeEntry(Entry& peer, int64_t cost);
  void UpdateHold(Entry& peer);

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
  uint16_t TakeId();

  // net_routing.cpp: the list phase
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetPacketNode& packet);
  void AddPeer(const NetPacketNode& packet);
  void DeliverToInbox(NetPlayer* player, NetPacketNode* node);
  void CollectHostAnswers();

  // net_sending.cpp: queues and sends
  // paid: the copies were paid for as the frame was read (a relayed
  // message); else they are charged here (the host's answers)
  void Send(int slot, const NetFrameBuffer& frame, int sourceSlot, bool paid);
  void Broadcast(const NetPacketNode& packet);
  void PayBackUnserved(const NetPacketNode& packet);
  void Queue(int index, const NetFrameBuffer& frame, const uint16_t* tos, size_t copies, int sourceSlot,
             bool broadcast, bool paid, double nowMs);
  void Made(int sourceSlot, size_t copies, size_t made, bool paid, int64_t copyCost);
  void Flush(Entry& peer);

  NetSession* session_;
  int listenSlot_ = -1;
  int connectionSlot_ = -1;
  // The host's end of its own connection: frames for the host's players are
  // handed to them directly, never sent through a socket this thread would
  // also have to read.
  int ownSlot_ = -1;
  NetPeerConnectionTable peers_;
  NetHostScheduler rules_{kIdsInAll};
  NetFrameReader hostReader_;
  NetList staged_;    // frames read this pass, for incoming
  uint64_t pass_ = 0;
  NetList spareFrames_;  // frame nodes to fill again, taken without the mutex
  std::vector<NetPlayer*> byId_;  // every id to its peers record, null when none
  uint32_t namedPeers_ = 0;  // peers records with an id and a name
  // the named records in the order of peers, for the id query
  std::vector<NetPlayer*> namedInOrder_;
  struct Departure {
    uint16_t id;
    double atMs;
  };
  std::deque<Departure> departedIds_;  // ids that left, the oldest first
  static constexpr size_t kOwnChunkBytes = 64 * 1024;
  std::vector<uint8_t> ownChunk_;  // outbox bytes on their way, copied out of its lock
  int framesEach_ = kFramesPerPass;  // this pass's shares
  int passStart_ = 0;  // the index of the connection the next pass reads first
  bool readNothing_ = false;  // the last pass read no frame of a peer
  uint64_t copiesDropped_ = 0;
  uint32_t heldPeak_ = 0;
  uint32_t passFramesPeak_ = 0;
  uint32_t ownFramesPeak_ = 0;
  // broadcast copies of peers: paid as their frames were read, settled for
  // players that came or went before they were served (and for frames never
  // served, paid back in full), paid back (not made), made
  uint64_t copiesCharged_ = 0;
  int64_t copiesSettled_ = 0;
  uint64_t copiesPaidBack_ = 0;
  uint64_t copiesMade_ = 0;
  int64_t passCostPeak_ = 0;
  bool hostReadable_ = true;
  bool hostWritable_ = false;
  bool listenerReadable_ = false;
  bool flushDue_ = false;  // a queue grew past the size worth sending at once
  bool activity_ = true;
  bool wokeForNothing_ = false;
};
