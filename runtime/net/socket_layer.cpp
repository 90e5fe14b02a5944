// The slot table over the platform's sockets. Slots are claimed and freed under
// one lock, so the network thread and the main thread can open and close
// sockets side by side; sends on one slot are serialised by the slot's own lock.
#include "runtime/net/socket_layer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "runtime/platform/clock.h"
#include "runtime/platform/sockets.h"

namespace {

using platform::kNoSocket;
using platform::SocketHandle;

constexpr int kListenBacklog = 10;
constexpr int kMaxConnectTimeoutMs = 30000;
constexpr size_t kAddressListCapacity = 2048;
const char* const kLoopback = "127.0.0.1";

// A slot is in use exactly while socket differs from kNoSocket; it is atomic because the send,
// receive and query calls read it without tableLock. address is the peer of a TCP connection, the
// bound address of a listener, and for UDP the sender of the last datagram once a receive has run.
struct NetSocketSlot {
  std::atomic<SocketHandle> socket{kNoSocket};
  NetAddress address;
  uint8_t isUdp = 0;
  std::mutex sendLock;
};

NetSocketSlot slots[kNetSlotCount];
std::mutex tableLock;
// Read and changed only under tableLock.
int startupCount = 0;
// Each thread's own, as the socket calls keep it: the network thread's passes
// and a download on another thread never change what the program reads after
// its own call. A session's end reason reaches the program through the
// session (net_session.cpp), not through this word.
thread_local uint32_t lastError = 0;
std::atomic<int> stallTimeoutMs{10000};

// Must run before another socket call can replace the platform's code. Many callers use it after a
// success too, so the return value, not the last error, tells whether a call failed.
void StorePlatformError() { lastError = platform::LastSocketError(); }

// Only a momentary answer: it takes no lock, so another thread may close the slot right after.
// Code that waits in between reads the socket again.
bool SlotInUse(int slot) { return slot >= 0 && slot < kNetSlotCount && slots[slot].socket != kNoSocket; }

// The neutral answer to a slot that is out of range or not open.
int RefuseSlot() {
  lastError = kNetErrorNotASlot;
  return -1;
}

// The caller holds tableLock; otherwise two threads could be given the same index.
int LowestFreeSlot() {
  for (int i = 0; i < kNetSlotCount; ++i)
    if (slots[i].socket == kNoSocket) return i;
  return -1;
}

// Stores socket in the lowest free slot; -1 (error 8) when the table is full.
int ClaimSlot(SocketHandle socket, NetAddress address, bool isUdp) {
  std::lock_guard<std::mutex> lock(tableLock);
  int slot = LowestFreeSlot();
  if (slot < 0) {
    lastError = kNetErrorNoFreeSlot;
    return -1;
  }
  slots[slot].address = address;
  slots[slot].isUdp = isUdp ? 1 : 0;
  // Stored last, because this is what makes the slot count as open; a thread that sees the socket
  // then finds the address and the UDP mark already set.
  slots[slot].socket = socket;
  return slot;
}

// Frees the slot first, then closes its socket; -1 when it was not open.
int ReleaseSlotLocked(int slot) {
  // The caller holds tableLock. The exchange empties the slot and fetches its socket in one step,
  // so a socket is closed once even if two closes meet.
  SocketHandle socket = slots[slot].socket.exchange(kNoSocket);
  if (socket == kNoSocket) return -1;
  slots[slot].address = NetAddress{};
  int result = platform::CloseSocket(socket);
  // This replaces the last error even when the close succeeds, so callers that want to report an
  // earlier failure set their code after closing.
  StorePlatformError();
  return result;
}

// Closes a socket that never got a slot, keeping the error that caused it.
void DropSocket(SocketHandle socket) {
  uint32_t kept = lastError;
  platform::CloseSocket(socket);
  lastError = kept;
}

platform::SocketAddress ToPlatform(NetAddress a) { return platform::SocketAddress{a.ip, a.port}; }
NetAddress FromPlatform(platform::SocketAddress a) { return NetAddress{a.ip, a.port}; }

// Out of range means the longest wait, not the nearest bound: 0 and 45000 both give 30000, while
// 500 stays 500.
int ClampConnectTimeout(int ms) { return (ms < 1 || ms > kMaxConnectTimeoutMs) ? kMaxConnectTimeoutMs : ms; }

// Milliseconds left until deadline, at least 1 while it lies ahead; 0 once past.
int MsLeft(double deadline) {
  double left = deadline - platform::MonotonicNowMs();
  // The cast drops fractions, so 0.4 ms left would become 0 and read as past the deadline; it is
  // raised to 1.
  return left <= 0 ? 0 : std::max(1, static_cast<int>(left));
}

int Stalled() {
  lastError = kNetErrorStalled;
  return -1;
}

thread_local char addressText[16];
thread_local char addressList[kAddressListCapacity];
thread_local char errorText[600];
thread_local bool lastReceiveReset = false;

}  // namespace

void NetSetLastError(uint32_t code) { lastError = code; }
uint32_t NetLastError() { return lastError; }

void NetSetStallTimeout(int ms) { stallTimeoutMs = ms < 1 ? 1 : ms; }
int NetStallTimeout() { return stallTimeoutMs; }

// Reserves nothing: another thread may take the slot before the caller does, which is why
// ClaimSlot searches again under the lock.
int NetFindFreeSlot() {
  std::lock_guard<std::mutex> lock(tableLock);
  int slot = LowestFreeSlot();
  if (slot < 0) lastError = kNetErrorNoFreeSlot;
  return slot;
}

// The table starts out free and the last release closes every slot, so a
// first start finds nothing to clear; a slot opened without a start stays
// open (and is closed by the next last release) instead of being forgotten.
int NetStartup() {
  std::lock_guard<std::mutex> lock(tableLock);
  if (startupCount < 0) startupCount = 0;
  ++startupCount;
  lastError = 0;
  return 1;
}

void NetShutdown() {
  std::lock_guard<std::mutex> lock(tableLock);
  // With two references the first shutdown stops here; the second closes the slots. A shutdown
  // without a start takes the count to -1, closes the slots too, and has the count put back to 0
  // below.
  if (--startupCount > 0) return;
  // NetCloseSlot would take tableLock a second time and deadlock, so the locked form is used; free
  // slots pass through it unchanged.
  for (int i = 0; i < kNetSlotCount; ++i) ReleaseSlotLocked(i);
  startupCount = 0;
  lastError = 0;
}

void NetResetSocketTable() {
  std::lock_guard<std::mutex> lock(tableLock);
  for (NetSocketSlot& slot : slots) slot.socket = kNoSocket;
}

namespace {

// A new socket for a listener or a UDP slot, with its address reusable;
// kNoSocket when no slot is free or the socket cannot be made.
SocketHandle OpenReusableSocket(bool udp) {
  // Checked first so that a full table costs no socket; the last error is then already set to 8.
  if (NetFindFreeSlot() < 0) return kNoSocket;
  SocketHandle socket = udp ? platform::OpenUdpSocket() : platform::OpenTcpSocket();
  if (socket == kNoSocket)
    StorePlatformError();
  else
    platform::SetReuseAddress(socket);
  return socket;
}

}  // namespace

int NetTcpListen(uint16_t port) {
  SocketHandle socket = OpenReusableSocket(false);
  if (socket == kNoSocket) return -1;
  // IP 0 listens on every local interface. With port 0 the system picks the port, which the slot's
  // address does not show; NetLocalAddress asks for it.
  NetAddress bound{0, platform::HostToNetwork16(port)};
  if (!platform::BindSocket(socket, ToPlatform(bound)) || !platform::ListenSocket(socket, kListenBacklog)) {
    // The error is stored before the drop, since DropSocket preserves whatever lastError holds at
    // that moment.
    StorePlatformError();
    DropSocket(socket);
    return -1;
  }
  // Lets NetTcpAccept return -1 at once when no connection is waiting, instead of holding up its
  // thread.
  platform::SetSocketNonBlocking(socket, true);
  StorePlatformError();
  int slot = ClaimSlot(socket, bound, false);
  if (slot < 0) DropSocket(socket);
  return slot;
}

int NetTcpAccept(int listenSlot, NetAddress* peer) {
  if (!SlotInUse(listenSlot)) return RefuseSlot();
  // A UDP slot has no connections to accept; -1 with a cleared last error sets this apart from a
  // slot that is not open.
  if (slots[listenSlot].isUdp) {
    lastError = 0;
    return -1;
  }
  platform::SocketAddress from;
  SocketHandle socket = platform::AcceptSocket(slots[listenSlot].socket, &from);
  StorePlatformError();
  if (socket == kNoSocket) return -1;
  int slot = ClaimSlot(socket, FromPlatform(from), false);
  // The connection is already accepted at this point, so with a full table it has to be closed
  // again; the last error stays 8.
  if (slot < 0) {
    DropSocket(socket);
    return -1;
  }
  if (peer) *peer = FromPlatform(from);
  platform::SetNoDelay(socket);
  lastError = 0;
  return slot;
}

int NetTcpConnect(const NetAddress* address, int timeoutMs) {
  if (address == nullptr || (address->ip == 0 && address->port == 0)) return -1;
  SocketHandle socket = platform::OpenTcpSocket();
  if (socket == kNoSocket) {
    StorePlatformError();
    return -1;
  }
  // Claimed before connecting, so a full table is found without waiting for the network. From here
  // on the slot owns the socket, and failures close it through NetCloseSlot, not DropSocket.
  int slot = ClaimSlot(socket, *address, false);
  if (slot < 0) {
    DropSocket(socket);
    return -1;
  }
  platform::SetSocketNonBlocking(socket, true);
  int connected = platform::ConnectSocket(socket, ToPlatform(*address));
  // A non-blocking connect reports "would block" while it is under way; waiting for it here is
  // what gives the connect a time limit.
  if (connected < 0 && platform::LastSocketError() == platform::kSocketWouldBlock) {
    int waited = platform::WaitConnected(socket, ClampConnectTimeout(timeoutMs));
    if (waited == 0) {
      NetCloseSlot(slot);
      // Set after the close, which stores a code of its own.
      lastError = kNetErrorConnectTimeout;
      return -1;
    }
    connected = waited > 0 ? 0 : -1;
  }
  if (connected == 0) {
    // Session frames are small and answered at once.
    platform::SetNoDelay(socket);
    lastError = 0;
    return slot;
  }
  // Fetched before the close can change the platform's code. If there is none, the general code is
  // stored, so the failure still leaves an error.
  uint32_t reason = platform::LastSocketError();
  NetCloseSlot(slot);
  lastError = reason ? reason : static_cast<uint32_t>(platform::kSocketOtherError);
  return -1;
}

int NetConnectedPair(int ends[2]) {
  SocketHandle sockets[2];
  if (!platform::OpenStreamPair(sockets)) {
    StorePlatformError();
    return 0;
  }
  ends[0] = ClaimSlot(sockets[0], NetAddress{}, false);
  // The second claim is tried only if the first succeeded, so a failure leaves at most one slot to
  // undo.
  ends[1] = ends[0] < 0 ? -1 : ClaimSlot(sockets[1], NetAddress{}, false);
  // If the first claim failed, both sockets are dropped; if only the second did, the first is
  // closed through its slot and the second dropped. Each socket is closed exactly once.
  if (ends[1] < 0) {
    if (ends[0] >= 0) NetCloseSlot(ends[0]);
    DropSocket(sockets[1]);
    if (ends[0] < 0) DropSocket(sockets[0]);
    lastError = kNetErrorNoFreeSlot;
    return 0;
  }
  platform::SetSocketNonBlocking(sockets[0], true);
  platform::SetSocketNonBlocking(sockets[1], true);
  lastError = 0;
  return 1;
}

int NetUdpOpen(uint16_t port) {
  SocketHandle socket = OpenReusableSocket(true);
  if (socket == kNoSocket) return -1;
  NetAddress bound{0, platform::HostToNetwork16(port)};
  // Port 0 skips the bind; the system then gives the socket a port at its first send.
  if (port != 0 && !platform::BindSocket(socket, ToPlatform(bound))) {
    StorePlatformError();
    DropSocket(socket);
    return -1;
  }
  platform::SetBroadcast(socket);
  platform::SetSocketNonBlocking(socket, true);
  StorePlatformError();
  int slot = ClaimSlot(socket, bound, true);
  if (slot < 0) DropSocket(socket);
  return slot;
}

int NetCloseSlot(int slot) {
  if (slot < 0 || slot >= kNetSlotCount) return RefuseSlot();
  std::lock_guard<std::mutex> lock(tableLock);
  // Looked at under the lock, so closing the same slot twice gives -1 the second time and cannot
  // touch another slot's socket.
  if (slots[slot].socket == kNoSocket) return RefuseSlot();
  return ReleaseSlotLocked(slot);
}

uint32_t NetSetBlocking(int slot, bool blocking) {
  if (!SlotInUse(slot)) {
    RefuseSlot();
    return lastError;
  }
  platform::SetSocketNonBlocking(slots[slot].socket, !blocking);
  StorePlatformError();
  return lastError;
}

int NetLimitSendBuffer(int slot, int bytes) {
  if (!SlotInUse(slot)) {
    RefuseSlot();
    return 0;
  }
  const bool set = platform::SetSendBufferSize(slots[slot].socket, bytes);
  StorePlatformError();
  return set ? 1 : 0;
}

int NetUnsentBytes(int slot) {
  if (!SlotInUse(slot)) return RefuseSlot();
  return platform::UnsentBytes(slots[slot].socket);
}

int NetSend(int slot, const void* bytes, int length, const NetAddress* to) {
  if (!SlotInUse(slot)) return RefuseSlot();
  NetSocketSlot& entry = slots[slot];
  // Comes before the length check, so a UDP send without a destination fails even when there is
  // nothing to send. The last error is left as it was.
  if (entry.isUdp && (to == nullptr || (to->ip == 0 && to->port == 0))) return -1;
  if (length <= 0 || bytes == nullptr) return 0;
  // Held for the whole message: a large one may need several partial sends, and another thread's
  // bytes must not land between them in the stream.
  std::lock_guard<std::mutex> serialised(entry.sendLock);
  const auto* at = static_cast<const uint8_t*>(bytes);
  int sent = 0;
  double deadline = platform::MonotonicNowMs() + stallTimeoutMs;
  while (sent < length) {
    // Read again on each round, because the slot may have been closed while this thread waited.
    SocketHandle socket = entry.socket;
    if (socket == kNoSocket) return RefuseSlot();
    long n = entry.isUdp ? platform::SendSocketTo(socket, at + sent, length - sent, ToPlatform(*to))
                         : platform::SendSocket(socket, at + sent, length - sent);
    StorePlatformError();
    if (n >= 0) {
      sent += static_cast<int>(n);
      // Progress starts the time again, so the limit is on silence and not on the whole send: at
      // 10000 ms, a peer that takes some bytes every 9 seconds never fails it.
      deadline = platform::MonotonicNowMs() + stallTimeoutMs;
      continue;
    }
    if (platform::LastSocketError() != platform::kSocketWouldBlock) return -1;
    int left = MsLeft(deadline);
    // A wait that merely times out goes round for one more try, after which no time is left and
    // the send fails. The -1 does not tell how many bytes had already gone out.
    if (left == 0 || platform::WaitWritable(socket, left) < 0) return Stalled();
  }
  return sent;
}

int NetSendAvailable(int slot, const void* bytes, int length) {
  if (!SlotInUse(slot)) return RefuseSlot();
  NetSocketSlot& entry = slots[slot];
  if (entry.isUdp) return -1;
  if (length <= 0 || bytes == nullptr) return 0;
  std::lock_guard<std::mutex> serialised(entry.sendLock);
  SocketHandle socket = entry.socket;
  if (socket == kNoSocket) return RefuseSlot();
  long n = platform::SendSocket(socket, bytes, static_cast<size_t>(length));
  StorePlatformError();
  if (n >= 0) return static_cast<int>(n);
  // A full connection counts as 0 bytes taken, not as a failure, though the last error then holds
  // the "would block" code.
  return platform::LastSocketError() == platform::kSocketWouldBlock ? 0 : -1;
}

int NetPollReadable(int slot) {
  if (!SlotInUse(slot)) return RefuseSlot();
  int ready = platform::WaitReadable(slots[slot].socket, 0);
  StorePlatformError();
  // A look that finds nothing becomes -2, in line with NetReceive, where 0 means closed.
  return ready < 0 ? -1 : ready == 1 ? 1 : -2;
}

int NetWaitSlots(NetSlotReadiness* wanted, int count, int timeoutMs) {
  // kept between calls: the network thread waits once a pass
  thread_local std::vector<platform::SocketReadiness> sockets;
  // Clears the results of the previous call but keeps the memory. count must not be negative, as
  // the cast would make it huge.
  sockets.assign(static_cast<size_t>(count), platform::SocketReadiness{});
  for (int i = 0; i < count; ++i) {
    platform::SocketReadiness& s = sockets[static_cast<size_t>(i)];
    // A slot that is not open still keeps its place in the array, so that the results can be
    // copied back by index.
    if (SlotInUse(wanted[i].slot)) s.socket = slots[wanted[i].slot].socket;
    s.wantRead = wanted[i].wantRead;
    s.wantWrite = wanted[i].wantWrite;
  }
  int ready = platform::WaitSocketsReady(sockets.data(), count, timeoutMs);
  StorePlatformError();
  for (int i = 0; i < count; ++i) {
    wanted[i].readable = sockets[static_cast<size_t>(i)].readable;
    wanted[i].writable = sockets[static_cast<size_t>(i)].writable;
  }
  return ready;
}

bool NetLastReceiveWasReset() { return lastReceiveReset; }

int NetReceive(int slot, void* bytes, int length, bool fill) {
  // Cleared before any return, so the flag is true only if this very call met a reset.
  lastReceiveReset = false;
  if (!SlotInUse(slot)) return RefuseSlot();
  NetSocketSlot& entry = slots[slot];
  if (length <= 0 || bytes == nullptr) return 0;
  auto* at = static_cast<uint8_t*>(bytes);
  int got = 0;
  double deadline = platform::MonotonicNowMs() + stallTimeoutMs;
  // Forgets the previous sender, so after a receive that brings nothing NetPeerAddress gives {0,
  // 0} and not an old peer.
  if (entry.isUdp) entry.address = NetAddress{};
  for (;;) {
    SocketHandle socket = entry.socket;
    platform::SocketAddress from;
    long n = entry.isUdp ? platform::ReceiveSocketFrom(socket, at + got, length - got, &from)
                         : platform::ReceiveSocket(socket, at + got, length - got);
    StorePlatformError();
    if (n > 0 && entry.isUdp) entry.address = FromPlatform(from);
    // On a stream 0 means closed, even part way through a fill: if 5 of 8 bytes came before the
    // close, the result is 0, not 5. An empty datagram also gives 0, except in a fill, which reads
    // on.
    if (n == 0 && !(entry.isUdp && fill)) return 0;
    if (n >= 0) {
      got += static_cast<int>(n);
      if (!fill || got >= length) return got;
      deadline = platform::MonotonicNowMs() + stallTimeoutMs;
      continue;
    }
    uint32_t code = platform::LastSocketError();
    if (code == platform::kSocketConnectionReset) {
      lastReceiveReset = true;
      return 0;
    }
    if (code != platform::kSocketWouldBlock) return -1;
    // Only before the first byte does "nothing yet" return to the caller. Once a fill has begun it
    // waits for the rest, because returning would lose count of the bytes already taken from the
    // socket.
    if (got == 0) return -2;
    int left = MsLeft(deadline);
    if (left == 0 || platform::WaitReadable(socket, left) < 0) return Stalled();
  }
}

NetAddress NetPeerAddress(int slot) { return SlotInUse(slot) ? slots[slot].address : NetAddress{}; }

NetAddress NetLocalAddress(int slot) {
  platform::SocketAddress local;
  if (!SlotInUse(slot) || !platform::LocalSocketAddress(slots[slot].socket, &local)) return NetAddress{};
  return FromPlatform(local);
}

uint32_t NetAddressHostIp(const NetAddress* address) { return platform::NetworkToHost32(address->ip); }
uint16_t NetAddressHostPort(const NetAddress* address) { return platform::NetworkToHost16(address->port); }

NetAddress NetMakeAddress(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port) {
  const uint8_t bytes[4] = {a, b, c, d};
  NetAddress address;
  // The octets are copied in memory order, which is network order on any machine, so only the port
  // needs turning.
  std::memcpy(&address.ip, bytes, 4);
  address.port = platform::HostToNetwork16(port);
  return address;
}

const char* NetAddressToString(const NetAddress* address) {
  uint32_t ip = platform::NetworkToHost32(address->ip);
  std::snprintf(addressText, sizeof addressText, "%d.%d.%d.%d", static_cast<int>(ip >> 24),
                static_cast<int>(ip >> 16 & 255), static_cast<int>(ip >> 8 & 255), static_cast<int>(ip & 255));
  return addressText;
}

const char* NetLocalAddresses(uint32_t* count, const char* separator) {
  *count = 0;
  std::vector<uint32_t> addresses;
  if (!platform::ListLocalAddresses(&addresses)) {
    StorePlatformError();
    return nullptr;
  }
  StorePlatformError();
  std::string list;
  bool sawLoopback = false;
  const size_t separatorLength = std::strlen(separator);
  for (uint32_t ip : addresses) {
    NetAddress address{ip, 0};
    // Copied, because the next call writes over the thread's buffer.
    std::string text = NetAddressToString(&address);
    // Counts the separator and keeps one byte for the terminator, so the list stops at a whole
    // address and never at a part of one.
    if (list.size() + text.size() + separatorLength > kAddressListCapacity - 1) break;
    // Held back and added once after the loop, so that it comes last however often the platform
    // lists it.
    if (text == kLoopback) {
      sawLoopback = true;
      continue;
    }
    list += text + separator;
    ++*count;
  }
  if (sawLoopback && list.size() + std::strlen(kLoopback) + separatorLength <= kAddressListCapacity - 1) {
    list += std::string(kLoopback) + separator;
    ++*count;
  }
  std::memcpy(addressList, list.c_str(), list.size() + 1);
  return addressList;
}

NetAddress NetResolveHost(const char* name, uint16_t port) {
  std::vector<uint32_t> found;
  auto resolve = [&](const char* text) { return platform::ResolveHostName(text, &found); };
  bool resolved;
  if (name != nullptr && *name != '\0') {
    resolved = resolve(name);
  } else {
    // No name means this machine: its first listed address is tried, then the loopback address,
    // then a fixed local name. Loopback is listed last, so it comes first only when there is no
    // other address.
    uint32_t count = 0;
    const char* list = NetLocalAddresses(&count, "\n");
    resolved = false;
    if (list != nullptr && count > 0) {
      std::string first(list, std::min<size_t>(std::strlen(list), 1023));
      first = first.substr(0, first.find('\n'));
      resolved = resolve(first.c_str());
    }
    if (!resolved) resolved = resolve(kLoopback);
    if (!resolved) resolved = resolve("localhost.local");
  }
  StorePlatformError();
  if (!resolved) return NetAddress{};
  // Relies on the resolver having put at least one address in found whenever it reports success.
  return NetAddress{found.front(), platform::HostToNetwork16(port)};
}

namespace {

// The descriptions of the codes that no socket call gives.
const char* DownloadErrorMessage(uint32_t code) {
  switch (code) {
    case kNetErrorMalformedResponse:
      return "The server's response is malformed.";
    case kNetErrorFileNotWritten:
      return "The file cannot take the download.";
    case kNetErrorShortResponse:
      return "The server closed the connection before the response was whole.";
    case kNetErrorRefusedStatus:
      return "The server refused the request.";
    default:
      return nullptr;
  }
}

}  // namespace

const char* NetLastErrorText() {
  uint32_t code = lastError;
  // The download's own codes are looked up first, since no socket call produces them; every other
  // code goes to the platform.
  const char* own = DownloadErrorMessage(code);
  std::string message = own != nullptr ? own : platform::SocketErrorMessage(code);
  if (message.empty()) return "";
  // The description is cut at 511 bytes; with up to ten digits, a space and the terminator that
  // makes 523, within the 600 of the buffer.
  std::snprintf(errorText, sizeof errorText, "%u %.511s", code, message.c_str());
  return errorText;
}
