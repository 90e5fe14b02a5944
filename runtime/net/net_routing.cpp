// The network thread's list phase: mail for this program's players goes into
// their inboxes; on the host, every frame read from a peer is served within
// its connection's share (announcements, leaves, queries) or relayed to its
// addressees, found through the index of ids; and the host's answers to this
// program are collected.
#include <cstring>

#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "runtime/platform/clock.h"

namespace {

NetPlayer* FindLocalPlayer(const NetList& list, uint16_t id) {
  for (NetListNode* node = list.first; node; node = node->next)
    if (static_cast<NetPlayer*>(node)->id == id) return static_cast<NetPlayer*>(node);
  return nullptr;
}

}  // namespace

void NetworkThread::ListPhase() {
  NetSessionLock lock(session_);
  session_->incoming.AppendAll(staged_);
  if (spareFrames_.count == 0) spareFrames_.AppendAll(session_->spareFrames);
  DeliverMessages();
  if (listenSlot_ != -1) ServeAsHost();
  CollectHostAnswers();
  while (NetListNode* node = session_->incoming.TakeFirst()) {
    PayBackUnserved(*static_cast<NetPacketNode*>(node));
    Recycle(node);
  }
  uint32_t held = 0;
  for (int i = 0; i < peers_.count(); ++i) held += peers_[i].waiting.ForRoom() ? 1 : 0;
  heldPeak_ = std::max(heldPeak_, held);
  NetHostLoad& load = session_->load;
  load.heldBackFrames = held;
  load.heldBackPeak = heldPeak_;
  const NetHostScheduler::Counters& rules = rules_.counters();
  load.copiesDropped = copiesDropped_ + rules.missed;
  load.queuePeak = rules.queuePeak;
  load.parkedPeak = rules.parkedPeak;
  load.holdsExpired = rules.holdsExpired;
  load.passFramesPeak = passFramesPeak_;
  load.ownFramesPeak = ownFramesPeak_;
  load.debtsPastIdlePass = rules.debtsPastIdlePass;
  load.copiesCharged = copiesCharged_;
  load.copiesSettled = copiesSettled_;
  load.copiesPaidBack = copiesPaidBack_;
  load.copiesMade = copiesMade_;
  load.charged = rules.charged;
  load.waitPassesPeak = rules.waitPassesPeak;
  load.waitsPastBound = rules.waitsPastBound;
  load.slowReadersDropped = rules.slowDropped;
  load.stuckReadersDropped = rules.stuckDropped;
  session_->load.passCostPeak = passCostPeak_;
  session_->load.debtPeak = rules.debtPeak;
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
      if (NetPlayer* player = FindLocalPlayer(session_->players, frame.to())) {
        // the node itself moves into the inbox
        incoming.Unlink(node);
        DeliverToInbox(player, static_cast<NetPacketNode*>(node));
      }
    }
    node = next;
  }
}

// Under the mutex: the node joins the player's inbox. At the bound, the
// connection with the most frames in it makes room: its newest frame goes,
// or the newcomer when it comes from that connection itself.
void NetworkThread::DeliverToInbox(NetPlayer* player, NetPacketNode* node) {
  NetList& inbox = player->messages;
  if (inbox.count >= kMaxInboxFrames) {
    int most = node->sourceSlot;
    uint32_t mostFrames = player->inboxFrom[most];
    for (const auto& from : player->inboxFrom)
      if (from.second > mostFrames) {
        most = from.first;
        mostFrames = from.second;
      }
    if (most == node->sourceSlot) {
      Recycle(node);
      return;
    }
    for (NetListNode* at = inbox.last; at; at = at->prev)
      if (static_cast<NetPacketNode*>(at)->sourceSlot == most) {
        inbox.Unlink(at);
        Recycle(at);
        if (--player->inboxFrom[most] == 0) player->inboxFrom.erase(most);
        break;
      }
  }
  inbox.Append(node);
  ++player->inboxFrom[node->sourceSlot];
}

// Every frame was paid as it was read, and its room promised.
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
  if (OwnedPlayer(asker, packet.sourceSlot) == nullptr) {
    PayBackUnserved(packet);
    return true;
  }
  if (frame.type() == kFrameMessage) {
    RelayMessage(packet);
    return true;
  }
  NetFrameBuffer answer;
  switch (frame.type()) {
    case kFrameLeave:
      RemovePlayer(OwnedPlayer(asker, packet.sourceSlot));
      return true;
    case kFrameCountQuery: {
      const uint16_t count = static_cast<uint16_t>(namedPeers_);
      const uint8_t word[2] = {static_cast<uint8_t>(count), static_cast<uint8_t>(count >> 8)};
      answer.Set(kFrameCountQuery, asker, 0, word, 2);
      break;
    }
    case kFrameIdQuery: {
      // the n-th named player in the order of peers, from the index
      const uint16_t wanted = frame.PayloadWord();
      const uint16_t id = wanted < namedInOrder_.size() ? namedInOrder_[wanted]->id : 0;
      const uint8_t word[2] = {static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8)};
      answer.Set(kFrameIdQuery, asker, 0, word, 2);
      break;
    }
    case kFrameNameQuery: {
      const NetPlayer* peer = PeerById(frame.PayloadWord());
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
  Send(packet.sourceSlot, answer, packet.sourceSlot, false);
  return true;
}

// A unicast goes to the addressee the index names, and is dropped at once
// when none has the id; a broadcast goes to every named player but the
// sender (net_sending.cpp). Every copy was paid by the sender's connection
// as the frame was read.
void NetworkThread::RelayMessage(const NetPacketNode& packet) {
  const NetFrameBuffer& frame = packet.frame;
  if (frame.to() != kToEverybody) {
    if (NetPlayer* peer = PeerById(frame.to())) Send(peer->slot, frame, packet.sourceSlot, true);
    return;
  }
  Broadcast(packet);
}

// The player belongs to the connection the announcement arrived on; whatever
// its from field says is not looked at.
void NetworkThread::AddPeer(const NetPacketNode& packet) {
  const NetFrameBuffer& frame = packet.frame;
  Entry& connection = peers_[peers_.IndexOfSlot(packet.sourceSlot)];
  if (!session_->acceptJoins || frame.length() < kAnnouncePayload) return;
  // When no id is left to give, the connection holds its most players or has
  // used up its allowance, the announcement gets none.
  const double now = platform::MonotonicNowMs();
  if (!IdAvailable(now) || connection.players.size() >= static_cast<size_t>(kMaxPlayersPerConnection) ||
      !rules_.TakeId(connection.slot, now, kIdsPerSecond, kMaxPlayersPerConnection, kIdsPerSecondInAll, kIdsInAll))
    return;
  NetPlayer* peer = new NetPlayer;
  peer->slot = packet.sourceSlot;
  peer->isQuery = frame.payload()[6] != 0 ? 1 : 0;
  std::memcpy(peer->name, frame.payload() + 8, kNetNameBytes - 1);
  peer->name[kNetNameBytes - 1] = '\0';
  peer->id = TakeId();
  session_->peers.Append(peer);
  byId_[peer->id] = peer;
  if (!peer->isQuery) {
    ++namedPeers_;
    namedInOrder_.push_back(peer);
  }
  connection.players.push_back(peer);
  rules_.Idle(connection.slot).Joined();
  if (!peer->isQuery && !peer->reserved) connection.listeners.push_back(peer->id);
  NetFrameBuffer answer;
  answer.Set(kFramePlayerId, peer->id, 0);
  Send(peer->slot, answer, peer->slot, false);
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
        if (NetPlayer* waiting = FindLocalPlayer(session_->players, kIdWaiting)) waiting->id = frame.to();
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
