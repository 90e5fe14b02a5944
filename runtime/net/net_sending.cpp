// The hosting network thread's sends: each frame for a peer joins its queue
// (charged to the connection it came from, and subject to the backpressure
// rule of network_thread.h), and each queue is handed to its connection as
// it takes it, so no peer can hold the thread in a send.
#include <algorithm>
#include <cstdint>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

namespace {

// A queue this long is handed to its connection in the middle of the list
// phase (with the mutex released), so a burst reaches a reader that keeps up
// before its queue nears the bound.
constexpr size_t kFlushAtBytes = 16 * 1024;

}  // namespace

// The frame joins what slot is sent, from the connection on sourceSlot.
void NetworkThread::Send(int slot, const NetFrameBuffer& frame, int sourceSlot, bool paid) {
  const uint16_t addressee = frame.to();
  const int index = peers_.IndexOfSlot(slot);
  if (index >= 0) Queue(index, frame, &addressee, 1, sourceSlot, false, paid, platform::MonotonicNowMs());
}

// A copy for every named player but the sender, each with its id as to,
// queued a connection at a time. Its sender paid for the copies as the frame
// was read, by the players named then: a difference since (players that came
// or went in between) is settled here, so the sender pays for the copies
// made.
void NetworkThread::Broadcast(const NetPacketNode& packet) {
  const NetFrameBuffer& frame = packet.frame;
  const int sourceSlot = packet.sourceSlot;
  const double now = platform::MonotonicNowMs();
  const int source = peers_.IndexOfSlot(sourceSlot);
  if (source < 0) return;
  int64_t copiesTried = 0;
  for (int i = 0; i < peers_.count(); ++i) {
    const std::vector<uint16_t>& listeners = peers_[i].listeners;
    if (listeners.empty()) continue;
    if (i != source) {
      copiesTried += static_cast<int64_t>(listeners.size());
      Queue(i, frame, listeners.data(), listeners.size(), sourceSlot, true, true, now);
      continue;
    }
    // the sender's own connection: its other players
    uint16_t tos[kMaxPlayersPerConnection];
    size_t copies = 0;
    for (uint16_t id : listeners)
      if (id != frame.from()) tos[copies++] = id;
    copiesTried += static_cast<int64_t>(copies);
    Queue(i, frame, tos, copies, sourceSlot, true, true, now);
  }
  if (!peers_[source].isOwn && copiesTried != packet.copiesCharged) {
    copiesSettled_ += copiesTried - packet.copiesCharged;
    Charge(sourceSlot, (copiesTried - packet.copiesCharged) * (frame.size() + kCopyCost));
  }
}

// A frame read and paid for that is not served (forged, or of no use): the
// copies its sender paid for are paid back.
void NetworkThread::PayBackUnserved(const NetPacketNode& packet) {
  if (packet.copiesCharged == 0) return;
  copiesSettled_ -= packet.copiesCharged;
  Charge(packet.sourceSlot, -static_cast<int64_t>(packet.copiesCharged) * (packet.frame.size() + kCopyCost));
}

// The copies join the queue of the connection at index, from the one on
// sourceSlot; the host's own players get their mail in their inboxes at once.
// The scheduler decides on each against the room of the reader it is served
// to: broadcast copies beyond the source's share are missed (paid back to
// their sender, as are those for a connection that is closing), a unicast
// beyond it is parked with its sender or missed. A peer whose queue would
// pass the bound all the same is dropped, and sent nothing more.
void NetworkThread::Queue(int index, const NetFrameBuffer& frame, const uint16_t* tos, size_t copies, int sourceSlot,
                          bool broadcast, bool paid, double now) {
  Entry& peer = peers_[index];
  const size_t size = static_cast<size_t>(frame.size());
  const auto costOf = [&](size_t n) { return static_cast<int64_t>(n * (size + kCopyCost)); };
  if (peer.slot == ownSlot_) {
    if (!paid) Charge(sourceSlot, costOf(copies));
    if (frame.type() != kFrameMessage) {
      // an answer of the host: collected behind the frames being served
      session_->incoming.Append(NewPacket(frame, connectionSlot_));
      activity_ = true;
      return;
    }
    size_t made = 0;
    for (size_t i = 0; i < copies; ++i) {
      NetPlayer* player = nullptr;
      for (NetListNode* node = session_->players.first; node && !player; node = node->next)
        if (static_cast<NetPlayer*>(node)->id == tos[i]) player = static_cast<NetPlayer*>(node);
      if (player == nullptr) continue;
      NetPacketNode* node = NewPacket(frame, sourceSlot);
      node->frame.SetTo(tos[i]);
      DeliverToInbox(player, node);
      ++made;
    }
    Made(sourceSlot, copies, made, broadcast && paid, static_cast<int64_t>(size + kCopyCost));
    activity_ = true;
    return;
  }
  if (copies == 0) return;
  size_t made = 0;
  NetSendQueue& out = rules_.Out(peer.slot);
  if (peer.state != NetPeerState::kClosing && out.Footprint() + size + NetSendQueue::kRunBytes > kMaxQueuedBytes) {
    // the scheduler keeps a queue within its bound: a safety net
    MarkClosing(peer);
  } else if (peer.state != NetPeerState::kClosing && broadcast) {
    made = rules_.QueueCopies(sourceSlot, peer.slot, frame.bytes, size, tos, copies, now);
  } else if (peer.state != NetPeerState::kClosing) {
    // a unicast or an answer: queued, or parked with its sender (still to be
    // made), or missed
    const NetHostScheduler::Serve served = rules_.Unicast(sourceSlot, peer.slot, frame.bytes, size, now);
    made = served == NetHostScheduler::Serve::kMissed ? 0 : 1;
  } else {
    copiesDropped_ += copies;
  }
  Made(sourceSlot, copies, made, broadcast && paid, static_cast<int64_t>(size + kCopyCost));
  if (!paid) Charge(sourceSlot, costOf(made));
  if (out.Pending() >= kFlushAtBytes) flushDue_ = true;
}

// Of copies paid as their frame was read, made were made: the others are
// paid back.
void NetworkThread::Made(int sourceSlot, size_t copies, size_t made, bool paid, int64_t copyCost) {
  const int source = peers_.IndexOfSlot(sourceSlot);
  if (!paid || source < 0 || peers_[source].isOwn) return;
  copiesMade_ += made;
  copiesPaidBack_ += copies - made;
  if (made < copies) Charge(sourceSlot, -static_cast<int64_t>(copies - made) * copyCost);
}

// Hands the connection what it takes now, while what the system holds unsent
// for it stays below the mark its pace sets; what stays waits for the next
// pass.
void NetworkThread::Flush(Entry& peer) {
  NetSendQueue& out = rules_.Out(peer.slot);
  peer.paced = false;
  if (peer.state == NetPeerState::kClosing || out.Pending() == 0) return;
  const double now = platform::MonotonicNowMs();
  const size_t most = kSystemSendBytes;
  const int unsent = rules_.AsksUnsent(peer.slot, most, now) ? NetUnsentBytes(peer.slot) : -1;
  size_t room = rules_.Offer(peer.slot, unsent, most, now);
  bool full = false;
  while (room > 0 && out.FrontSize() > 0) {
    // whole frames: what is staged is the room and at most one frame more,
    // and a frame cut at the mark would leave the reader's system a part
    const size_t want = out.FrontSize();
    const int n = NetSendAvailable(peer.slot, out.Front(), static_cast<int>(want));
    if (n < 0) {
      // a connection that fails a send is dropped: a frame cut off half way
      // would garble the rest of its stream
      MarkClosing(peer);
      return;
    }
    rules_.Took(peer.slot, static_cast<size_t>(n), now);
    // what a reader took may make room for a sender waiting for it
    if (n > 0) activity_ = true;
    room = static_cast<size_t>(n) < room ? room - static_cast<size_t>(n) : 0;
    if (static_cast<size_t>(n) < want) {
      full = true;
      break;
    }
  }
  // below the mark the system's room is waited for; at the mark, the pass
  // looks again after a short wait, for the connection stays writable
  peer.sendBlocked = full;
  if (full) peer.writable = false;
  peer.paced = !full && out.Pending() > 0;
}

// Every queue that got bytes or found its connection ready is handed over.
void NetworkThread::SendOutgoing() {
  flushDue_ = false;
  for (int i = 0; i < peers_.count(); ++i) {
    Entry& peer = peers_[i];
    // a queue that found its connection full waits for the readiness wait to
    // say its connection takes more
    if (rules_.Out(peer.slot).Pending() > 0 && (!peer.sendBlocked || peer.writable)) Flush(peer);
  }
  // what the readers took makes room for frames parked for them
  rules_.Unpark(platform::MonotonicNowMs());
}
