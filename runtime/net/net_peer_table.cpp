// The hosting network thread's connections, players and ids: accepting a
// newcomer (or making room for one), dropping connections that closed,
// stalled or hold nobody, and handing out and taking back ids.
#include <algorithm>
#include <iterator>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

// --- the peer connection table ---

NetPeerConnectionTable::NetPeerConnectionTable() { std::fill(indexOfSlot_, indexOfSlot_ + kNetSlotCount, -1); }

void NetPeerConnectionTable::Add(int slot, bool isOwn) {
  Entry& entry = entries_[count_];
  entry.slot = slot;
  entry.isOwn = isOwn;
  entry.state = NetPeerState::kReading;
  entry.waiting.has = entry.waiting.forRoom = false;
  entry.readInPass = 0;
  entry.players.clear();
  entry.listeners.clear();
  entry.readable = true;  // read once: it may have sent already
  entry.writable = false;
  entry.sendBlocked = false;
  entry.paced = false;
  entry.reader.Reset();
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
  entries_[count_].players.clear();
  entries_[count_].listeners.clear();
}

// --- accepting ---

// One connection a pass, taken when the listener has one waiting. A full
// table makes room by closing the connection that has held no player the
// longest; when every connection holds players, or no id is left to give,
// the newcomer is closed at once. The host's own connection never comes
// through the listener: it is in the table from the start.
void NetworkThread::AcceptPeer() {
  if (!listenerReadable_) return;
  bool idsLeft;
  {
    NetSessionLock lock(session_);
    if (!session_->acceptJoins) return;
    idsLeft = IdAvailable(platform::MonotonicNowMs());
  }
  NetAddress from;
  int slot = NetTcpAccept(listenSlot_, &from);
  if (slot < 0) return;
  activity_ = true;
  if (!idsLeft || (peers_.IsFull() && !MakeRoom())) {
    NetCloseSlot(slot);
    return;
  }
  NetLimitSendBuffer(slot, kSystemSendBytes);
  peers_.Add(slot, false);
  rules_.Open(slot, platform::MonotonicNowMs(), false);
}

bool NetworkThread::MakeRoom() {
  const int idle = peers_.IndexOfSlot(rules_.IdleLongest());
  if (idle < 0) return false;
  DropPeer(idle);
  return true;
}

// --- dropping ---

void NetworkThread::MarkClosing(Entry& peer) {
  if (peer.state == NetPeerState::kClosing) return;
  peer.state = NetPeerState::kClosing;
  rules_.Out(peer.slot).Clear();
  activity_ = true;
}

// The clocks of every connection: a frame begun and not finished, and
// (except the host's own) no player held, each for the stall time, drop it;
// so does the scheduler's judging of it as a reader. A frame's clock stands
// while the host does not read the connection (in debt, or a frame waiting):
// the host's own holding never counts against it. Frames do not keep a
// connection without players.
void NetworkThread::DropStalledPeers() {
  const double now = platform::MonotonicNowMs();
  const double stallMs = NetStallTimeout();
  for (int i = 0; i < peers_.count(); ++i) {
    Entry& peer = peers_[i];
    if (peer.state == NetPeerState::kClosing || peer.isOwn) continue;
    const bool notRead = peer.state != NetPeerState::kReading || peer.waiting.has;
    if (rules_.FrameStalled(peer.slot, peer.reader, notRead, now, stallMs) ||
        rules_.Judge(peer.slot, now, stallMs) != NetHostScheduler::Drop::kKeep)
      MarkClosing(peer);
  }
}

// From the end, so that the entry moved into a dropped one's place was
// looked at already. The host's own connection closes only with the session.
void NetworkThread::DropClosedPeers() {
  for (int i = peers_.count() - 1; i >= 0; --i)
    if (peers_[i].state == NetPeerState::kClosing) DropPeer(i);
}

// Every player the connection announced goes with it, each reported once,
// and its waiting frame unserved.
void NetworkThread::DropPeer(int index) {
  const int slot = peers_[index].slot;
  if (!peers_[index].players.empty()) {
    NetSessionLock lock(session_);
    const std::vector<NetPlayer*> leaving = peers_[index].players;
    for (NetPlayer* peer : leaving) RemovePlayer(peer);
  }
  if (slot == ownSlot_) ownSlot_ = -1;
  NetCloseSlot(slot);
  peers_.RemoveAt(index);
  rules_.Close(slot);
  activity_ = true;
}

// --- players and ids ---

// Under the mutex: the record leaves peers and the index, reported when
// hosting, and its id goes into quarantine.
void NetworkThread::RemovePlayer(NetPlayer* peer) {
  ReportLeave(peer->id);
  if (byId_[peer->id] == peer) byId_[peer->id] = nullptr;
  if (!peer->isQuery && IsAssignedId(peer->id)) --namedPeers_;
  if (!peer->isQuery) {
    // most leave soon after they came or with their connection: looked for from the end
    auto named = std::find(namedInOrder_.rbegin(), namedInOrder_.rend(), peer);
    if (named != namedInOrder_.rend()) namedInOrder_.erase(std::next(named).base());
  }
  if (IsAssignedId(peer->id)) departedIds_.push_back(Departure{peer->id, platform::MonotonicNowMs()});
  const int index = peers_.IndexOfSlot(peer->slot);
  if (index >= 0) {
    std::vector<NetPlayer*>& held = peers_[index].players;
    held.erase(std::remove(held.begin(), held.end(), peer), held.end());
    std::vector<uint16_t>& listeners = peers_[index].listeners;
    listeners.erase(std::remove(listeners.begin(), listeners.end(), peer->id), listeners.end());
    rules_.Idle(peer->slot).Left(platform::MonotonicNowMs());
  }
  session_->peers.Unlink(peer);
  delete peer;
}

// Under the mutex. At the bound the oldest departure goes (NetPopEvent takes
// the most recent first), counted.
void NetworkThread::ReportLeave(uint16_t id) {
  if (!session_->active) return;
  if (session_->events.count >= kMaxEvents) {
    delete session_->events.TakeFirst();
    ++session_->load.eventsDropped;
  }
  NetEvent* event = new NetEvent;
  event->id = id;
  session_->events.Append(event);
}

// Under the mutex: the peers record of id when the connection on slot
// announced it; null for an id of another connection or of nobody, so a
// connection can act only for its own players.
NetPlayer* NetworkThread::OwnedPlayer(uint16_t id, int slot) const {
  NetPlayer* player = PeerById(id);
  return player && player->slot == slot ? player : nullptr;
}

// Under the mutex: ids never given come first, in order from 101; after the
// last of them, the id that left longest ago once it has been gone for
// kIdQuarantineMs. Ids outside 1..0xFEFF are never given.
bool NetworkThread::IdAvailable(double nowMs) const {
  return IsAssignedId(session_->nextId) ||
         (!departedIds_.empty() && nowMs - departedIds_.front().atMs >= kIdQuarantineMs);
}

uint16_t NetworkThread::TakeId() {
  if (IsAssignedId(session_->nextId)) {
    const uint16_t id = session_->nextId;
    session_->nextId = id == kLastAssignableId ? kIdsExhausted : static_cast<uint16_t>(id + 1);
    return id;
  }
  const uint16_t id = departedIds_.front().id;
  departedIds_.pop_front();
  return id;
}
