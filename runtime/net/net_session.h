// The one network session: a star over TCP where every participant, the host
// included, holds one connection to the host. Players, the lists the network
// thread and the main thread share under the session mutex, and the session
// operations the commands call.
#pragma once
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "runtime/net/net_frames.h"
#include "runtime/net/net_lists.h"
#include "runtime/net/socket_layer.h"
#include "runtime/net/threads_and_mutexes.h"

constexpr int kDefaultSessionPort = 27910;
constexpr uint16_t kFirstPlayerId = 101;

// A received frame; sourceSlot is the connection it came in on.
struct NetPacketNode : NetListNode {
  NetFrameBuffer frame;
  int32_t sourceSlot = -1;
  int32_t copiesCharged = 0;  // host only: the broadcast copies its sender paid for as it was read
};

struct NetPlayer : NetListNode {
  int32_t slot = -1;  // -1 for a local player; the announcing connection for a peer
  uint16_t id = kIdNew;
  uint8_t isQuery = 0;  // the hidden record a program asks its queries with
  uint8_t reserved = 0;
  char name[kNetNameBytes] = {};
  NetList messages;  // inbox of NetPacketNode
  // the inbox's frames by the connection they came from (the host's sharing)
  std::unordered_map<int32_t, uint32_t> inboxFrom;
  ~NetPlayer() override { messages.Clear(); }
};

// Spare frame nodes kept at most, on each side of the session.
constexpr uint32_t kMaxSpareFrames = 256;

struct NetEvent : NetListNode {
  uint16_t id = 0;
};

// This program's frames to the host, waiting for the connection to take them.
// The main thread appends whole frames and never waits on the connection; the
// network thread hands them over as the connection takes them. A frame that
// would pass kMaxOutboxBytes fails at once (last error kNetErrorQueueFull); a
// connection that leaves a byte waiting for the stall time ends the session
// (kNetErrorStalled). It has its own lock, so a send never waits for the
// network thread's work under the session mutex.
constexpr size_t kMaxOutboxBytes = 256 * 1024;
struct NetOutbox {
  std::mutex lock;
  // one source only: its stage is as big as what one send hands over
  NetSendQueue queue{64 * 1024};
  int32_t slot = -1;      // the connection while the network thread runs, else -1
  uint32_t endError = 0;  // the session's endError once the thread ended by itself
};

// What the hosting network thread held back and dropped, published each pass
// for the tests and the benchmarks (nothing in the program reads it).
struct NetHostLoad {
  uint32_t heldBackFrames = 0;   // senders held now: their next frame has no room at its reader nor to park
  uint32_t heldBackPeak = 0;     // the most at once in this session
  uint64_t copiesDropped = 0;    // frames and copies missed for readers without room (or closing)
  uint64_t parkedPeak = 0;       // the most bytes one sender had parked for readers without room
  uint64_t holdsExpired = 0;     // holds that ran out, their parked frames missed
  // broadcast copies of peers: charged to their senders as the frames were
  // read, settled for players that came or went before they were served,
  // paid back (not made), made
  uint64_t copiesCharged = 0;
  int64_t copiesSettled = 0;
  uint64_t copiesPaidBack = 0;
  uint64_t copiesMade = 0;
  int64_t charged = 0;           // all that peers' connections were charged, paybacks taken off
  uint64_t queuePeak = 0;        // the largest footprint of a queue for a peer
  uint32_t passFramesPeak = 0;   // the most frames of peers a pass read
  uint32_t ownFramesPeak = 0;    // the most frames of the host program's own connection a pass read
  // connections still in debt after the shares that follow a pass that read
  // nothing (idle time pays every debt at once: none)
  uint64_t debtsPastIdlePass = 0;
  uint64_t waitPassesPeak = 0;   // the most passes a frame waited for a pass's budget
  uint64_t waitsPastBound = 0;   // frames that waited more passes than frames waited before them, and one
  uint64_t slowReadersDropped = 0;  // readers dropped for taking less than the floor
  uint64_t stuckReadersDropped = 0;  // readers dropped for taking nothing while bytes waited
  uint64_t eventsDropped = 0;    // departures dropped at the events' bound
  int64_t passCostPeak = 0;      // the most a pass's frames cost it in this session
  int64_t debtPeak = 0;          // the deepest debt a connection ran into in this session
};

struct NetSession {
  uint16_t nextId = kFirstPlayerId;
  uint16_t ownId = 0;
  int32_t listenSlot = -1;
  int32_t connectionSlot = -1;
  NetList players;  // this program's own players
  NetList peers;    // host only: the players announced by every connection
  uint8_t active = 0;
  uint8_t stopRequest = 1;
  uint8_t threadRunning = 0;
  uint8_t acceptJoins = 1;
  RtMutex* mutex = nullptr;
  NetList incoming;  // the network thread's staging list
  NetList replies;   // the host's answers to this program's queries
  NetList events;    // host only: ids of players that left
  // Frame nodes the main thread took and is done with, for the network thread
  // to fill again: a node made on one thread and freed on the other makes the
  // allocator give memory back and take it again at every frame.
  NetList spareFrames;
  // The network thread of the running session (joined by the end routine) and
  // whether the session holds a reference of the socket layer.
  RtThreadHandle thread = 0;
  bool holdsSocketLayer = false;
  // Hosting: the other end of connectionSlot, read by the network thread as
  // the host program's own peer connection (taken by the thread at its start).
  int32_t ownPeerSlot = -1;
  NetOutbox outbox;
  // Why the network thread ended the session by itself (the socket layer's
  // code: kNetErrorStalled, kNetErrorReset, kNetErrorNotConnected when the
  // host closed); 0 while running or when asked to stop. Stored before
  // threadRunning falls: NetIsSessionRunning gives it to the program's thread
  // as its last error when it first reads the session as ended, and later
  // session calls give it again.
  uint32_t endError = 0;
  NetHostLoad load;
};

// Queues a frame for the host: 1 when it is on its way (sent, or waiting in
// the outbox), 0 with the last error set when the session has no connection
// (kNetErrorNotConnected, or the endError that ended it), the outbox is full
// (kNetErrorQueueFull) or the connection failed. Never waits on the network.
int NetQueueFrame(NetSession* session, const NetFrameBuffer& frame);

// The program's one session: made at start-up and freed at shutdown through
// the hook index (net_hooks.cpp); null before, after, or when it could not be made.
extern NetSession* NetSessionObject;

// Start values, with the mutex created; null when the mutex cannot be made.
NetSession* NetCreateSession();
// Leave frames for the local players with ids, the end routine, the mutex and
// every list freed, then the session itself.
void NetDestroySession(NetSession* session);

// The end of a session, for NetEndSession, a new host or join and the
// runtime's shutdown alike: stops and joins the network thread, then closes
// the session's two slots and releases the socket layer exactly once.
void NetEndSessionOf(NetSession* session);
// The end steps without the wait for the thread (the thread's own exit runs
// them): the two slots closed and the socket layer released unless that was
// done already, then the start flags.
void NetCloseSessionSockets(NetSession* session);
// The start flags back to their resting values (stopped, joins accepted, ids from 101).
void ResetSessionFlags(NetSession* session);

// Holds the session mutex for a scope; inside a scope that already holds it,
// it neither nests nor releases early.
class NetSessionLock {
 public:
  explicit NetSessionLock(NetSession* session)
      : mutex_(&session->mutex), owned_(RtMutexLock(mutex_) == kRtOk) {}
  ~NetSessionLock() {
    if (owned_) RtMutexUnlock(mutex_);
  }
  NetSessionLock(const NetSessionLock&) = delete;
  NetSessionLock& operator=(const NetSessionLock&) = delete;

 private:
  RtMutex** mutex_;
  bool owned_;
};

uint16_t NetAddPlayer(NetSession* session, const char* name);

// The network thread's body (network_thread.cpp).
uint32_t NetThreadMain(void* session);
