// The session's network thread: announces local players, reads the host's
// frames, and in the hosting program accepts peers, answers queries and relays
// messages. It never blocks on a read and never sends while holding the mutex.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

namespace {

constexpr uint32_t kIdlePassMs = 10;
// While frames stream, passes follow each other without a wait, and the
// listener is not watched: it is tried at least this often (milliseconds).
constexpr double kAcceptEveryMs = 5;
// Frames taken from one connection in one pass, so a flood cannot hold the
// thread in one place.
constexpr int kFramesPerPass = 64;
// Mail nobody takes and answers nobody asked for stop piling up here; what
// comes beyond is dropped.
constexpr uint32_t kMaxInboxFrames = 4096;
constexpr uint32_t kMaxReplies = 64;
// Bytes the list phase gathers for sending before it sends them (with the
// mutex released), so that a flood of broadcasts cannot pile up memory.
constexpr size_t kGatherBudgetBytes = 256 * 1024;

NetPlayer* FindPlayer(const NetList& list, uint16_t id) {
  for (NetListNode* node = list.first; node; node = node->next)
    if (static_cast<NetPlayer*>(node)->id == id) return static_cast<NetPlayer*>(node);
  return nullptr;
}

}  // namespace

// --- the peer connection table ---

void NetPeerConnectionTable::Add(int slot) {
  Entry& entry = entries_[count_++];
  entry.slot = slot;
  entry.players = 0;
  entry.reader.Reset();
}

void NetPeerConnectionTable::RemoveAt(int index) {
  --count_;
  if (index != count_) entries_[index] = entries_[count_];
  entries_[count_].slot = -1;
  entries_[count_].players = 0;
}

int NetPeerConnectionTable::IndexOfSlot(int slot) const {
  for (int i = 0; i < count_; ++i)
    if (entries_[i].slot == slot) return i;
  return -1;
}

// --- frame nodes ---

NetPacketNode* NetworkThread::NewPacket(const NetFrameBuffer& frame, int sourceSlot) {
  NetPacketNode* node = static_cast<NetPacketNode*>(spareFrames_.TakeFirst());
  if (node == nullptr) node = new NetPacketNode;
  std::memcpy(node->frame.bytes, frame.bytes, static_cast<size_t>(frame.size()) + 1);
  node->sourceSlot = sourceSlot;
  return node;
}

// The node must be a NetPacketNode unlinked from every list.
void NetworkThread::Recycle(NetListNode* node) {
  spareFrames_.AppendOrDelete(node, kMaxSpareFrames);
}

// --- the passes ---

NetworkThread::NetworkThread(NetSession* session) : session_(session) {
  std::fill(gatheredIndex_, gatheredIndex_ + kNetSlotCount, -1);
  NetSessionLock lock(session_);
  listenSlot_ = session_->listenSlot;
  connectionSlot_ = session_->connectionSlot;
}

NetworkThread::~NetworkThread() {
  staged_.Clear();
  spareFrames_.Clear();
  for (int i = 0; i < peers_.count(); ++i) NetCloseSlot(peers_[i].slot);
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
  SendOutgoing();
  DropClosedPeers();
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
  for (int i = 0; i < peers_.count(); ++i) watched[count++] = peers_[i].slot;
  const int ready = NetWaitAnyReadable(watched, count, kIdlePassMs);
  if (ready < 0) RtSleep(kIdlePassMs);
  wokeForNothing_ = ready > 0;
  acceptDue_ = ready > 0;
}

void NetworkThread::AnnounceNewPlayers() {
  for (;;) {
    NetFrameBuffer frame;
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

// A connection is read once a pass, and again only while what the last
// receive brought can hold more: a receive that would find nothing is a
// system call saved, and passes come often under a stream of frames.
bool NetworkThread::ReadHost() {
  for (int i = 0; i < kFramesPerPass; ++i) {
    if (i > 0 && !hostReader_.MayHaveMore()) break;
    int result = hostReader_.ReadSlot(connectionSlot_, platform::MonotonicNowMs(), NetStallTimeout());
    if (result == 0) return false;
    if (result != 1) return true;
    TakeFrame(hostReader_.frame(), connectionSlot_);
  }
  return true;
}

// Staged without the mutex: incoming takes the pass's frames in one step.
void NetworkThread::TakeFrame(const NetFrameBuffer& frame, int sourceSlot) {
  staged_.Append(NewPacket(frame, sourceSlot));
  activity_ = true;
}

// An accept that finds nobody is a system call a pass spends for nothing, so
// it is tried only after a wait that something woke (the listener, maybe),
// after an accept that took somebody (more may be queued) and every
// kAcceptEveryMs besides.
void NetworkThread::AcceptPeer() {
  const double now = platform::MonotonicNowMs();
  if (!acceptDue_ && now - lastAcceptMs_ < kAcceptEveryMs) return;
  acceptDue_ = false;
  lastAcceptMs_ = now;
  bool idsLeft;
  {
    NetSessionLock lock(session_);
    if (!session_->acceptJoins) return;
    idsLeft = IsAssignedId(session_->nextId);
  }
  int slot = NetTcpAccept(listenSlot_, nullptr);
  if (slot < 0) return;
  activity_ = true;
  acceptDue_ = true;
  // A full table, or a session that has handed out every id, takes nobody
  // more: the newcomer is closed at once.
  if (peers_.IsFull() || !idsLeft) {
    NetCloseSlot(slot);
    return;
  }
  peers_.Add(slot);
}

void NetworkThread::ReadPeers() {
  for (int i = 0; i < peers_.count(); ++i) {
    NetPeerConnectionTable::Entry& peer = peers_[i];
    int result = 1;
    for (int n = 0; n < kFramesPerPass && result == 1; ++n) {
      if (n > 0 && !peer.reader.MayHaveMore()) break;
      result = peer.reader.ReadSlot(peer.slot, platform::MonotonicNowMs(), NetStallTimeout());
      if (result != 1) break;
      NetFrameBuffer frame = peer.reader.frame();
      if (frame.type() == kFrameAnnounce) frame.SetFrom(static_cast<uint16_t>(i));
      TakeFrame(frame, peer.slot);
    }
    // Dropped after the list phase, so that what it sent before closing is
    // still served; nothing is sent to it any more.
    if (result == 0) closing_.push_back(peer.slot);
  }
}

bool NetworkThread::IsClosing(int slot) const {
  for (int closed : closing_)
    if (closed == slot) return true;
  return false;
}

void NetworkThread::DropClosedPeers() {
  for (int slot : closing_) {
    const int index = peers_.IndexOfSlot(slot);
    if (index >= 0) DropPeer(index);
  }
  closing_.clear();
}

// Every player the connection announced goes with it, each reported once.
void NetworkThread::DropPeer(int index) {
  const int slot = peers_[index].slot;
  {
    NetSessionLock lock(session_);
    for (NetListNode* node = session_->peers.first; node;) {
      NetPlayer* peer = static_cast<NetPlayer*>(node);
      node = node->next;
      if (peer->slot == slot) RemovePlayer(peer);
    }
  }
  NetCloseSlot(slot);
  peers_.RemoveAt(index);
  activity_ = true;
}

// Under the mutex: the record leaves peers, reported when hosting.
void NetworkThread::RemovePlayer(NetPlayer* peer) {
  ReportLeave(peer->id);
  const int index = peers_.IndexOfSlot(peer->slot);
  if (index >= 0 && peers_[index].players > 0) --peers_[index].players;
  session_->peers.Unlink(peer);
  delete peer;
}

// Under the mutex.
void NetworkThread::ReportLeave(uint16_t id) {
  if (!session_->active) return;
  NetEvent* event = new NetEvent;
  event->id = id;
  session_->events.Append(event);
}

// Under the mutex: the peers record of id when the connection on slot
// announced it; null for an id of another connection or of nobody, so a
// connection can act only for its own players.
NetPlayer* NetworkThread::OwnedPlayer(uint16_t id, int slot) const {
  NetPlayer* player = FindPlayer(session_->peers, id);
  return player && player->slot == slot ? player : nullptr;
}

// Appends the frame (with to replaced unless it is kKeepTo) to what this pass
// sends to slot.
void NetworkThread::Send(int slot, const NetFrameBuffer& frame, uint32_t to) {
  if (slot < 0 || slot >= kNetSlotCount) return;
  int& index = gatheredIndex_[slot];
  if (index < 0) {
    index = static_cast<int>(gatheredCount_);
    if (gatheredCount_ == gathered_.size()) gathered_.emplace_back();
    gathered_[gatheredCount_].slot = slot;
    gathered_[gatheredCount_].bytes.clear();
    ++gatheredCount_;
  }
  std::vector<uint8_t>& bytes = gathered_[static_cast<size_t>(index)].bytes;
  const size_t at = bytes.size();
  bytes.insert(bytes.end(), frame.bytes, frame.bytes + frame.size());
  if (to != kKeepTo) {
    bytes[at + 3] = static_cast<uint8_t>(to);
    bytes[at + 4] = static_cast<uint8_t>(to >> 8);
  }
  gatheredBytes_ += static_cast<size_t>(frame.size());
}

void NetworkThread::ListPhase() {
  NetSessionLock lock(session_);
  session_->incoming.AppendAll(staged_);
  if (spareFrames_.count == 0) spareFrames_.AppendAll(session_->spareFrames);
  DeliverMessages();
  if (listenSlot_ != -1) ServeAsHost();
  CollectHostAnswers();
  while (NetListNode* node = session_->incoming.TakeFirst()) Recycle(node);
}

void NetworkThread::DeliverMessages() {
  NetList& incoming = session_->incoming;
  for (NetListNode* node = incoming.first; node;) {
    NetListNode* next = node->next;
    const NetPacketNode* packet = static_cast<NetPacketNode*>(node);
    const NetFrameBuffer& frame = packet->frame;
    // on the host, mail straight from a peer counts only from its own players
    // (looked up for mail only: every other frame passes here too)
    const bool forged = frame.type() == kFrameMessage && listenSlot_ != -1 &&
                        packet->sourceSlot != connectionSlot_ &&
                        OwnedPlayer(frame.from(), packet->sourceSlot) == nullptr;
    if (frame.type() == kFrameMessage && !forged) {
      for (NetListNode* p = session_->players.first; p; p = p->next) {
        NetPlayer* player = static_cast<NetPlayer*>(p);
        if (player->id != frame.to()) continue;
        if (frame.to() == kToEverybody) {
          if (player->messages.count < kMaxInboxFrames) player->messages.Append(NewPacket(frame, -1));
          continue;
        }
        // the node itself moves into the inbox
        incoming.Unlink(node);
        player->messages.AppendOrDelete(node, kMaxInboxFrames);
        break;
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
      Recycle(node);
    }
    node = next;
    // Only this thread changes incoming and peers, so the walk survives the
    // mutex being released around the sends.
    if (gatheredBytes_ >= kGatherBudgetBytes) {
      RtMutexUnlock(&session_->mutex);
      SendOutgoing();
      RtMutexLock(&session_->mutex);
    }
  }
}

bool NetworkThread::ServeFrame(const NetPacketNode& packet) {
  // The host serves only frames of the peer connections it still holds; what
  // comes back on its own connection is its players' mail, never relayed again.
  if (peers_.IndexOfSlot(packet.sourceSlot) < 0) return false;
  const NetFrameBuffer& frame = packet.frame;
  if (frame.type() == kFrameAnnounce) {
    if (frame.to() == kToHost) AddPeer(packet);
    return frame.to() == kToHost;
  }
  // Everything else speaks for a player: one the connection did not announce
  // is forged, and the frame is dropped unserved.
  const uint16_t asker = frame.from();
  if (frame.type() != kFrameMessage && frame.to() != kToHost) return false;
  if (OwnedPlayer(asker, packet.sourceSlot) == nullptr) return true;
  if (frame.type() == kFrameMessage) {
    RelayMessage(frame);
    return true;
  }
  NetFrameBuffer answer;
  switch (frame.type()) {
    case kFrameLeave:
      RemovePlayer(OwnedPlayer(asker, packet.sourceSlot));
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
  Send(packet.sourceSlot, answer);
  return true;
}

void NetworkThread::RelayMessage(const NetFrameBuffer& frame) {
  if (frame.to() != kToEverybody) {
    if (NetPlayer* peer = FindPlayer(session_->peers, frame.to())) Send(peer->slot, frame);
    return;
  }
  for (NetListNode* node = session_->peers.first; node; node = node->next) {
    const NetPlayer* peer = static_cast<NetPlayer*>(node);
    if (peer->isQuery || peer->reserved || peer->id == frame.from()) continue;
    Send(peer->slot, frame, peer->id);
  }
}

void NetworkThread::AddPeer(const NetPacketNode& packet) {
  const NetFrameBuffer& frame = packet.frame;
  // The frame's from field names the connection by its place in the table:
  // only the connection the frame arrived on may be named.
  const int index = frame.from();
  if (!session_->acceptJoins || index >= peers_.count() || peers_[index].slot != packet.sourceSlot) return;
  if (frame.length() < kAnnouncePayload) return;
  // Ids are never given twice in a session; when none is left, or the
  // connection holds its most players, the announcement gets none.
  if (!IsAssignedId(session_->nextId) || peers_[index].players >= kMaxPlayersPerConnection) return;
  NetPlayer* peer = new NetPlayer;
  peer->slot = packet.sourceSlot;
  peer->isQuery = frame.payload()[6] != 0 ? 1 : 0;
  std::memcpy(peer->name, frame.payload() + 8, kNetNameBytes - 1);
  peer->name[kNetNameBytes - 1] = '\0';
  peer->id = session_->nextId;
  session_->nextId = peer->id == kLastAssignableId ? kIdsExhausted : static_cast<uint16_t>(peer->id + 1);
  session_->peers.Append(peer);
  ++peers_[index].players;
  NetFrameBuffer answer;
  answer.Set(kFramePlayerId, peer->id, 0);
  Send(peer->slot, answer);
}

void NetworkThread::CollectHostAnswers() {
  NetList& incoming = session_->incoming;
  for (NetListNode* node = incoming.first; node;) {
    NetListNode* next = node->next;
    NetPacketNode* packet = static_cast<NetPacketNode*>(node);
    const NetFrameBuffer& frame = packet->frame;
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

// What the pass gathered for one connection goes out in one send. A
// connection that closed this pass gets nothing; one whose send fails is
// dropped, since a frame cut off half way would garble the rest of its stream.
void NetworkThread::SendOutgoing() {
  for (size_t i = 0; i < gatheredCount_; ++i) {
    Gathered& out = gathered_[i];
    gatheredIndex_[out.slot] = -1;
    const int size = static_cast<int>(out.bytes.size());
    if (!IsClosing(out.slot) && NetSend(out.slot, out.bytes.data(), size, nullptr) != size &&
        peers_.IndexOfSlot(out.slot) >= 0)
      closing_.push_back(out.slot);
    // a burst's buffer is not kept for the passes after it
    if (out.bytes.capacity() > kGatherBudgetBytes) std::vector<uint8_t>().swap(out.bytes);
  }
  gatheredCount_ = 0;
  gatheredBytes_ = 0;
}

void NetworkThread::Exit() {
  {
    NetSessionLock lock(session_);
    for (int i = 0; i < peers_.count(); ++i) NetCloseSlot(peers_[i].slot);
    peers_.Clear();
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
