// The session's network thread: reads the host's frames, and in the hosting
// program accepts peers, answers queries and relays messages. It waits only in
// its readiness wait between passes: reads take what is there, sends hand a
// connection what it takes at once and queue the rest, and nothing is sent
// while the mutex is held. This file runs the passes, the reads, the rule of
// fairness and this program's own sends.
#include <algorithm>
#include <cstring>
#include <memory>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

namespace {

constexpr uint32_t kIdlePassMs = 10;
// How soon a pass looks again at a reader whose system holds its pace's worth.
constexpr uint32_t kPacedPassMs = 2;

}  // namespace

NetworkThread::NetworkThread(NetSession* session) : session_(session), byId_(0x10000, nullptr) {
  NetSessionLock lock(session_);
  listenSlot_ = session_->listenSlot;
  connectionSlot_ = session_->connectionSlot;
  ownSlot_ = session_->ownPeerSlot;
  session_->ownPeerSlot = -1;
  session_->endError = 0;
  session_->load = NetHostLoad{};
  if (ownSlot_ >= 0) {
    peers_.Add(ownSlot_, true);
    rules_.Open(ownSlot_, platform::MonotonicNowMs(), true);
  }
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
  {
    NetSessionLock lock(session_);
    if (session_->stopRequest) return false;
  }
  // the shares come back before the wait, so that a connection whose debt
  // they (or the last pass's paybacks) paid is waited for too
  if (listenSlot_ != -1) RenewShares();
  AwaitReadiness();
  activity_ = false;
  if (!SendOwnFrames()) return false;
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
  bool ownWaiting;
  {
    std::lock_guard<std::mutex> lock(session_->outbox.lock);
    ownWaiting = session_->outbox.queue.Pending() > 0;
  }
  NetSlotReadiness wanted[kMaxPeers + 2];
  int count = 0;
  wanted[count].slot = connectionSlot_;
  wanted[count].wantWrite = ownWaiting;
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
    Entry& peer = peers_[i];
    wanted[count].slot = peer.slot;
    wanted[count].wantRead = peer.state == NetPeerState::kReading && !peer.waiting.has;
    wanted[count++].wantWrite =
        peer.state != NetPeerState::kClosing && !peer.paced && rules_.Out(peer.slot).Pending() > 0;
    if (peer.paced && waitMs > kPacedPassMs) waitMs = kPacedPassMs;
  }
  const int ready = NetWaitSlots(wanted, count, static_cast<int>(waitMs));
  if (ready < 0) {
    // nothing is known: everything is tried once, after a pause
    RtSleep(kIdlePassMs);
    for (int i = 0; i < count; ++i) wanted[i].readable = wanted[i].writable = true;
  }
  wokeForNothing_ = ready > 0 && waitMs > 0;
  hostReadable_ = wanted[0].readable;
  hostWritable_ = wanted[0].writable;
  listenerReadable_ = acceptJoins && wanted[listenerAt].readable;
  for (int i = 0; i < peers_.count(); ++i) {
    peers_[i].readable = wanted[listenerAt + 1 + i].readable;
    peers_[i].writable = wanted[listenerAt + 1 + i].writable;
  }
}

// --- the rule of fairness ---

// The shares come back (NetHostScheduler::RenewShares), and with them each
// connection's hold.
void NetworkThread::RenewShares() {
  const int connections = std::max(peers_.count(), 1);
  framesEach_ = std::min(std::max(kPassFrames / connections, kMinFrames), kFramesPerPass);
  rules_.RenewShares(connections, kPassBudget, kMinShare, readNothing_);
  for (int i = 0; i < peers_.count(); ++i) UpdateHold(peers_[i]);
}

// What a frame costs its sender: its reading, and for a broadcast every copy
// it will make by what the index of ids says now (full), sent by the
// connection at index source. Its sender's own player gets no copy. A
// unicast's one copy is not charged: the frames a pass reads bound it, and
// within them a share always covers it. net leaves out the broadcast copies
// beyond the sender's share of each reader's room, which are missed and paid
// back: what the frame will cost the pass.
NetworkThread::FrameCost NetworkThread::CostOf(const NetFrameBuffer& frame, int source) const {
  const int64_t size = frame.size();
  const int64_t cost = size + kFrameCost;
  if (frame.type() != kFrameMessage || frame.to() != kToEverybody) return {cost, 0, cost};
  const int64_t look = cost + kCopyCost * peers_.count();
  const NetPlayer* sender = PeerById(frame.from());
  const bool ownListener = sender != nullptr && sender->slot == peers_[source].slot && !sender->isQuery;
  int64_t reached = 0;
  for (int i = 0; i < peers_.count(); ++i) {
    const Entry& reader = peers_[i];
    if (reader.state == NetPeerState::kClosing || reader.listeners.empty()) continue;
    const size_t copies = reader.listeners.size() - (i == source && ownListener ? 1 : 0);
    reached += static_cast<int64_t>(rules_.CopiesFit(peers_[source].slot, reader.slot, static_cast<size_t>(size), copies));
  }
  const int64_t copy = size + kCopyCost;
  const int64_t made = static_cast<int64_t>(namedPeers_) - (ownListener ? 1 : 0);
  return {look + made * copy, made, look + reached * copy};
}

void NetworkThread::Charge(int sourceSlot, int64_t cost) {
  const int source = peers_.IndexOfSlot(sourceSlot);
  if (source >= 0) ChargeEntry(peers_[source], cost);
}

void NetworkThread::ChargeEntry(Entry& peer, int64_t cost) {
  rules_.Charge(peer.slot, cost);
  // a payback lets it go at the next pass's start, where every hold is looked at
  if (rules_.InDebt(peer.slot)) UpdateHold(peer);
}

// Whether the connection is held back: in debt. The host program's own
// connection never is.
void NetworkThread::UpdateHold(Entry& peer) {
  if (peer.state == NetPeerState::kClosing) return;
  peer.state = rules_.InDebt(peer.slot) ? NetPeerState::kHeldBack : NetPeerState::kReading;
}

// --- reading ---

// A connection is read again in a pass only while what the last receive
// brought can hold more: a receive that would find nothing is a system call
// saved, and passes come often under a stream of frames.
bool NetworkThread::ReadHost() {
  if (!hostReadable_ && !hostReader_.MayHaveMore()) return true;
  for (int i = 0; i < kFramesPerPass; ++i) {
    if (i > 0 && !hostReader_.MayHaveMore()) break;
    int result = hostReader_.ReadSlot(connectionSlot_, platform::MonotonicNowMs(), NetStallTimeout());
    if (result == 0) {
      NetSessionLock lock(session_);
      session_->endError = NetLastReceiveWasReset() ? kNetErrorReset : kNetErrorNotConnected;
      return false;
    }
    if (result != 1) return true;
    TakeFrame(hostReader_.frame(), connectionSlot_);
  }
  return true;
}

// Within its share, each frame paid as it is read: a connection in debt, or
// with a frame waiting, is not read. The scheduler's turns come first (the
// connections whose frames waited for a pass's budget); then every other
// from one further on than the last pass began. A pass takes one frame that
// costs more than it has left (a frame bigger than the whole budget among
// them) beside its budget; any other such frame waits. So a pass's frames
// cost at most its budget and one frame, and smaller frames are never held
// up by a big one.
void NetworkThread::ReadPeers() {
  ++pass_;
  rules_.BeginPass();
  PassBudget pass;
  for (int slot : rules_.TakeTurns()) {
    const int i = peers_.IndexOfSlot(slot);
    if (i >= 0) ReadConnection(i, pass);
  }
  const int count = peers_.count();
  if (passStart_ >= count) passStart_ = 0;
  for (int k = 0; k < count; ++k) ReadConnection((passStart_ + k) % count, pass);
  passCostPeak_ = std::max(passCostPeak_, pass.cost);
  passFramesPeak_ = std::max(passFramesPeak_, pass.peerFrames);
  ++passStart_;
  readNothing_ = pass.read == 0;
}

// The connection's frames of this pass, as far as the scheduler lets it
// read: a turn for a frame that waited for the budget takes that frame, and
// every other what its share and its credit allow.
void NetworkThread::ReadConnection(int index, PassBudget& pass) {
  Entry& peer = peers_[index];
  if (peer.readInPass == pass_ || peer.state == NetPeerState::kClosing) return;
  peer.readInPass = pass_;
  const bool inTurn = peer.waiting.ForBudget();
  if (!inTurn && peer.state != NetPeerState::kReading) return;
  if (!peer.waiting.has && !peer.readable && !peer.reader.MayHaveMore()) return;
  // the stall clock of what it holds stood while the host did not read it
  rules_.ReadAgain(peer.slot, peer.reader, platform::MonotonicNowMs());
  const int frames = peer.isOwn ? kFramesPerPass : framesEach_;
  const uint32_t readBefore = pass.read;
  for (int n = 0; n < frames && rules_.MayRead(peer.slot, n, inTurn); ++n) {
    if (!peer.waiting.has) {
      if (n > 0 && !peer.reader.MayHaveMore()) break;
      const int result = peer.reader.ReadSlot(peer.slot, platform::MonotonicNowMs(), NetStallTimeout());
      if (result == 0) {
        // Dropped after the list phase, so that what it sent before closing
        // is still served; nothing is sent to it any more.
        MarkClosing(peer);
        break;
      }
      if (result != 1) break;
    }
    const NetFrameBuffer& frame = peer.waiting.has ? peer.waiting.frame : peer.reader.frame();
    if (!MayTake(peer, frame)) {
      Wait(peer, frame, true);
      break;
    }
    const FrameCost cost = peer.isOwn ? FrameCost{0, 0, 0} : CostOf(frame, index);
    if (cost.net > pass.left) {
      if (pass.beyondTaken) {
        Wait(peer, frame, false);
        break;
      }
      pass.beyondTaken = true;
    } else {
      pass.left -= cost.net;
    }
    if (peer.waiting.ForBudget()) rules_.TookWaitingFrame(peer.slot, pass_);
    pass.cost += cost.net;
    copiesCharged_ += static_cast<uint64_t>(cost.copies);
    ChargeEntry(peer, cost.full);
    TakeFrame(frame, peer.slot, cost.copies);
    peer.waiting.has = peer.waiting.forRoom = false;
    ++pass.read;
    if (!peer.isOwn) ++pass.peerFrames;
  }
  if (peer.isOwn) ownFramesPeak_ = std::max(ownFramesPeak_, pass.read - readBefore);
}

// The frame keeps its sender from being read until the reader it is for has
// room (forRoom), else until its turn in a pass with budget for it.
void NetworkThread::Wait(Entry& peer, const NetFrameBuffer& frame, bool forRoom) {
  if (!peer.waiting.has) peer.waiting.frame = frame;
  if (!forRoom) rules_.WaitForBudget(peer.slot, pass_, !peer.waiting.ForBudget());
  peer.waiting.has = true;
  peer.waiting.forRoom = forRoom;
}

// Whether the scheduler lets the sender take the frame now: the reader it
// will queue bytes for (a unicast's addressee, or the sender itself for the
// host's answer) has room for them, or the sender has room to park it (its
// reader is checked again as it is served). Broadcasts, frames for nobody
// and the host program's own frames need none.
bool NetworkThread::MayTake(const Entry& sender, const NetFrameBuffer& frame) {
  if (sender.isOwn) return true;
  int readerSlot = sender.slot;
  size_t bytes = 0;
  switch (frame.type()) {
    case kFrameMessage: {
      if (frame.to() == kToEverybody) return true;
      const NetPlayer* addressee = PeerById(frame.to());
      // an addressee not known now may be given its id in this pass
      readerSlot = addressee == nullptr ? -1 : addressee->slot;
      bytes = static_cast<size_t>(frame.size());
      break;
    }
    case kFrameAnnounce:
    case kFrameCountQuery:
    case kFrameIdQuery:
    case kFrameJoinCheck:
      bytes = kNetHeaderBytes + 2;
      break;
    case kFrameNameQuery:
      bytes = kNetHeaderBytes + kNetNameBytes;
      break;
    default:
      return true;
  }
  return rules_.MayTake(sender.slot, readerSlot, bytes, platform::MonotonicNowMs());
}

// Staged without the mutex: incoming takes the pass's frames in one step.
void NetworkThread::TakeFrame(const NetFrameBuffer& frame, int sourceSlot, int64_t copiesCharged) {
  NetPacketNode* node = NewPacket(frame, sourceSlot);
  node->copiesCharged = static_cast<int32_t>(copiesCharged);
  staged_.Append(node);
  activity_ = true;
}

NetPacketNode* NetworkThread::NewPacket(const NetFrameBuffer& frame, int sourceSlot) {
  NetPacketNode* node = static_cast<NetPacketNode*>(spareFrames_.TakeFirst());
  if (node == nullptr) node = new NetPacketNode;
  std::memcpy(node->frame.bytes, frame.bytes, static_cast<size_t>(frame.size()) + 1);
  node->sourceSlot = sourceSlot;
  node->copiesCharged = 0;
  return node;
}

// The node must be a NetPacketNode unlinked from every list. The thread keeps
// as many spare nodes as one pass may read, so a flood of small frames costs
// no allocation per frame (and no more memory than one pass's frames).
void NetworkThread::Recycle(NetListNode* node) { spareFrames_.AppendOrDelete(node, kMaxSpareNodes); }

// --- this program's own frames to the host ---

// Hands the connection what it takes of the outbox now. A connection that
// fails, or leaves the oldest byte waiting for the stall time, ends the
// session: false, with the reason in endError.
bool NetworkThread::SendOwnFrames() {
  // The bytes go out without the outbox's lock held, so a send of the main
  // thread never waits on this one's system call: the queue keeps them until
  // they are taken, and the main thread sends directly only into an empty one.
  std::vector<uint8_t>& chunk = ownChunk_;
  {
    std::lock_guard<std::mutex> lock(session_->outbox.lock);
    const NetSendQueue& queue = session_->outbox.queue;
    if (queue.Pending() == 0) return true;
    chunk.assign(queue.Front(), queue.Front() + std::min(queue.FrontSize(), kOwnChunkBytes));
  }
  const int n = NetSendAvailable(connectionSlot_, chunk.data(), static_cast<int>(chunk.size()));
  uint32_t failure = 0;
  if (n < 0) failure = NetLastError() ? NetLastError() : kNetErrorNotConnected;
  {
    std::lock_guard<std::mutex> lock(session_->outbox.lock);
    NetSendQueue& queue = session_->outbox.queue;
    if (n > 0) {
      activity_ = true;
      queue.Taken(static_cast<size_t>(n));
    }
    if (failure == 0 && queue.OldestWaitMs(platform::MonotonicNowMs()) > NetStallTimeout()) failure = kNetErrorStalled;
  }
  if (failure == 0) return true;
  NetSessionLock lock(session_);
  session_->endError = failure;
  return false;
}

void NetworkThread::Exit() {
  uint32_t endError;
  {
    NetSessionLock lock(session_);
    endError = session_->endError;
  }
  {
    // what the connection takes at once of the last frames (the leave
    // frames of a program that ends) still goes; later sends fail with the
    // reason the session ended
    std::lock_guard<std::mutex> lock(session_->outbox.lock);
    NetOutbox& outbox = session_->outbox;
    for (NetSendQueue& queue = outbox.queue; queue.FrontSize() > 0;) {
      const int n = NetSendAvailable(connectionSlot_, queue.Front(), static_cast<int>(queue.FrontSize()));
      if (n <= 0) break;
      queue.Taken(static_cast<size_t>(n));
    }
    outbox.queue.Clear();
    outbox.slot = -1;
    outbox.endError = endError;
  }
  {
    NetSessionLock lock(session_);
    for (int i = 0; i < peers_.count(); ++i) NetCloseSlot(peers_[i].slot);
    peers_.Clear();
    session_->threadRunning = 0;
    session_->stopRequest = 1;
  }
  // the reason reaches the program through the session (endError, stored
  // before threadRunning fell), never through this thread's last error
  NetCloseSessionSockets(session_);
}

uint32_t NetThreadMain(void* session) {
  std::unique_ptr<NetworkThread> thread(new NetworkThread(static_cast<NetSession*>(session)));
  thread->Run();
  return 0;
}
