// The network thread's state: the peer connections the host accepted (each
// with its frame reader and the number of players it holds), the reader of
// the host connection, and the frames the current pass will send once the
// session mutex is released.
#pragma once
#include <cstdint>
#include <vector>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"


// The connections a host accepted, known by their index; entries
// 0..count-1 are in use, and a removed entry takes the last one's place.
class NetPeerConnectionTable {
 public:
  static constexpr int kCapacity = 128;
  struct Entry {
    int slot = -1;
    int players = 0;  // peers records the connection announced and holds
    NetFrameReader reader;
  };

  int count() const { return count_; }
  bool IsFull() const { return count_ == kCapacity; }
  Entry& operator[](int index) { return entries_[index]; }
  const Entry& operator[](int index) const { return entries_[index]; }
  void Add(int slot);
  void Clear() {
    while (count_ > 0) RemoveAt(count_ - 1);
  }
  void RemoveAt(int index);
  // The index of the entry of slot, -1 when none holds it.
  int IndexOfSlot(int slot) const;

 private:
  Entry entries_[kCapacity];
  int count_ = 0;
};

class NetworkThread {
 public:
  static constexpr int kMaxPeers = NetPeerConnectionTable::kCapacity;
  // The players one connection may hold at once (its hidden query record
  // included); announcements beyond are dropped.
  static constexpr int kMaxPlayersPerConnection = 64;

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
  struct Gathered {
    int slot = -1;
    std::vector<uint8_t> bytes;
  };
  static constexpr uint32_t kKeepTo = 0x10000;

  // A node holding a copy of frame, a spare one when there is one.
  NetPacketNode* NewPacket(const NetFrameBuffer& frame, int sourceSlot);
  void Recycle(NetListNode* node);
  void AwaitActivity();
  void AnnounceNewPlayers();
  bool ReadHost();
  void AcceptPeer();
  void ReadPeers();
  void DropClosedPeers();
  void DropPeer(int index);
  void ReportLeave(uint16_t id);
  bool IsClosing(int slot) const;
  NetPlayer* OwnedPlayer(uint16_t id, int slot) const;
  void RemovePlayer(NetPlayer* peer);
  void Send(int slot, const NetFrameBuffer& frame, uint32_t to = kKeepTo);
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetFrameBuffer& frame);
  void AddPeer(const NetPacketNode& packet);
  void CollectHostAnswers();
  void Exit();

  NetSession* session_;
  int listenSlot_ = -1;
  int connectionSlot_ = -1;
  NetPeerConnectionTable peers_;
  NetFrameReader hostReader_;
  NetList staged_;  // frames read this pass, for incoming
  NetList spareFrames_;  // frame nodes to fill again, taken without the mutex
  // What the pass sends, one entry per connection in first-use order, and
  // each slot's entry (-1 none).
  std::vector<Gathered> gathered_;
  size_t gatheredCount_ = 0;
  size_t gatheredBytes_ = 0;
  int gatheredIndex_[kNetSlotCount];
  std::vector<int> closing_;  // peer slots that closed or failed in this pass
  bool activity_ = false;
  bool wokeForNothing_ = false;
  bool acceptDue_ = true;     // the next pass tries an accept whenever it came
  double lastAcceptMs_ = 0;   // when the last accept was tried
};
