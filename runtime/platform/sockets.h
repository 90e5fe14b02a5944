// IPv4 sockets for the network layer: TCP and UDP handles, non-blocking mode,
// readiness waits and name lookups. Failures report the socket error codes the
// network layer and its programs know (10035 would block, 10054 reset, ...).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

using SocketHandle = int;
constexpr SocketHandle kNoSocket = -1;

// The codes LastSocketError gives; every other failure maps to the nearest one.
enum SocketErrorCode : uint32_t {
  kSocketInterrupted = 10004,
  kSocketBadHandle = 10009,
  kSocketAccessDenied = 10013,
  kSocketBadArgument = 10022,
  kSocketTooManyOpen = 10024,
  kSocketWouldBlock = 10035,
  kSocketInProgress = 10036,
  kSocketNotASocket = 10038,
  kSocketMessageTooLong = 10040,
  kSocketAddressInUse = 10048,
  kSocketAddressUnavailable = 10049,
  kSocketNetworkUnreachable = 10051,
  kSocketConnectionAborted = 10053,
  kSocketConnectionReset = 10054,
  kSocketNoBuffers = 10055,
  kSocketNotConnected = 10057,
  kSocketShutDown = 10058,
  kSocketTimedOut = 10060,
  kSocketRefused = 10061,
  kSocketHostUnreachable = 10065,
  kSocketHostNotFound = 11001,
  kSocketOtherError = 10100,
};

// An IPv4 address and port, both in network byte order.
struct SocketAddress {
  uint32_t ip = 0;
  uint16_t port = 0;
};

// Byte order of addresses and ports on the wire.
constexpr uint16_t HostToNetwork16(uint16_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return static_cast<uint16_t>(v << 8 | v >> 8);
#else
  return v;
#endif
}
constexpr uint32_t HostToNetwork32(uint32_t v) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return __builtin_bswap32(v);
#else
  return v;
#endif
}
constexpr uint16_t NetworkToHost16(uint16_t v) { return HostToNetwork16(v); }
constexpr uint32_t NetworkToHost32(uint32_t v) { return HostToNetwork32(v); }

// The code of the calling thread's last failed socket call (0 after a success).
uint32_t LastSocketError();
void SetLastSocketError(uint32_t code);
// The system's description of a code; "" for an unknown one.
std::string SocketErrorMessage(uint32_t code);

SocketHandle OpenTcpSocket();
SocketHandle OpenUdpSocket();
// Two stream sockets connected to each other inside this process, without a
// listener or a port; false when the system has none to give.
bool OpenStreamPair(SocketHandle ends[2]);
// Linger off, both directions shut down, then closed. The close's result (0 or -1).
int CloseSocket(SocketHandle socket);
bool SetSocketNonBlocking(SocketHandle socket, bool nonBlocking);
bool SetReuseAddress(SocketHandle socket);
bool SetBroadcast(SocketHandle socket);
// Small writes leave at once instead of waiting for the peer's acknowledgement.
bool SetNoDelay(SocketHandle socket);
// The system keeps at most about this many bytes sent and not yet taken by
// the peer (instead of a buffer it grows as it sees fit).
bool SetSendBufferSize(SocketHandle socket, int bytes);
// Bytes sent on a stream socket that the system still holds and has not yet
// sent on to the peer; -1 when the system does not say.
int UnsentBytes(SocketHandle socket);

bool BindSocket(SocketHandle socket, SocketAddress address);
bool ListenSocket(SocketHandle socket, int backlog);
// A new connection (non-blocking like the listener), or kNoSocket with
// kSocketWouldBlock when none is pending.
SocketHandle AcceptSocket(SocketHandle listener, SocketAddress* peer);
// 0 connected, -1 with kSocketWouldBlock while the connection is under way,
// -1 with another code on failure.
int ConnectSocket(SocketHandle socket, SocketAddress address);
// Waits up to timeoutMs for a connect under way: 1 connected, 0 time out,
// -1 failed (the connection's own error is the last error).
int WaitConnected(SocketHandle socket, int timeoutMs);
// 1 when ready within timeoutMs (0 = look only), 0 when not, -1 on error.
int WaitReadable(SocketHandle socket, int timeoutMs);
int WaitWritable(SocketHandle socket, int timeoutMs);
// One socket of a readiness wait: what is asked for, and what it found. A
// closed or failed connection counts as readable and, when writing was asked
// for, as writable: the next read or send reports what happened.
struct SocketReadiness {
  SocketHandle socket = kNoSocket;
  bool wantRead = false;
  bool wantWrite = false;
  bool readable = false;
  bool writable = false;
};
// Waits up to timeoutMs (0 = look only) until one of the sockets is ready as
// asked; entries with kNoSocket are passed over. The number of ready sockets,
// 0 when none is, -1 on error.
int WaitSocketsReady(SocketReadiness* sockets, int count, int timeoutMs);

// Bytes moved or -1. Sends never raise a signal on a closed connection.
long SendSocket(SocketHandle socket, const void* bytes, size_t length);
long SendSocketTo(SocketHandle socket, const void* bytes, size_t length, SocketAddress to);
long ReceiveSocket(SocketHandle socket, void* bytes, size_t length);
// The address and port this end of a connection uses.
bool LocalSocketAddress(SocketHandle socket, SocketAddress* local);
long ReceiveSocketFrom(SocketHandle socket, void* bytes, size_t length, SocketAddress* from);

// IPv4 addresses of a host name or dotted address, in the resolver's order.
bool ResolveHostName(const char* name, std::vector<uint32_t>* addresses);
// This machine's IPv4 addresses, loopback included.
bool ListLocalAddresses(std::vector<uint32_t>* addresses);

// Loopback-only mode for tests: listeners bind 127.0.0.1 and this machine's
// address list is just 127.0.0.1, so nothing is reachable from outside.
void SetLoopbackOnly(bool on);
bool LoopbackOnly();

}  // namespace platform
