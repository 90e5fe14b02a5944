// The hosting network thread's sends: each frame for a peer joins its queue
// (charged to the connection it came from, and subject to the backpressure
// rule of network_thread.h), and each queue is handed to its connection as
// it takes it, so no peer can hold the thread in a send.
#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"

namespace {

// A queue this long is handed to its connection in the middle of the list
// phase (with the mutex released), so a burst reaches a reader that keeps up
// before its queue nears the bound.
constexpr size_t kFlushAtBytes = 32 * 1024;

}  // namespace

// The frame (with to replaced unless it is kKeepTo) joins what slot is sent,
// charged to the connection on sourceSlot. The host's own players get theirs
// staged for the next pass instead. A peer whose queue would pass the bound
// is dropped, and sent nothing more.
void NetworkThread::Send(int slot, const NetFrameBuffer& frame, uint32_t to, int sourceSlot, bool broadcast) {
  const size_t size = static_cast<size_t>(frame.size());
  Charge(sourceSlot, static_cast<int64_t>(size) + kCopyCost);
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
  Entry& peer = peers_[index];
  if (peer.state == NetPeerState::kClosing) return;
  const double now = platform::MonotonicNowMs();
  const int source = peers_.IndexOfSlot(sourceSlot);
  // the backpressure rule: a source filling a reader that is behind
  const size_t waiting = peer.out.Pending();
  const bool filling = source >= 0 && source != index && waiting >= kHoldBackAtBytes &&
                       peer.out.BytesFrom(sourceSlot) * peer.out.Sources() >= waiting && !ReaderIsSlow(peer, now);
  if (filling && broadcast) {
    ++copiesDropped_;
    return;
  }
  if (peer.out.Footprint() + size > kMaxQueuedBytes) {
    MarkClosing(peer);
    return;
  }
  uint8_t* copy = peer.out.Append(frame.bytes, size, now, sourceSlot);
  if (to != kKeepTo) {
    copy[3] = static_cast<uint8_t>(to);
    copy[4] = static_cast<uint8_t>(to >> 8);
  }
  if (peer.out.Pending() >= kFlushAtBytes) flushDue_ = true;
  if (filling) {
    peers_[source].heldFor = slot;
    UpdateHold(peers_[source]);
  }
}

// Hands the connection what it takes now; what stays waits for the next pass.
void NetworkThread::Flush(Entry& peer) {
  NetSendQueue& out = peer.out;
  if (peer.state == NetPeerState::kClosing || out.Pending() == 0) return;
  const int n = NetSendAvailable(peer.slot, out.Front(), static_cast<int>(out.Pending()));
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

// Every queue that got bytes or found its connection ready is handed over.
void NetworkThread::SendOutgoing() {
  flushDue_ = false;
  for (int i = 0; i < peers_.count(); ++i) {
    Entry& peer = peers_[i];
    // a queue that found its connection full waits for the readiness wait to
    // say its connection takes more
    if (peer.out.Pending() > 0 && (!peer.waitsForRoom || peer.writable)) Flush(peer);
  }
}
