// What the runtime's start-up and shutdown do for the network: the one
// session with its mutex made at start-up, ended and freed at shutdown.
#include "runtime/net/commands.h"

#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"
#include "runtime/values/hook_index.h"

NetSession* NetSessionObject = nullptr;

namespace {

void CreateNetSession() { NetSessionObject = NetCreateSession(); }

void EndNetworkSession() {
  NetSession* session = NetSessionObject;
  NetSessionObject = nullptr;
  NetDestroySession(session);
}

}  // namespace

void FillNetHooks() {
  startupHooks.createNetSession = CreateNetSession;
  upperLayerHooks.endNetworkSession = EndNetworkSession;
  upperLayerHooks.netShutdown = NetShutdown;
}
