// The session's network thread: reads the host's frames, and in the hosting
// program accepts peers, answers queries and relays messages. It waits only in
// its readiness wait between passes: reads take what is there, sends hand a
// connection what it takes at once and queue the rest, and nothing is sent
// while the mutex is held.
#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>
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
// Frames for the host's own players waiting for the next pass; beyond, a
// flood's copies for them are dropped.
constexpr uint32_t kMaxStagedForOwn = 4096;
// A queue this long is handed to its connection in the middle of the list
// phase (with the mutex released), so a burst of broadcasts reaches a reader
// that keeps up before its queue nears the bound.
constexpr size_t kFlushAtBytes = 32 * 1024;

NetPlayer* FindPlayer(const NetList& list, uint16_t id) {
  for (NetListNode* node = list.first; node; node = node->next)
    if (static_cast<NetPlayer*>(node)->id == id) return static_cast<NetPlayer*>(node);
  return nullptr;
}

}  // namespace

// --- the peer connection table ---

void NetSendQueue::Append(const uint8_t* from, size_t size, double nowMs) {
  bytes.insert(bytes.end(), from, from + size);
  appended += size;
  if (!marks.empty() && nowMs - marks.back().second < kMarkGrainMs)
    marks.back().first = appended;
  else
    marks.emplace_back(appended, nowMs);
}

void NetSendQueue::Taken(size_t n) {
  head += n;
  sent += n;
  while (!marks.empty() && marks.front().first <= sent) marks.pop_front();
  if (Pending() == 0) {
    bytes.clear();
    head = 0;
  } else if (head >= 32 * 1024 && head * 2 >= bytes.size()) {
    bytes.erase(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(head));
    head = 0;
  }
}

void NetSendQueue::Clear() {
  // a burst's buffer is not kept for the quiet after it
  if (bytes.capacity() > 64 * 1024)
    std::vector<uint8_t>().swap(bytes);
  else
    bytes.clear();
  head = 0;
  appended = sent = 0;
  marks.clear();
}

NetPeerConnectionTable::NetPeerConnectionTable() { std::fill(indexOfSlot_, indexOfSlot_ + kNetSlotCount, -1); }

void NetPeerConnectionTable::Add(int slot, double nowMs, bool isOwn) {
  Entry& entry = entries_[count_];
  entry.slot = slot;
  entry.players = 0;
  entry.idleSinceMs = nowMs;
  entry.isOwn = isOwn;
  entry.closing = false;
  entry.heldFor = -1;
  entry.readable = true;  // read once: it may have sent already
  entry.writable = false;
  entry.waitsForRoom = false;
  entry.reader.Reset();
  entry.out.Clear();
  if (slot >= 0 && slot < kNetSlotCount) indexOfSlot_[slot] = count_;
  ++count_;
}

void NetPeerConnectionTable::RemoveAt(int index) {
  --count_;
  const int slot = entries_[index].slot;
  if (slot >= 0 && slot < kNetSlotCount) indexOfSlot_[slot] = -1;
  if (index != count_) {
    entries_[index] = std::move(entries_[count_]);
    const int moved = entries_[index].slot;
    if (moved >= 0 && moved < kNetSlotCount) indexOfSlot_[moved] = index;
  }
  entries_[count_].slot = -1;
  entries_[count_].players = 0;
  entries_[count_].out.Clear();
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
  NetSessionLock lock(session_);
  listenSlot_ = session_->listenSlot;
  connectionSlot_ = session_->connectionSlot;
  if (listenSlot_ != -1) ownAddress_ = NetLocalAddress(connectionSlot_);
}

NetworkThread::~NetworkThread() {
  staged_.Clear();
  heldBack_.Clear();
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
  {
    NetSessionLock lock(session_);
    if (session_->stopRequest) return false;
  }
  AwaitReadiness();
  activity_ = false;
  if (!ReadHost()) return false;
  if (listenSlot_ != -1) {
    AcceptPeer();
    ReadPeers();
  }
  ListPhase();
  SendOutgoing();
  if (listenSlot_ != -1) {
    DropStalledPeers();
    DropClosedPeers();
  }
  return true;
}

// One readiness wait over every connection: at once after a pass that did
// something, else up to the idle pause. Only what it finds ready is read,
// accepted or sent to. A wait that woke for something the pass then found
// nothing to do with (a socket stuck in an error, say) makes the next pause a
// plain sleep, so such a socket cannot spin the thread.
void NetworkThread::AwaitReadiness() {
  uint32_t waitMs = activity_ ? 0 : kIdlePassMs;
  if (wokeForNothing_ && !activity_) {
    RtSleep(kIdlePassMs);
    waitMs = 0;
  }
  NetSlotReadiness wanted[kMaxPeers + 2];
  int count = 0;
  wanted[count].slot = connectionSlot_;
  wanted[count++].wantRead = true;
  bool acceptJoins = false;
  if (listenSlot_ != -1) {
    NetSessionLock lock(session_);
    acceptJoins = session_->acceptJoins != 0;
  }
  const int listenerAt = count;
  wanted[count].slot = listenSlot_;
  wanted[count++].wantRead = acceptJoins;
  for (int i = 0; i < peers_.count(); ++i) {
    NetPeerConnectionTable::Entry& peer = peers_[i];
    wanted[count].slot = peer.slot;
    wanted[count].wantRead = !peer.closing && !HeldBack(peer);
    wanted[count++].wantWrite = !peer.closing && peer.out.Pending() > 0;
  }
  const int ready = NetWaitSlots(wanted, count, static_cast<int>(waitMs));
  if (ready < 0) {
    // nothing is known: everything is tried once, after a pause
    RtSleep(kIdlePassMs);
    for (int i = 0; i < count; ++i) wanted[i].readable = wanted[i].writable = true;
  }
  wokeForNothing_ = ready > 0 && waitMs > 0;
  hostReadable_ = wanted[0].readable;
  listenerReadable_ = acceptJoins && wanted[listenerAt].readable;
  for (int i = 0; i < peers_.count(); ++i) {
    peers_[i].readable = wanted[listenerAt + 1 + i].readable;
    peers_[i].writable = wanted[listenerAt + 1 + i].writable;
  }
}

// A connection is read again in a pass only while what the last receive
// brought can hold more: a receive that would find nothing is a system call
// saved, and passes come often under a stream of frames.
bool NetworkThread::ReadHost() {
  if (!hostReadable_ && !hostReader_.MayHaveMore()) return true;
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

// One connection a pass, taken when the listener has one waiting. A full
// table makes room by closing the connection that has held no player the
// longest; when every connection holds players, or no id is left to give,
// the newcomer is closed at once.
void NetworkThread::AcceptPeer() {
  if (!listenerReadable_) return;
  bool idsLeft;
  {
    NetSessionLock lock(session_);
    if (!session_->acceptJoins) return;
    idsLeft = IdAvailable();
  }
  NetAddress from;
  int slot = NetTcpAccept(listenSlot_, &from);
  if (slot < 0) return;
  activity_ = true;
  const bool isOwn = ownSlot_ < 0 && ownAddress_.port != 0 && from.ip == ownAddress_.ip && from.port == ownAddress_.port;
  // the host's own connection needs no id and takes nobody's place
  const bool refused = isOwn ? peers_.IsFull() : !idsLeft || (peers_.IsFull() && !MakeRoom());
  if (refused) {
    NetCloseSlot(slot);
    return;
  }
  if (isOwn)
    ownSlot_ = slot;
  else
    NetLimitSendBuffer(slot, kSystemSendBytes);
  peers_.Add(slot, platform::MonotonicNowMs(), isOwn);
}

bool NetworkThread::MakeRoom() {
  int oldest = -1;
  for (int i = 0; i < peers_.count(); ++i) {
    const NetPeerConnectionTable::Entry& peer = peers_[i];
    if (peer.isOwn || peer.players > 0) continue;
    if (oldest < 0 || peer.idleSinceMs < peers_[oldest].idleSinceMs) oldest = i;
  }
  if (oldest < 0) return false;
  DropPeer(oldest);
  return true;
}

void NetworkThread::ReadPeers() {
  const double stallMs = NetStallTimeout();
  for (int i = 0; i < peers_.count(); ++i) {
    NetPeerConnectionTable::Entry& peer = peers_[i];
    if (peer.closing || HeldBack(peer) || (!peer.readable && !peer.reader.MayHaveMore())) continue;
    for (int n = 0; n < kFramesPerPass; ++n) {
      if (n > 0 && !peer.reader.MayHaveMore()) break;
      const int result = peer.reader.ReadSlot(peer.slot, platform::MonotonicNowMs(), stallMs);
      if (result == 0) {
        // Dropped after the list phase, so that what it sent before closing
        // is still served; nothing is sent to it any more.
        MarkClosing(peer);
        break;
      }
      if (result != 1) break;
      TakeFrame(peer.reader.frame(), peer.slot);
    }
  }
}

void NetworkThread::MarkClosing(NetPeerConnectionTable::Entry& peer) {
  if (peer.closing) return;
  peer.closing = true;
  peer.out.Clear();
  activity_ = true;
}

// Whether the queue the connection's frames last filled still holds it back.
bool NetworkThread::HeldBack(NetPeerConnectionTable::Entry& peer) {
  if (peer.heldFor < 0) return false;
  const int index = peers_.IndexOfSlot(peer.heldFor);
  if (index < 0 || peers_[index].closing || peers_[index].out.Pending() < kHoldBackAtBytes ||
      peers_[index].out.OldestWaitMs(platform::MonotonicNowMs()) >= kSlowReaderMs)
    peer.heldFor = -1;
  return peer.heldFor >= 0;
}

// The clocks of every connection: a frame begun and not finished, a byte
// queued and not taken, and (except the host's own) no player held, each for
// the stall time, drop it. Frames do not keep a connection without players.
void NetworkThread::DropStalledPeers() {
  const double now = platform::MonotonicNowMs();
  const double stallMs = NetStallTimeout();
  for (int i = 0; i < peers_.count(); ++i) {
    NetPeerConnectionTable::Entry& peer = peers_[i];
    if (peer.closing) continue;
    const bool queueStalled = peer.out.OldestWaitMs(now) > stallMs;
    const bool idle = !peer.isOwn && peer.players == 0 && now - peer.idleSinceMs > stallMs;
    if (queueStalled || idle || peer.reader.Stalled(now, stallMs)) MarkClosing(peer);
  }
}

// From the end, so that the entry moved into a dropped one's place was
// looked at already.
void NetworkThread::DropClosedPeers() {
  for (int i = peers_.count() - 1; i >= 0; --i)
    if (peers_[i].closing) DropPeer(i);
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
  if (slot == ownSlot_) ownSlot_ = -1;
  NetCloseSlot(slot);
  peers_.RemoveAt(index);
  activity_ = true;
}

// Under the mutex: the record leaves peers, reported when hosting, and its
// id goes into quarantine.
void NetworkThread::RemovePlayer(NetPlayer* peer) {
  ReportLeave(peer->id);
  if (IsAssignedId(peer->id)) departedIds_.push_back(peer->id);
  const int index = peers_.IndexOfSlot(peer->slot);
  if (index >= 0 && peers_[index].players > 0 && --peers_[index].players == 0)
    peers_[index].idleSinceMs = platform::MonotonicNowMs();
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

// Under the mutex: ids never given come first, in order from 101; after the
// last of them, the id that left longest ago once kIdQuarantine others left
// after it. Ids outside 1..0xFEFF are never given.
bool NetworkThread::IdAvailable() const {
  return IsAssignedId(session_->nextId) || departedIds_.size() > kIdQuarantine;
}

uint16_t NetworkThread::TakeId() {
  if (IsAssignedId(session_->nextId)) {
    const uint16_t id = session_->nextId;
    session_->nextId = id == kLastAssignableId ? kIdsExhausted : static_cast<uint16_t>(id + 1);
    return id;
  }
  const uint16_t id = departedIds_.front();
  departedIds_.pop_front();
  return id;
}

// Under the mutex: the peers record of id when the connection on slot
// announced it; null for an id of another connection or of nobody, so a
// connection can act only for its own players.
NetPlayer* NetworkThread::OwnedPlayer(uint16_t id, int slot) const {
  NetPlayer* player = FindPlayer(session_->peers, id);
  return player && player->slot == slot ? player : nullptr;
}

// The frame (with to replaced unless it is kKeepTo) joins what slot is sent.
// The host's own players get theirs staged for the next pass instead. A peer
// whose queue would pass the bound is dropped, and sent nothing more; a relay
// that fills a queue holds its source back.
void NetworkThread::Send(int slot, const NetFrameBuffer& frame, uint32_t to, int sourceSlot) {
  if (slot == ownSlot_ && ownSlot_ >= 0) {
    if (stagedForOwn_ >= kMaxStagedForOwn) return;
    NetPacketNode* node = NewPacket(frame, connectionSlot_);
    if (to != kKeepTo) node->frame.SetTo(static_cast<uint16_t>(to));
    staged_.Append(node);
    ++stagedForOwn_;
    activity_ = true;
    return;
  }
  const int index = peers_.IndexOfSlot(slot);
  if (index < 0) return;
  NetPeerConnectionTable::Entry& peer = peers_[index];
  if (peer.closing) return;
  const size_t size = static_cast<size_t>(frame.size());
  if (peer.out.Pending() + size > kMaxQueuedBytes) {
    MarkClosing(peer);
    return;
  }
  const double now = platform::MonotonicNowMs();
  const size_t at = peer.out.bytes.size();
  peer.out.Append(frame.bytes, size, now);
  if (to != kKeepTo) {
    peer.out.bytes[at + 3] = static_cast<uint8_t>(to);
    peer.out.bytes[at + 4] = static_cast<uint8_t>(to >> 8);
  }
  if (peer.out.Pending() >= kFlushAtBytes) flushDue_ = true;
  const int source = peers_.IndexOfSlot(sourceSlot);
  if (source >= 0 && source != index && peer.out.Pending() >= kHoldBackAtBytes &&
      peer.out.OldestWaitMs(now) < kSlowReaderMs)
    peers_[source].heldFor = slot;
}

// Hands the connection what it takes now; what stays waits for the next pass.
void NetworkThread::Flush(NetPeerConnectionTable::Entry& peer) {
  NetSendQueue& out = peer.out;
  if (peer.closing || out.Pending() == 0) return;
  const int n = NetSendAvailable(peer.slot, out.bytes.data() + out.head, static_cast<int>(out.Pending()));
  if (n < 0) {
    // a connection that fails a send is dropped: a frame cut off half way
    // would garble the rest of its stream
    MarkClosing(peer);
    return;
  }
  out.Taken(static_cast<size_t>(n));
  peer.waitsForRoom = out.Pending() > 0;
  if (peer.waitsForRoom) peer.writable = false;
}

void NetworkThread::ListPhase() {
  NetSessionLock lock(session_);
  session_->incoming.AppendAll(heldBack_);
  session_->incoming.AppendAll(staged_);
  stagedForOwn_ = 0;
  if (spareFrames_.count == 0) spareFrames_.AppendAll(session_->spareFrames);
  DeliverMessages();
  if (listenSlot_ != -1) ServeAsHost();
  CollectHostAnswers();
  while (NetListNode* node = session_->incoming.TakeFirst()) Recycle(node);
}

// On the host, mail from a peer to one of the host's own players goes into
// its inbox here; the rest of the mail is relayed.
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
    // a broadcast reaches local players as the host's copies addressed to each
    if (frame.type() == kFrameMessage && !forged && frame.to() != kToEverybody) {
      if (NetPlayer* player = FindPlayer(session_->players, frame.to())) {
        // the node itself moves into the inbox
        incoming.Unlink(node);
        player->messages.AppendOrDelete(node, kMaxInboxFrames);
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
    const int source = peers_.IndexOfSlot(packet->sourceSlot);
    if (source >= 0 && peers_[source].heldFor >= 0 && !peers_[source].closing) {
      // the rest of a held-back connection's frames wait, in their order
      incoming.Unlink(node);
      heldBack_.Append(node);
    } else if (ServeFrame(*packet)) {
      incoming.Unlink(node);
      Recycle(node);
    }
    node = next;
    // Only this thread changes incoming and peers, so the walk survives the
    // mutex being released around the sends.
    if (flushDue_) {
      RtMutexUnlock(&session_->mutex);
      SendOutgoing();
      RtMutexLock(&session_->mutex);
    }
  }
}

bool NetworkThread::ServeFrame(const NetPacketNode& packet) {
  // The host serves only frames of the peer connections it holds (one that
  // closed in this pass still has what it sent before served); what comes
  // back on its own connection is its players' mail, never relayed again.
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
    RelayMessage(frame, packet.sourceSlot);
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

void NetworkThread::RelayMessage(const NetFrameBuffer& frame, int sourceSlot) {
  if (frame.to() != kToEverybody) {
    if (NetPlayer* peer = FindPlayer(session_->peers, frame.to())) Send(peer->slot, frame, kKeepTo, sourceSlot);
    return;
  }
  for (NetListNode* node = session_->peers.first; node; node = node->next) {
    const NetPlayer* peer = static_cast<NetPlayer*>(node);
    if (peer->isQuery || peer->reserved || peer->id == frame.from()) continue;
    Send(peer->slot, frame, peer->id, sourceSlot);
  }
}

// The player belongs to the connection the announcement arrived on; whatever
// its from field says is not looked at.
void NetworkThread::AddPeer(const NetPacketNode& packet) {
  const NetFrameBuffer& frame = packet.frame;
  NetPeerConnectionTable::Entry& connection = peers_[peers_.IndexOfSlot(packet.sourceSlot)];
  if (!session_->acceptJoins || frame.length() < kAnnouncePayload) return;
  // When no id is left to give, or the connection holds its most players,
  // the announcement gets none.
  if (!IdAvailable() || connection.players >= kMaxPlayersPerConnection) return;
  NetPlayer* peer = new NetPlayer;
  peer->slot = packet.sourceSlot;
  peer->isQuery = frame.payload()[6] != 0 ? 1 : 0;
  std::memcpy(peer->name, frame.payload() + 8, kNetNameBytes - 1);
  peer->name[kNetNameBytes - 1] = '\0';
  peer->id = TakeId();
  session_->peers.Append(peer);
  ++connection.players;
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
        Recycle(node);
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

// Every queue that got bytes or found its connection ready is handed over.
void NetworkThread::SendOutgoing() {
  flushDue_ = false;
  for (int i = 0; i < peers_.count(); ++i) {
    NetPeerConnectionTable::Entry& peer = peers_[i];
    // a queue that found its connection full waits for the readiness wait to say its
    // connection takes more
    if (peer.out.Pending() > 0 && (!peer.waitsForRoom || peer.writable)) Flush(peer);
  }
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
