// The session's network thread: announces local players, reads the host's
// frames, and in the hosting program accepts peers, answers queries and relays
// messages. It never blocks on a read and never sends while holding the mutex.
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

namespace {

constexpr uint32_t kIdlePassMs = 10;
// Frames taken from one connection in one pass, so a flood cannot hold the
// thread in one place.
constexpr int kFramesPerPass = 64;
// Mail nobody takes and answers nobody asked for stop piling up here; what
// comes beyond is dropped.
constexpr uint32_t kMaxInboxFrames = 4096;
constexpr uint32_t kMaxReplies = 64;

NetPacketNode* CopyFrame(const NetFrame& frame, int sourceSlot) {
  NetPacketNode* node = new NetPacketNode;
  std::memcpy(node->frame.bytes, frame.bytes, static_cast<size_t>(frame.size()) + 1);
  node->sourceSlot = sourceSlot;
  return node;
}

NetPlayer* FindPlayer(const NetList& list, uint16_t id) {
  for (NetListNode* node = list.first; node; node = node->next)
    if (static_cast<NetPlayer*>(node)->id == id) return static_cast<NetPlayer*>(node);
  return nullptr;
}

}  // namespace

NetworkThread::NetworkThread(NetSession* session) : session_(session) {
  NetSessionLock lock(session_);
  listenSlot_ = session_->listenSlot;
  connectionSlot_ = session_->connectionSlot;
}

NetworkThread::~NetworkThread() {
  for (int i = 0; i < peerCount_; ++i) NetCloseSlot(peers_[i].slot);
}

// The running flags were set before the thread started: setting them here
// again would undo a stop asked for in between.
void NetworkThread::Run() {
  while (Pass()) {
  }
  Exit();
}

bool NetworkThread::Pass() {
  activity_ = false;
  {
    NetSessionLock lock(session_);
    if (session_->stopRequest) return false;
  }
  AnnounceNewPlayers();
  if (!ReadHost()) return false;
  if (listenSlot_ != -1) {
    AcceptPeer();
    ReadPeers();
  }
  ListPhase();
  DropClosedPeers();
  SendOutgoing();
  if (activity_)
    wokeForNothing_ = false;
  else
    AwaitActivity();
  return true;
}

// The idle pause between passes, cut short when a connection has something
// to read. A wake that brought nothing to do (a socket stuck in an error, say)
// makes the next pause a plain sleep, so such a socket cannot spin the thread.
void NetworkThread::AwaitActivity() {
  if (wokeForNothing_) {
    wokeForNothing_ = false;
    RtSleep(kIdlePassMs);
    return;
  }
  int watched[kMaxPeers + 2];
  int count = 0;
  watched[count++] = connectionSlot_;
  bool acceptJoins;
  {
    NetSessionLock lock(session_);
    acceptJoins = session_->acceptJoins != 0;
  }
  if (listenSlot_ != -1 && acceptJoins) watched[count++] = listenSlot_;
  for (int i = 0; i < peerCount_; ++i) watched[count++] = peers_[i].slot;
  const int ready = NetWaitAnyReadable(watched, count, kIdlePassMs);
  if (ready < 0) RtSleep(kIdlePassMs);
  wokeForNothing_ = ready > 0;
}

void NetworkThread::AnnounceNewPlayers() {
  for (;;) {
    NetFrame frame;
    {
      NetSessionLock lock(session_);
      NetPlayer* player = FindPlayer(session_->players, kIdNew);
      if (player == nullptr) return;
      uint8_t payload[kAnnouncePayload] = {};
      for (int b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(static_cast<uint32_t>(player->slot) >> (8 * b));
      payload[4] = static_cast<uint8_t>(player->id);
      payload[5] = static_cast<uint8_t>(player->id >> 8);
      payload[6] = player->isQuery;
      payload[7] = player->reserved;
      std::memcpy(payload + 8, player->name, kNetNameBytes - 1);
      frame.Set(kFrameAnnounce, kToHost, 0, payload, kAnnouncePayload);
      player->id = kIdWaiting;
    }
    NetSendFrame(connectionSlot_, frame);
    activity_ = true;
  }
}

bool NetworkThread::ReadHost() {
  for (int i = 0; i < kFramesPerPass; ++i) {
    int result = hostReader_.ReadSlot(connectionSlot_, platform::MonotonicNowMs(), NetStallTimeout());
    if (result == 0) return false;
    if (result != 1) return true;
    TakeFrame(hostReader_.frame(), connectionSlot_);
  }
  return true;
}

void NetworkThread::TakeFrame(const NetFrame& frame, int sourceSlot) {
  NetPacketNode* node = CopyFrame(frame, sourceSlot);
  NetSessionLock lock(session_);
  session_->incoming.Append(node);
  activity_ = true;
}

void NetworkThread::AcceptPeer() {
  {
    NetSessionLock lock(session_);
    if (!session_->acceptJoins) return;
  }
  int slot = NetTcpAccept(listenSlot_, nullptr);
  if (slot < 0) return;
  activity_ = true;
  if (peerCount_ == kMaxPeers) {
    // A full table takes nobody more: the newcomer is closed at once.
    NetCloseSlot(slot);
    return;
  }
  peers_[peerCount_].slot = slot;
  peers_[peerCount_].reader.Reset();
  ++peerCount_;
}

void NetworkThread::ReadPeers() {
  for (int i = 0; i < peerCount_; ++i) {
    int result = 1;
    for (int n = 0; n < kFramesPerPass && result == 1; ++n) {
      result = peers_[i].reader.ReadSlot(peers_[i].slot, platform::MonotonicNowMs(), NetStallTimeout());
      if (result != 1) break;
      NetFrame frame = peers_[i].reader.frame();
      if (frame.type() == kFrameAnnounce) frame.SetFrom(static_cast<uint16_t>(i));
      TakeFrame(frame, peers_[i].slot);
    }
    // Dropped after the list phase, so that what it sent before closing
    // (leave frames, say) is still served as coming from a held connection.
    if (result == 0) closing_.push_back(peers_[i].slot);
  }
}

void NetworkThread::DropClosedPeers() {
  for (int slot : closing_) {
    const int index = PeerIndexOfSlot(slot);
    if (index >= 0) DropPeer(index);
  }
  closing_.clear();
}

void NetworkThread::DropPeer(int index) {
  const int slot = peers_[index].slot;
  {
    NetSessionLock lock(session_);
    for (NetListNode* node = session_->peers.first; node; node = node->next) {
      NetPlayer* peer = static_cast<NetPlayer*>(node);
      if (peer->slot != slot) continue;
      ReportLeave(peer->id);
      session_->peers.Unlink(peer);
      delete peer;
      break;
    }
  }
  NetCloseSlot(slot);
  --peerCount_;
  if (index != peerCount_) {
    peers_[index].slot = peers_[peerCount_].slot;
    peers_[index].reader = peers_[peerCount_].reader;
  }
  peers_[peerCount_].slot = -1;
  activity_ = true;
}

// Under the mutex.
void NetworkThread::ReportLeave(uint16_t id) {
  if (!session_->active) return;
  NetEvent* event = new NetEvent;
  event->id = id;
  session_->events.Append(event);
}

int NetworkThread::PeerIndexOfSlot(int slot) const {
  for (int i = 0; i < peerCount_; ++i)
    if (peers_[i].slot == slot) return i;
  return -1;
}

void NetworkThread::Answer(uint16_t askerId, const NetFrame& answer) {
  NetPlayer* asker = FindPlayer(session_->peers, askerId);
  if (asker) outgoing_.push_back(Outgoing{asker->slot, answer});
}

void NetworkThread::ListPhase() {
  NetSessionLock lock(session_);
  DeliverMessages();
  if (listenSlot_ != -1) ServeAsHost();
  CollectHostAnswers();
  session_->incoming.Clear();
}

void NetworkThread::DeliverMessages() {
  NetList& incoming = session_->incoming;
  for (NetListNode* node = incoming.first; node;) {
    NetListNode* next = node->next;
    const NetFrame& frame = static_cast<NetPacketNode*>(node)->frame;
    if (frame.type() == kFrameMessage) {
      for (NetListNode* p = session_->players.first; p; p = p->next) {
        NetPlayer* player = static_cast<NetPlayer*>(p);
        if (player->id != frame.to()) continue;
        if (player->messages.count < kMaxInboxFrames) player->messages.Append(CopyFrame(frame, -1));
        if (frame.to() != kToEverybody) {
          incoming.Unlink(node);
          delete node;
          break;
        }
      }
    }
    node = next;
  }
}

void NetworkThread::ServeAsHost() {
  NetList& incoming = session_->incoming;
  if (incoming.count > 0) activity_ = true;
  for (NetListNode* node = incoming.first; node;) {
    NetListNode* next = node->next;
    NetPacketNode* packet = static_cast<NetPacketNode*>(node);
    if (ServeFrame(*packet)) {
      incoming.Unlink(node);
      delete node;
    }
    node = next;
  }
}

bool NetworkThread::ServeFrame(const NetPacketNode& packet) {
  // The host serves only frames of the peer connections it still holds; what
  // comes back on its own connection is its players' mail, never relayed again.
  if (PeerIndexOfSlot(packet.sourceSlot) < 0) return false;
  const NetFrame& frame = packet.frame;
  if (frame.type() == kFrameMessage) {
    RelayMessage(frame);
    return true;
  }
  if (frame.to() != kToHost) return false;
  NetFrame answer;
  const uint16_t asker = frame.from();
  switch (frame.type()) {
    case kFrameAnnounce:
      AddPeer(packet);
      return true;
    case kFrameLeave:
      while (NetPlayer* peer = FindPlayer(session_->peers, asker)) {
        ReportLeave(peer->id);
        session_->peers.Unlink(peer);
        delete peer;
      }
      return true;
    case kFrameCountQuery: {
      uint16_t count = 0;
      for (NetListNode* node = session_->peers.first; node; node = node->next) {
        const NetPlayer* peer = static_cast<NetPlayer*>(node);
        if (!peer->isQuery && IsAssignedId(peer->id)) ++count;
      }
      const uint8_t word[2] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
      answer.Set(kFrameCountQuery, asker, 0, word, 2);
      break;
    }
    case kFrameIdQuery: {
      uint16_t wanted = frame.PayloadWord(), id = 0;
      for (NetListNode* node = session_->peers.first; node && id == 0; node = node->next) {
        const NetPlayer* peer = static_cast<NetPlayer*>(node);
        if (peer->isQuery) continue;
        if (wanted == 0) id = peer->id;
        --wanted;
      }
      const uint8_t word[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
      answer.Set(kFrameIdQuery, asker, 0, word, 2);
      break;
    }
    case kFrameNameQuery: {
      const NetPlayer* peer = FindPlayer(session_->peers, frame.PayloadWord());
      const char* name = peer && peer->name[0] ? peer->name : "NO_DATA";
      answer.Set(kFrameNameQuery, asker, 0, name, static_cast<uint16_t>(strnlen(name, kNetNameBytes - 1)));
      break;
    }
    case kFrameJoinCheck: {
      const uint8_t word[2] = {1, 0};
      answer.Set(kFrameJoinCheck, asker, 0, word, 2);
      break;
    }
    default:
      return false;
  }
  Answer(asker, answer);
  return true;
}

void NetworkThread::RelayMessage(const NetFrame& frame) {
  if (frame.to() != kToEverybody) {
    if (NetPlayer* peer = FindPlayer(session_->peers, frame.to())) outgoing_.push_back(Outgoing{peer->slot, frame});
    return;
  }
  for (NetListNode* node = session_->peers.first; node; node = node->next) {
    const NetPlayer* peer = static_cast<NetPlayer*>(node);
    if (peer->isQuery || peer->reserved || peer->id == frame.from()) continue;
    outgoing_.push_back(Outgoing{peer->slot, frame});
    outgoing_.back().frame.SetTo(peer->id);
  }
}

void NetworkThread::AddPeer(const NetPacketNode& packet) {
  const NetFrame& frame = packet.frame;
  // The frame's from field names the connection by its place in the table:
  // only the connection the frame arrived on may be named.
  const int index = frame.from();
  if (!session_->acceptJoins || index >= peerCount_ || peers_[index].slot != packet.sourceSlot) return;
  if (frame.length() < kAnnouncePayload) return;
  NetPlayer* peer = new NetPlayer;
  peer->slot = packet.sourceSlot;
  peer->isQuery = frame.payload()[6] != 0 ? 1 : 0;
  std::memcpy(peer->name, frame.payload() + 8, kNetNameBytes - 1);
  peer->name[kNetNameBytes - 1] = '\0';
  peer->id = session_->nextId++;
  session_->peers.Append(peer);
  NetFrame answer;
  answer.Set(kFramePlayerId, peer->id, 0);
  outgoing_.push_back(Outgoing{peer->slot, answer});
}

void NetworkThread::CollectHostAnswers() {
  NetList& incoming = session_->incoming;
  for (NetListNode* node = incoming.first; node;) {
    NetListNode* next = node->next;
    NetPacketNode* packet = static_cast<NetPacketNode*>(node);
    const NetFrame& frame = packet->frame;
    // Only the host's connection speaks for the host.
    if (frame.from() == 0 && packet->sourceSlot == connectionSlot_) {
      if (frame.type() == kFramePlayerId) {
        if (NetPlayer* waiting = FindPlayer(session_->players, kIdWaiting)) waiting->id = frame.to();
        incoming.Unlink(node);
        delete node;
      } else if (frame.type() >= kFrameCountQuery) {
        incoming.Unlink(node);
        if (session_->replies.count < kMaxReplies)
          session_->replies.Append(node);
        else
          delete node;
      }
    }
    node = next;
  }
}

void NetworkThread::SendOutgoing() {
  for (const Outgoing& out : outgoing_) NetSendFrame(out.slot, out.frame);
  outgoing_.clear();
}

void NetworkThread::Exit() {
  {
    NetSessionLock lock(session_);
    for (int i = 0; i < peerCount_; ++i) NetCloseSlot(peers_[i].slot);
    peerCount_ = 0;
    session_->threadRunning = 0;
    session_->stopRequest = 1;
  }
  NetCloseSessionSockets(session_);
}

uint32_t NetThreadMain(void* session) {
  std::unique_ptr<NetworkThread> thread(new NetworkThread(static_cast<NetSession*>(session)));
  thread->Run();
  return 0;
}
