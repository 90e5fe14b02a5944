// The end of a session's sockets, shared by the session's own end and the
// network thread's exit: the listening and connection slots closed, the socket
// layer let go, and the start flags back to their resting values.
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"

namespace {

// Closes the session's two slots and drops its socket-layer reference; the
// fields are emptied under the mutex first, so of the network thread's exit
// and the end routine only the first one closes anything.
void ReleaseSessionSockets(NetSession* session) {
  int listenSlot, connectionSlot, ownPeerSlot;
  bool held;
  {
    NetSessionLock lock(session);
    listenSlot = session->listenSlot;
    connectionSlot = session->connectionSlot;
    // the host's end of its own connection, when no thread took it over
    ownPeerSlot = session->ownPeerSlot;
    held = session->holdsSocketLayer;
    session->listenSlot = session->connectionSlot = session->ownPeerSlot = -1;
    session->holdsSocketLayer = false;
  }
  if (listenSlot != -1) NetCloseSlot(listenSlot);
  if (connectionSlot != -1) NetCloseSlot(connectionSlot);
  if (ownPeerSlot != -1) NetCloseSlot(ownPeerSlot);
  if (held) NetShutdown();
}

}  // namespace

void ResetSessionFlags(NetSession* session) {
  NetSessionLock lock(session);
  session->stopRequest = 1;
  session->threadRunning = 0;
  session->acceptJoins = 1;
  session->nextId = kFirstPlayerId;
  session->ownId = 0;
}

void NetCloseSessionSockets(NetSession* session) {
  ReleaseSessionSockets(session);
  ResetSessionFlags(session);
}
