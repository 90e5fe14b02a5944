// The network thread's state: the peer connections the host accepted (each
// with its frame reader), the reader of the host connection, and the frames
// the current pass will send once the session mutex is released.
#pragma once
#include <vector>

#include "runtime/net/net_frames.h"

struct NetSession;
struct NetPacketNode;

class NetworkThread {
 public:
  static constexpr int kMaxPeers = 128;

  explicit NetworkThread(NetSession* session);
  ~NetworkThread();
  NetworkThread(const NetworkThread&) = delete;
  NetworkThread& operator=(const NetworkThread&) = delete;

  // Passes until a stop is asked for or the host connection closes.
  void Run();
  // One pass; false when the thread is to end.
  bool Pass();

  // A frame read from sourceSlot, staged for the list phase.
  void TakeFrame(const NetFrame& frame, int sourceSlot);
  // Delivery, the host's answers and relays, and the collection of the host's
  // answers over the staged frames; then the sends.
  void ListPhase();
  void SendOutgoing();

 private:
  struct Peer {
    int slot = -1;
    NetFrameReader reader;
  };
  struct Outgoing {
    int slot;
    NetFrame frame;
  };

  void AwaitActivity();
  void AnnounceNewPlayers();
  bool ReadHost();
  void AcceptPeer();
  void ReadPeers();
  void DropClosedPeers();
  void DropPeer(int index);
  void ReportLeave(uint16_t id);
  int PeerIndexOfSlot(int slot) const;
  void Answer(uint16_t askerId, const NetFrame& answer);
  void DeliverMessages();
  void ServeAsHost();
  bool ServeFrame(const NetPacketNode& packet);
  void RelayMessage(const NetFrame& frame);
  void AddPeer(const NetPacketNode& packet);
  void CollectHostAnswers();
  void Exit();

  NetSession* session_;
  int listenSlot_ = -1;
  int connectionSlot_ = -1;
  Peer peers_[kMaxPeers];
  int peerCount_ = 0;
  NetFrameReader hostReader_;
  std::vector<Outgoing> outgoing_;
  std::vector<int> closing_;  // peer slots that closed in this pass
  bool activity_ = false;
  bool wokeForNothing_ = false;
};
