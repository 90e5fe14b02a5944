// The network thread's state: the peer connections the host accepted (each
// with its frame reader, its queue of bytes to send and the number of players
// it holds), the reader of the host connection, and the ids that left.
#pragma once
#include <cstdint>
#include <deque>
#include <utility>
#include <vector>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"

// Bytes for one connection that it has not taken yet. A pass appends what it
// sends and hands the connection as much as it takes at once; the rest waits
// for the next pass, so no peer can hold the thread in a send. The queue
// remembers when its bytes came (to kMarkGrainMs), so the age of the oldest
// byte still waiting is known: progress that leaves old bytes behind does not
// make them young.
struct NetSendQueue {
  static constexpr double kMarkGrainMs = 10;
  std::vector<uint8_t> bytes;
  size_t head = 0;  // bytes[head..] are still to go
  uint64_t appended = 0, sent = 0;  // bytes ever queued and ever taken
  // (total queued at the end of a run of appends, when the run began)
  std::deque<std::pair<uint64_t, double>> marks;

  size_t Pending() const { return bytes.size() - head; }
  void Append(const uint8_t* from, size_t size, double nowMs);
  void Taken(size_t n);
  // How long the oldest byte still waiting has waited; 0 when none waits.
  double OldestWaitMs(double nowMs) const { return marks.empty() ? 0 : nowMs - marks.front().second; }
  void Clear();
};

// The connections a host accepted, known by their index; entries
// 0..count-1 are in use, and a removed entry takes the last one's place.
class NetPeerConnectionTable {
 public:
  static constexpr int kCapacity = 128;
  struct Entry {
    int slot = -1;
    int players = 0;          // peers records the connection announced and holds
    double idleSinceMs = 0;   // since when it holds no player (from its accept)
    bool isOwn = false;       // the host program's own connection
    bool closing = false;     // dropped at the end of the pass; sent nothing more
    int heldFor = -1;         // the slot whose full queue holds this one's frames back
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
  static constexpr int kMaxPeers = NetPeerConnectionTable::kCapacity;
  // The players one connection may hold at once (its hidden query record
  // included); announcements beyond are dropped.
  static constexpr int kMaxPlayersPerConnection = 64;
  // Bytes waiting for one connection at most: a peer whose queue would pass
  // this is dropped. A peer whose queue has not been empty for the stall time
  // is dropped too, however much of it went out meanwhile.
  static constexpr size_t kMaxQueuedBytes = 256 * 1024;
  // What the system may hold for a peer besides, sent and not yet taken.
  static constexpr int kSystemSendBytes = 64 * 1024;
  // A connection whose frames are relayed into a queue this long is read no
  // more (and what it sent waits) until that queue is shorter again: a reader
  // that keeps up holds back the peers that flood it. A queue whose oldest
  // byte has waited kSlowReaderMs holds nobody back: it is a slow reader, and
  // the bound or the stall time ends it.
  static constexpr size_t kHoldBackAtBytes = 64 * 1024;
  static constexpr double kSlowReaderMs = 250;
  // An id that left is given again only after this many other ids left
  // after it; until then frames for it are dropped as for nobody.
  static constexpr size_t kIdQuarantine = 32768;

  explicit NetworkThread(NetSession* session);
  ~NetworkThread();
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // Passes until a stop is asked for or the host connection closes.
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

  // A node holding a copy of frame, a spare one when there is one.
  NetPacketNode* NewPacket(const NetFrameBuffer& frame, int sourceSlot);
  void Recycle(NetListNode* node);
  void AwaitReadiness();
  bool ReadHost();
  void AcceptPeer();
  bool MakeRoom();
  void ReadPeers();
  void DropStalledPeers();
  void DropClosedPeers();
  void DropPeer(int index);
  void MarkClosing(NetPeerConnectionTable::Entry& peer);
  void ReportLeave(uint16_t id);
  NetPlayer* OwnedPlayer(uint16_t id, int slot) const;
  void RemovePlayer(NetPlayer* peer);
  bool IdAvailable() const;
  uint16_t TakeId();
  void Send(int slot, const NetFrameBuffer& frame, uint32_t to = kKeepTo, int sourceSlot = -1);
  bool HeldBack(NetPeerConnectionTable::Entry& peer);
  void Flush(NetPeerConnectionTable::Entry& peer);
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetFrameBuffer& frame, int sourceSlot);
  void AddPeer(const NetPacketNode& packet);
  void CollectHostAnswers();
  void Exit();

  NetSession* session_;
  int listenSlot_ = -1;
  int connectionSlot_ = -1;
  // The host's own connection as the listener sees it: frames for it are
  // handed to the host's players directly, never sent through the socket
  // this thread would also have to read.
  NetAddress ownAddress_;
  int ownSlot_ = -1;
  NetPeerConnectionTable peers_;
  NetFrameReader hostReader_;
  NetList staged_;  // frames read this pass, for incoming
  NetList heldBack_;  // frames of held-back connections, served first when let go
  uint32_t stagedForOwn_ = 0;  // frames in staged_ handed to the host's players
  NetList spareFrames_;  // frame nodes to fill again, taken without the mutex
  std::deque<uint16_t> departedIds_;  // ids that left, the oldest first
  bool hostReadable_ = true;
  bool listenerReadable_ = false;
  bool flushDue_ = false;  // a queue grew past the size worth sending at once
  bool activity_ = true;
  bool wokeForNothing_ = false;
};
