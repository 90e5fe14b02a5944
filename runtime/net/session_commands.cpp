// The session commands that only adapt their arguments; the others are the
// session operations themselves (net_session.cpp).
#include "runtime/net/commands.h"
#include "runtime/net/net_session.h"

uint16_t NetCreatePlayer(const RtString& name) { return NetAddPlayer(NetSessionObject, name.c_str()); }
