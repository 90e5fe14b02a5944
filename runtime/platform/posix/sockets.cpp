// IPv4 sockets over POSIX: errno values become the socket error codes the
// network layer reports, waits use poll, sends use MSG_NOSIGNAL.
#include "runtime/platform/sockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace platform {
namespace {

// Wraps the socket calls so that callers see socket codes instead of errno. Results pass through
// Stored, which sets lastSocketError on failure and clears it on success. The code is kept per
// thread, so it must be read on the thread that made the call and before its next socket call. IP
// addresses and ports stay in network byte order throughout. loopbackOnly is shared by all threads
// and narrows BindSocket and ListLocalAddresses to this machine.
thread_local uint32_t lastSocketError = 0;
std::atomic<bool> loopbackOnly{false};

struct ErrorName {
  int errnoValue;
  uint32_t code;
  const char* text;
};

// Read both ways: by errno to get a code, and by code to get a text. The way back takes the first
// row with the code, so rows that share one, such as EACCES and EPERM, need the same text.
const ErrorName kErrors[] = {
    {EINTR, kSocketInterrupted, "A blocking operation was interrupted."},
    {EBADF, kSocketBadHandle, "The socket handle is not valid."},
    {EACCES, kSocketAccessDenied, "Access to the socket was denied."},
    {EPERM, kSocketAccessDenied, "Access to the socket was denied."},
    {EINVAL, kSocketBadArgument, "An invalid argument was supplied."},
    {EMFILE, kSocketTooManyOpen, "Too many open sockets."},
    {ENFILE, kSocketTooManyOpen, "Too many open sockets."},
    {EWOULDBLOCK, kSocketWouldBlock, "The operation would block."},
    {EINPROGRESS, kSocketInProgress, "The operation is in progress."},
    {EALREADY, kSocketInProgress, "The operation is in progress."},
    {ENOTSOCK, kSocketNotASocket, "The handle is not a socket."},
    {EMSGSIZE, kSocketMessageTooLong, "The message is too long."},
    {EADDRINUSE, kSocketAddressInUse, "The address is already in use."},
    {EADDRNOTAVAIL, kSocketAddressUnavailable, "The requested address is not valid here."},
    {ENETUNREACH, kSocketNetworkUnreachable, "The network cannot be reached."},
    {ECONNABORTED, kSocketConnectionAborted, "The connection was aborted."},
    {ECONNRESET, kSocketConnectionReset, "The connection was reset by the peer."},
    {ENOBUFS, kSocketNoBuffers, "No buffer space is available."},
    {ENOMEM, kSocketNoBuffers, "No buffer space is available."},
    {ENOTCONN, kSocketNotConnected, "The socket is not connected."},
    {EPIPE, kSocketShutDown, "The connection has been shut down."},
    {ETIMEDOUT, kSocketTimedOut, "The connection attempt timed out."},
    {ECONNREFUSED, kSocketRefused, "The connection was refused."},
    {EHOSTUNREACH, kSocketHostUnreachable, "The host cannot be reached."},
};

const char* const kHostNotFoundText = "The host name was not found.";
const char* const kOtherErrorText = "The socket operation failed.";

// Must follow the failed call directly, since another call in between may change errno.
void StoreErrno() {
  const int value = errno;
  for (const ErrorName& e : kErrors)
    if (e.errnoValue == value) {
      lastSocketError = e.code;
      return;
    }
  lastSocketError = kSocketOtherError;
}

// The result of a call: errors stored, success clears the code.
template <typename T>
T Stored(T result) {
  // Descriptors and byte counts are 0 or more, so only a negative result is a failure. Stored(-1)
  // records the errno of a call that was checked separately.
  if (result < 0)
    StoreErrno();
  else
    lastSocketError = 0;
  return result;
}

sockaddr_in ToSockaddr(SocketAddress address) {
  sockaddr_in in{};
  in.sin_family = AF_INET;
  // Copied without htons, as the address already holds the port in network order; converting here
  // would swap it twice.
  in.sin_port = address.port;
  in.sin_addr.s_addr = address.ip;
  return in;
}

SocketAddress FromSockaddr(const sockaddr_in& in) { return SocketAddress{in.sin_addr.s_addr, in.sin_port}; }

SocketHandle OpenSocket(int type, int protocol) {
  // Close-on-exec is set as the socket is created, so a program started by another thread at that
  // moment does not inherit it.
  return Stored(socket(AF_INET, type | SOCK_CLOEXEC, protocol));
}

// Gives 1 when ready, 0 when the time ran out and -1 on failure; running out of time leaves the
// error code at 0.
int WaitFor(SocketHandle socket, short events, int timeoutMs) {
  pollfd entry{socket, events, 0};
  int n;
  do {
    // poll would wait without end on a negative timeout, so here that means a look without
    // waiting.
    n = poll(&entry, 1, timeoutMs < 0 ? 0 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Stored(-1);
  lastSocketError = 0;
  if (n == 0) return 0;
  // A hang-up or error counts as ready: the next read or send reports it.
  return 1;
}

}  // namespace

uint32_t LastSocketError() { return lastSocketError; }
void SetLastSocketError(uint32_t code) { lastSocketError = code; }

std::string SocketErrorMessage(uint32_t code) {
  // This code and kSocketOtherError have no row in kErrors, so they are answered before the
  // search.
  if (code == kSocketHostNotFound) return kHostNotFoundText;
  if (code == kSocketOtherError) return kOtherErrorText;
  for (const ErrorName& e : kErrors)
    if (e.code == code) return e.text;
  return "";
}

SocketHandle OpenTcpSocket() { return OpenSocket(SOCK_STREAM, IPPROTO_TCP); }
SocketHandle OpenUdpSocket() { return OpenSocket(SOCK_DGRAM, IPPROTO_UDP); }

// Both ends are blocking, connected to each other and owned by the caller; on failure, ends is
// left untouched.
bool OpenStreamPair(SocketHandle ends[2]) {
  int fds[2];
  if (Stored(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds)) != 0) return false;
  ends[0] = fds[0];
  ends[1] = fds[1];
  return true;
}

int CloseSocket(SocketHandle socket) {
  linger off{0, 0};
  // With lingering off, close returns at once while the system goes on sending what is queued.
  setsockopt(socket, SOL_SOCKET, SO_LINGER, &off, sizeof off);
  // Ends the connection even if another descriptor still refers to it. It fails on an unconnected
  // socket, which does not matter, as only the result of close is reported.
  shutdown(socket, SHUT_RDWR);
  return Stored(close(socket));
}

bool SetSocketNonBlocking(SocketHandle socket, bool nonBlocking) {
  // The present flags are read first so that only O_NONBLOCK changes.
  int flags = fcntl(socket, F_GETFL);
  if (flags < 0) return Stored(-1) == 0;
  flags = nonBlocking ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  return Stored(fcntl(socket, F_SETFL, flags)) == 0;
}

bool SetReuseAddress(SocketHandle socket) {
  int on = 1;
  return Stored(setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on)) == 0;
}

bool SetBroadcast(SocketHandle socket) {
  int on = 1;
  return Stored(setsockopt(socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on)) == 0;
}

bool SetNoDelay(SocketHandle socket) {
  // Turns off Nagle's algorithm, so small sends do not wait for earlier data to be acknowledged.
  int on = 1;
  return Stored(setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on)) == 0;
}

bool SetSendBufferSize(SocketHandle socket, int bytes) {
  return Stored(setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes)) == 0;
}

int UnsentBytes(SocketHandle socket) {
  // not yet sent at all: bytes on their way to the peer are bounded by the
  // connection's window, and counting them would tie a distant fast reader
  // to what one round trip carries
  int unsent = 0;
  return Stored(ioctl(socket, SIOCOUTQNSD, &unsent)) == 0 ? unsent : -1;
}

bool BindSocket(SocketHandle socket, SocketAddress address) {
  // Only a bind to all interfaces is narrowed; a specific address is used as given.
  if (loopbackOnly && address.ip == htonl(INADDR_ANY)) address.ip = htonl(INADDR_LOOPBACK);
  sockaddr_in in = ToSockaddr(address);
  return Stored(bind(socket, reinterpret_cast<sockaddr*>(&in), sizeof in)) == 0;
}

bool ListenSocket(SocketHandle socket, int backlog) { return Stored(listen(socket, backlog)) == 0; }

SocketHandle AcceptSocket(SocketHandle listener, SocketAddress* peer) {
  sockaddr_in in{};
  socklen_t size = sizeof in;
  SocketHandle accepted;
  do {
    // On Linux an accepted socket does not take over the listener's non-blocking mode, so both
    // flags are asked for here.
    accepted = accept4(listener, reinterpret_cast<sockaddr*>(&in), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (accepted < 0 && errno == EINTR);
  // With a non-blocking listener and nobody waiting, this gives kNoSocket with kSocketWouldBlock.
  if (Stored(accepted) < 0) return kNoSocket;
  if (peer) *peer = FromSockaddr(in);
  return accepted;
}

int ConnectSocket(SocketHandle socket, SocketAddress address) {
  sockaddr_in in = ToSockaddr(address);
  int result = connect(socket, reinterpret_cast<sockaddr*>(&in), sizeof in);
  if (result < 0 && errno == EINPROGRESS) {
    // The table would turn EINPROGRESS into kSocketInProgress; a connection under way is reported
    // as would-block instead, and WaitConnected tells how it ended.
    lastSocketError = kSocketWouldBlock;
    return -1;
  }
  return Stored(result);
}

int WaitConnected(SocketHandle socket, int timeoutMs) {
  int ready = WaitFor(socket, POLLOUT, timeoutMs);
  if (ready <= 0) return ready;
  // Writable also means "failed": the connection's own error tells which.
  int error = 0;
  socklen_t size = sizeof error;
  // Reading SO_ERROR also clears it, so the failure is reported once.
  if (getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &size) < 0) return Stored(-1);
  if (error != 0) {
    // Put into errno so that Stored can translate it: ECONNREFUSED becomes kSocketRefused.
    errno = error;
    return Stored(-1);
  }
  return 1;
}

int WaitReadable(SocketHandle socket, int timeoutMs) { return WaitFor(socket, POLLIN, timeoutMs); }
int WaitWritable(SocketHandle socket, int timeoutMs) { return WaitFor(socket, POLLOUT, timeoutMs); }

int WaitSocketsReady(SocketReadiness* sockets, int count, int timeoutMs) {
  // kept between calls: the network thread waits once a pass
  thread_local std::vector<pollfd> entries;
  thread_local std::vector<int> entryOf;
  entries.clear();
  // Links each caller position to its poll entry: with the middle one of three sockets idle,
  // entryOf becomes 0, -1, 1.
  entryOf.assign(static_cast<size_t>(count), -1);
  for (int i = 0; i < count; ++i) {
    SocketReadiness& s = sockets[i];
    s.readable = s.writable = false;
    // Left out altogether, because poll reports errors and hang-ups even for an entry that asks
    // for no events.
    if (s.socket == kNoSocket || !(s.wantRead || s.wantWrite)) continue;
    const short events = static_cast<short>((s.wantRead ? POLLIN : 0) | (s.wantWrite ? POLLOUT : 0));
    entryOf[static_cast<size_t>(i)] = static_cast<int>(entries.size());
    entries.push_back(pollfd{s.socket, events, 0});
  }
  int n;
  do {
    // With no entries, poll simply waits out the timeout.
    n = poll(entries.data(), entries.size(), timeoutMs < 0 ? 0 : timeoutMs);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return Stored(-1);
  lastSocketError = 0;
  for (int i = 0; i < count && n > 0; ++i) {
    const int at = entryOf[static_cast<size_t>(i)];
    if (at < 0) continue;
    const short found = entries[static_cast<size_t>(at)].revents;
    // A failed socket counts as ready for whatever was wanted, so that the caller's next read or
    // send meets the error.
    const bool failed = (found & (POLLERR | POLLHUP | POLLNVAL)) != 0;
    sockets[i].readable = sockets[i].wantRead && (failed || (found & POLLIN) != 0);
    sockets[i].writable = sockets[i].wantWrite && (failed || (found & POLLOUT) != 0);
  }
  // Counts sockets, not directions: one that is both readable and writable adds 1.
  return n;
}

long SendSocket(SocketHandle socket, const void* bytes, size_t length) {
  // Without MSG_NOSIGNAL, sending to a closed connection would raise SIGPIPE, which ends the
  // process by default; this way it gives kSocketShutDown. Fewer bytes than length may be taken.
  return Stored(static_cast<long>(send(socket, bytes, length, MSG_NOSIGNAL)));
}

long SendSocketTo(SocketHandle socket, const void* bytes, size_t length, SocketAddress to) {
  sockaddr_in in = ToSockaddr(to);
  return Stored(static_cast<long>(
      sendto(socket, bytes, length, MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&in), sizeof in)));
}

long ReceiveSocket(SocketHandle socket, void* bytes, size_t length) {
  // On a stream, 0 means that the peer has finished sending, and the error code is 0 as well.
  return Stored(static_cast<long>(recv(socket, bytes, length, 0)));
}

bool LocalSocketAddress(SocketHandle socket, SocketAddress* local) {
  sockaddr_in in{};
  socklen_t size = sizeof in;
  if (Stored(getsockname(socket, reinterpret_cast<sockaddr*>(&in), &size)) < 0) return false;
  *local = FromSockaddr(in);
  return true;
}

long ReceiveSocketFrom(SocketHandle socket, void* bytes, size_t length, SocketAddress* from) {
  sockaddr_in in{};
  socklen_t size = sizeof in;
  // A datagram longer than length is cut, and its rest is lost.
  long n = Stored(static_cast<long>(recvfrom(socket, bytes, length, 0, reinterpret_cast<sockaddr*>(&in), &size)));
  if (n >= 0 && from) *from = FromSockaddr(in);
  return n;
}

bool ResolveHostName(const char* name, std::vector<uint32_t>* addresses) {
  addresses->clear();
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // Without a socket type, getaddrinfo would list each address once per type.
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  if (name == nullptr || getaddrinfo(name, nullptr, &hints, &found) != 0) {
    // getaddrinfo reports through its return value rather than errno, so every failure gets this
    // one code.
    lastSocketError = kSocketHostNotFound;
    return false;
  }
  for (addrinfo* a = found; a; a = a->ai_next)
    addresses->push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr.s_addr);
  freeaddrinfo(found);
  lastSocketError = addresses->empty() ? static_cast<uint32_t>(kSocketHostNotFound) : 0u;
  return !addresses->empty();
}

bool ListLocalAddresses(std::vector<uint32_t>* addresses) {
  if (loopbackOnly) {
    addresses->assign(1, htonl(INADDR_LOOPBACK));
    lastSocketError = 0;
    return true;
  }
  char name[128] = {};
  // The last byte stays out of reach and zero, so that a cut name is still terminated. On failure,
  // Stored(-1) == 0 records errno and yields false.
  if (gethostname(name, sizeof name - 1) != 0) return Stored(-1) == 0;
  return ResolveHostName(name, addresses);
}

void SetLoopbackOnly(bool on) { loopbackOnly = on; }
bool LoopbackOnly() { return loopbackOnly; }

}  // namespace platform
