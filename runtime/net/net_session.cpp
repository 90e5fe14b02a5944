// The session operations of the main thread: hosting, joining, ending, players,
// messages, queries and events. Waiting operations poll the lists in 20 ms
// steps, at most 250 times, holding the mutex only while they look.
#include "runtime/net/net_session.h"

#include <cstring>
#include <new>
#include <vector>

#include "runtime/net/commands.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/clock.h"
#include "runtime/platform/sockets.h"

namespace {

constexpr int kSessionConnectTimeoutMs = 5000;
constexpr int kAnswerPolls = 250;
constexpr uint32_t kPollStepMs = 20;
const char* const kNoData = "NO_DATA";

uint32_t lastSender = 0;

int SessionPort(int port) { return port < 1 || port > 0xFFFF ? kDefaultSessionPort : port; }

// The outbox emptied and opened for slot (-1: closed, sends fail).
void OpenOutbox(NetSession* session, int slot) {
  std::lock_guard<std::mutex> lock(session->outbox.lock);
  session->outbox.queue.Clear();
  session->outbox.slot = slot;
  session->outbox.endError = 0;
}

// The first steps of hosting and joining: the running session ended, every
// player, peer and event freed.
void ResetSession(NetSession* session) {
  NetEndSessionOf(session);
  OpenOutbox(session, -1);
  NetSessionLock lock(session);
  session->players.Clear();
  session->peers.Clear();
  session->events.Clear();
  session->endError = 0;
}

bool StartSocketLayer(NetSession* session) {
  if (!NetStartup()) return false;
  NetSessionLock lock(session);
  session->holdsSocketLayer = true;
  return true;
}

bool StartNetworkThread(NetSession* session) {
  int slot;
  {
    NetSessionLock lock(session);
    session->threadRunning = 1;
    session->stopRequest = 0;
    slot = session->connectionSlot;
  }
  OpenOutbox(session, slot);
  session->thread = RtThreadCreate(NetThreadMain, session, true);
  if (session->thread > 0) return true;
  session->thread = 0;
  OpenOutbox(session, -1);
  ResetSessionFlags(session);
  return false;
}

// Whether the session runs; when it does not and its network thread ended it
// by itself, the calling thread's last error becomes the reason. The reason
// was stored before threadRunning fell, and is read under the same lock, so
// the call that first sees the end already says why.
bool SessionRuns(NetSession* session) {
  NetSessionLock lock(session);
  if (session->threadRunning) return true;
  if (session->endError != 0) NetSetLastError(session->endError);
  return false;
}

// The first node of the replies list within 250 polls; null after that.
NetPacketNode* AwaitReply(NetSession* session) {
  for (int poll = 0; poll < kAnswerPolls; ++poll) {
    {
      NetSessionLock lock(session);
      if (NetListNode* node = session->replies.TakeFirst()) return static_cast<NetPacketNode*>(node);
    }
    RtSleep(kPollStepMs);
  }
  return nullptr;
}

void DropReplies(NetSession* session) {
  NetSessionLock lock(session);
  session->replies.Clear();
}

// This program's hidden query player, announced on first use; 0 when none.
uint16_t OwnQueryId(NetSession* session) {
  {
    NetSessionLock lock(session);
    if (session->ownId != 0) return session->ownId;
  }
  uint16_t id = NetAddPlayer(session, nullptr);
  NetSessionLock lock(session);
  session->ownId = id;
  return id;
}

// Sends a query and waits for the host's answer; null when none came.
NetPacketNode* Ask(NetSession* session, uint8_t type, const uint16_t* word) {
  const uint16_t own = OwnQueryId(session);
  if (own == 0) return nullptr;
  DropReplies(session);
  NetFrameBuffer frame;
  uint8_t payload[2] = {};
  if (word) {
    payload[0] = static_cast<uint8_t>(*word);
    payload[1] = static_cast<uint8_t>(*word >> 8);
  }
  frame.Set(type, kToHost, own, word ? payload : nullptr, word ? 2 : 0);
  if (!NetQueueFrame(session, frame)) return nullptr;
  return AwaitReply(session);
}

uint16_t AskWord(uint8_t type, const uint16_t* word) {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return 0;
  NetPacketNode* answer = Ask(session, type, word);
  uint16_t result = answer ? answer->frame.PayloadWord() : 0;
  delete answer;
  return result;
}

// A frame's payload as text: its length, cut at the first NUL.
RtString PayloadText(const NetFrameBuffer& frame) {
  const auto* text = reinterpret_cast<const char*>(frame.payload());
  size_t n = strnlen(text, frame.length());
  RtString result;
  if (n > 0) result.Append(text, static_cast<uint32_t>(n));
  return result;
}

}  // namespace

// --- the session object ---

NetSession* NetCreateSession() {
  NetSession* session = new (std::nothrow) NetSession;
  if (session == nullptr) return nullptr;
  if (RtMutexCreate(&session->mutex) != kRtOk) {
    delete session;
    return nullptr;
  }
  return session;
}

void NetDestroySession(NetSession* session) {
  if (session == nullptr) return;
  std::vector<uint16_t> leaving;
  {
    NetSessionLock lock(session);
    for (NetListNode* node = session->players.first; node; node = node->next) {
      uint16_t id = static_cast<NetPlayer*>(node)->id;
      if (IsAssignedId(id)) leaving.push_back(id);
    }
  }
  // queued: the network thread hands them over as it ends
  for (uint16_t id : leaving) {
    NetFrameBuffer frame;
    frame.Set(kFrameLeave, kToHost, id);
    NetQueueFrame(session, frame);
  }
  NetEndSessionOf(session);
  RtMutexDestroy(&session->mutex);
  session->events.Clear();
  session->replies.Clear();
  session->spareFrames.Clear();
  session->incoming.Clear();
  session->peers.Clear();
  session->players.Clear();
  delete session;
}

void NetEndSessionOf(NetSession* session) {
  {
    NetSessionLock lock(session);
    if (session->threadRunning) session->stopRequest = 1;
  }
  if (session->thread != 0) {
    RtThreadJoin(session->thread, nullptr);
    session->thread = 0;
  }
  NetCloseSessionSockets(session);
}

int NetQueueFrame(NetSession* session, const NetFrameBuffer& frame) {
  const size_t size = static_cast<size_t>(frame.size());
  // the outbox's own lock only: a send never waits for the network thread's
  // work under the session mutex
  std::lock_guard<std::mutex> lock(session->outbox.lock);
  const int slot = session->outbox.slot;
  if (slot < 0) {
    NetSetLastError(session->outbox.endError ? session->outbox.endError : kNetErrorNotConnected);
    return 0;
  }
  NetSendQueue& queue = session->outbox.queue;
  size_t start = 0;
  if (queue.Pending() == 0) {
    // nothing waits: the connection takes what it can at once, as a direct
    // send would, and only the rest waits for the network thread
    const int n = NetSendAvailable(slot, frame.bytes, static_cast<int>(size));
    if (n < 0) return 0;
    start = static_cast<size_t>(n);
    if (start == size) return 1;
  } else if (queue.Footprint() + size > kMaxOutboxBytes) {
    NetSetLastError(kNetErrorQueueFull);
    return 0;
  }
  queue.Append(frame.bytes + start, size - start, platform::MonotonicNowMs());
  return 1;
}

// --- operations ---

int NetHostSession(int port) {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return 0;
  port = SessionPort(port);
  ResetSession(session);
  if (!StartSocketLayer(session)) return 0;
  const int listenSlot = NetTcpListen(static_cast<uint16_t>(port));
  if (listenSlot < 0) return 0;
  {
    NetSessionLock lock(session);
    session->listenSlot = listenSlot;
  }
  // The host is a client of its own session: its players go through this
  // connection like everybody else's. The connection is a pair made inside
  // the program, not one through the listener, so no flood of connections at
  // the port can keep it out and the table never refuses it.
  int ends[2];
  if (!NetConnectedPair(ends)) return 0;
  {
    NetSessionLock lock(session);
    session->connectionSlot = ends[0];
    session->ownPeerSlot = ends[1];
    session->active = 1;
  }
  return StartNetworkThread(session) ? 1 : 0;
}

int NetJoinSession(const RtString& host, int port) {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return 0;
  port = SessionPort(port);
  ResetSession(session);
  if (!StartSocketLayer(session)) return 0;
  NetAddress address = NetResolveHost(host.c_str(), static_cast<uint16_t>(port));
  if (address.ip == 0 && address.port == 0) return 0;
  const int connection = NetTcpConnect(&address, kSessionConnectTimeoutMs);
  if (connection < 0) return 0;
  {
    NetSessionLock lock(session);
    session->connectionSlot = connection;
    session->active = 0;
  }
  if (!StartNetworkThread(session)) return 0;
  NetSetLastError(0);
  NetPacketNode* answer = Ask(session, kFrameJoinCheck, nullptr);
  if (answer) {
    delete answer;
    return 1;
  }
  // Why: the reason the connection ended (a host with a full table closes a
  // newcomer at once), else what a send of the join's failed with, else a
  // host that did not answer in time.
  const uint32_t failed = NetLastError();
  uint32_t reason = failed != 0 && failed != static_cast<uint32_t>(platform::kSocketWouldBlock) ? failed : kNetErrorStalled;
  {
    NetSessionLock lock(session);
    if (!session->threadRunning && session->endError != 0) reason = session->endError;
  }
  NetEndSessionOf(session);
  NetSetLastError(reason);
  return 0;
}

void NetEndSession() {
  if (NetSessionObject) NetEndSessionOf(NetSessionObject);
}

int NetIsSessionRunning() {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return 0;
  return SessionRuns(session) ? 1 : 0;
}

void NetAllowJoin(int flag) {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return;
  NetSessionLock lock(session);
  session->acceptJoins = flag != 0 ? 1 : 0;
}

uint16_t NetAddPlayer(NetSession* session, const char* name) {
  if (session == nullptr) return 0;
  NetPlayer* player = new NetPlayer;
  const char* text = name ? name : "query";
  std::strncpy(player->name, text, kNetNameBytes - 1);
  player->isQuery = name ? 0 : 1;
  // Announced from here, like every other frame this program sends: the
  // network thread never sends on the connection to the host, so on the
  // host it never waits for a socket only it reads.
  uint8_t payload[kAnnouncePayload] = {};
  for (int b = 0; b < 4; ++b) payload[b] = static_cast<uint8_t>(static_cast<uint32_t>(player->slot) >> (8 * b));
  payload[4] = static_cast<uint8_t>(player->id);
  payload[5] = static_cast<uint8_t>(player->id >> 8);
  payload[6] = player->isQuery;
  payload[7] = player->reserved;
  std::memcpy(payload + 8, player->name, kNetNameBytes - 1);
  NetFrameBuffer announcement;
  announcement.Set(kFrameAnnounce, kToHost, 0, payload, kAnnouncePayload);
  {
    // waiting before it is sent: the answer may come at once
    NetSessionLock lock(session);
    player->id = kIdWaiting;
    session->players.Append(player);
  }
  const bool sent = NetQueueFrame(session, announcement) == 1;
  for (int poll = 0; sent && poll < kAnswerPolls; ++poll) {
    {
      NetSessionLock lock(session);
      if (IsAssignedId(player->id)) return player->id;
    }
    if (!SessionRuns(session)) break;
    RtSleep(kPollStepMs);
  }
  NetSessionLock lock(session);
  session->players.Unlink(player);
  delete player;
  return 0;
}

void NetRemovePlayer(uint16_t id) {
  NetSession* session = NetSessionObject;
  if (session == nullptr || !IsAssignedId(id)) return;
  NetFrameBuffer frame;
  frame.Set(kFrameLeave, kToHost, id);
  NetQueueFrame(session, frame);
}

int NetSendMessage(uint16_t from, int to, const RtString& text) {
  NetSession* session = NetSessionObject;
  if (session == nullptr || text.length > static_cast<uint32_t>(kNetMaxPayload)) return 0;
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, to != 0 ? static_cast<uint16_t>(to) : kToEverybody, from, text.data,
            static_cast<uint16_t>(text.length));
  return NetQueueFrame(session, frame);
}

RtString NetTakePlayerMessage(uint16_t id) {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return RtString();
  // the message is read and its node handed back under the one lock
  NetSessionLock lock(session);
  NetPacketNode* message = nullptr;
  for (NetListNode* node = session->players.first; node && !message; node = node->next) {
    NetPlayer* player = static_cast<NetPlayer*>(node);
    if (player->id != id) continue;
    message = static_cast<NetPacketNode*>(player->messages.TakeFirst());
    auto from = message ? player->inboxFrom.find(message->sourceSlot) : player->inboxFrom.end();
    if (from != player->inboxFrom.end() && --from->second == 0) player->inboxFrom.erase(from);
  }
  if (message == nullptr) return RtString();
  lastSender = message->frame.from();
  RtString text = PayloadText(message->frame);
  session->spareFrames.AppendOrDelete(message, kMaxSpareFrames);
  return text;
}

uint32_t NetLastSender() { return lastSender; }

uint16_t NetQueryPlayerCount() {
  if (!NetIsSessionRunning()) return 0;
  return AskWord(kFrameCountQuery, nullptr);
}

uint16_t NetQueryPlayerId(uint16_t index) { return AskWord(kFrameIdQuery, &index); }

RtString NetQueryPlayerName(uint16_t id) {
  NetSession* session = NetSessionObject;
  NetPacketNode* answer = session ? Ask(session, kFrameNameQuery, &id) : nullptr;
  if (answer == nullptr) return RtString(kNoData);
  RtString name = PayloadText(answer->frame);
  delete answer;
  return name;
}

uint16_t NetPopEvent() {
  NetSession* session = NetSessionObject;
  if (session == nullptr) return 0;
  NetSessionLock lock(session);
  if (!session->active || session->events.last == nullptr) return 0;
  NetEvent* event = static_cast<NetEvent*>(session->events.last);
  session->events.Unlink(event);
  uint16_t id = event->id;
  delete event;
  return id;
}
