// The socket layer: every TCP or UDP socket the runtime opens lives in one of
// 1024 slots, and programs and the session name sockets by slot index only.
// A last error per thread, a start-up reference count, and address helpers.
#pragma once
#include <cstdint>

constexpr int kNetSlotCount = 1024;
// Codes the layer produces itself (all others come from the socket calls).
constexpr uint32_t kNetErrorNoFreeSlot = 8;
constexpr uint32_t kNetErrorConnectTimeout = 10036;
constexpr uint32_t kNetErrorNotASlot = 10038;
constexpr uint32_t kNetErrorStalled = 10060;
// Codes a session leaves: its outbox full, no connection, the host reset it.
constexpr uint32_t kNetErrorQueueFull = 10055;
constexpr uint32_t kNetErrorNotConnected = 10057;
constexpr uint32_t kNetErrorReset = 10054;
// Codes the HTTP download leaves for failures that no socket call reports
// (runtime/net/http_download.h says when).
constexpr uint32_t kNetErrorMalformedResponse = 10043;
constexpr uint32_t kNetErrorFileNotWritten = 10069;
constexpr uint32_t kNetErrorShortResponse = 10101;
constexpr uint32_t kNetErrorRefusedStatus = 10112;

// A peer: the IPv4 address and the port, both in network byte order. {0, 0}
// means "no address".
struct NetAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// The calling thread's last error: what its own last call left.
void NetSetLastError(uint32_t code);
uint32_t NetLastError();
// Lowest free slot, or -1 with last error 8 when all are in use.
int NetFindFreeSlot();
// 1 when the layer is usable; each success is balanced by one NetShutdown.
int NetStartup();
// Drops one reference; at zero (also when it already was zero) closes every
// open slot.
void NetShutdown();
// Marks every slot free without closing anything.
void NetResetSocketTable();

int NetTcpListen(uint16_t port);
int NetTcpAccept(int listenSlot, NetAddress* peer);
// The timeout is clamped: below 1 or above 30000 ms it is 30000 ms.
int NetTcpConnect(const NetAddress* address, int timeoutMs);
int NetUdpOpen(uint16_t port);
// Two connected stream slots inside this process (no listener, no port), both
// non-blocking, each with the address {0, 0}: the hosting program's own
// connection to its network thread. 1 with the slots in ends, else 0.
int NetConnectedPair(int ends[2]);
int NetCloseSlot(int slot);
uint32_t NetSetBlocking(int slot, bool blocking);
// Bounds what the system holds for the slot's connection once sent and not
// yet taken by the peer (about bytes); 1 when set.
int NetLimitSendBuffer(int slot, int bytes);
// What the system holds of the bytes sent on the slot's connection and has
// not yet sent on to the peer; -1 when it does not say.
int NetUnsentBytes(int slot);
// Sends all length bytes: length, 0 for length <= 0, -1 on failure. A peer
// that takes nothing for the stall time fails the send.
int NetSend(int slot, const void* bytes, int length, const NetAddress* to);
// Sends what the connection takes now, without waiting: the bytes taken (0
// when it takes nothing yet), -1 on failure. For the network thread, which
// must never wait on one peer.
int NetSendAvailable(int slot, const void* bytes, int length);
// 1 readable, -2 nothing to read, -1 error.
int NetPollReadable(int slot);
// One slot of NetWaitSlots: what is asked for and what was found. A closed or
// failed connection counts as ready: the next read or send reports it.
struct NetSlotReadiness {
  int slot = -1;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};
// Waits up to timeoutMs (0 = look only) until one of the slots is ready as
// asked (slots not open are passed over): the number of ready slots, 0 when
// none is, -1 on error.
int NetWaitSlots(NetSlotReadiness* slots, int count, int timeoutMs);
// n bytes read, 0 closed or reset, -2 nothing yet, -1 error. With fill, reads
// until length bytes arrived; a peer that stalls half way fails after the
// stall time.
int NetReceive(int slot, void* bytes, int length, bool fill);
// Whether the calling thread's last NetReceive that gave 0 saw a reset rather
// than an orderly close (both read as 0 to the session).
bool NetLastReceiveWasReset();
NetAddress NetPeerAddress(int slot);
// The address and port of this end of a connected slot; {0, 0} when unknown.
NetAddress NetLocalAddress(int slot);

uint32_t NetAddressHostIp(const NetAddress* address);
uint16_t NetAddressHostPort(const NetAddress* address);
NetAddress NetMakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port);
// "a.b.c.d" of the address's IPv4, in a buffer of the calling thread.
const char* NetAddressToString(const NetAddress* address);
// This machine's IPv4 addresses, each followed by separator, the loopback
// address last; null when the machine's name cannot be looked up.
const char* NetLocalAddresses(uint32_t* count, const char* separator);
// The first address of name (null or "" = this machine) with the port; {0, 0}
// when nothing resolves.
NetAddress NetResolveHost(const char* name, uint16_t port);
// "%d %s" of the last error and its description, or "".
const char* NetLastErrorText();

// How long a send or a filling receive waits for a peer that takes or gives
// nothing (milliseconds, default 10000); tests shorten it.
void NetSetStallTimeout(int ms);
int NetStallTimeout();
