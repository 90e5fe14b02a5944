// The socket and HTTP commands: the socket layer with addresses and ports
// turned between the program's host order and the network order.
#include <algorithm>
#include <cstring>
#include <string>

#include "runtime/net/commands.h"
#include "runtime/net/http_download.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/sockets.h"

namespace {

// Bounds what SockLocalAddressList copies; the layer builds its list in a 2048-byte buffer, so
// this bound leaves that list whole.
constexpr size_t kMaxAddressListLength = 4096;
// One receive never brings more than a socket buffer holds.
constexpr uint32_t kMaxReceiveLength = 16u << 20;

// Keeps the low 16 bits instead of refusing a port out of range: 65536 becomes 0 and -1 becomes
// 65535.
uint16_t PortArgument(int port) { return static_cast<uint16_t>(port); }

NetAddress AddressOf(int32_t ip, int port) {
  return NetAddress{platform::HostToNetwork32(static_cast<uint32_t>(ip)), platform::HostToNetwork16(PortArgument(port))};
}

}  // namespace

int SockInit() { return NetStartup() ? 1 : 0; }
void SockShutdown() { NetShutdown(); }
int SockListen(int port) { return NetTcpListen(PortArgument(port)); }

int SockAccept(int listenSlot, int32_t& ip) {
  NetAddress peer;
  int slot = NetTcpAccept(listenSlot, &peer);
  // ip keeps the caller's value when nothing was accepted.
  if (slot >= 0) ip = static_cast<int32_t>(NetAddressHostIp(&peer));
  return slot;
}

int SockConnect(const RtString& host, int port, int timeoutMs) {
  NetAddress address = NetResolveHost(host.c_str(), PortArgument(port));
  // {0, 0} is the resolver's failure; an empty host is not refused, since the resolver takes it as
  // this machine.
  if (address.ip == 0 && address.port == 0) return -1;
  return NetTcpConnect(&address, timeoutMs);
}

int SockUdpOpen(int port) { return NetUdpOpen(PortArgument(port)); }

int SockSend(int slot, const RtString& text) {
  // Bounded before the cast, because a length above INT32_MAX would turn negative and count as
  // nothing to send. With no destination, a UDP slot gives -1 here.
  return NetSend(slot, text.data, static_cast<int>(std::min<uint32_t>(text.length, INT32_MAX)), nullptr);
}

int SockUdpSend(int slot, const RtString& text, int32_t ip, int port) {
  NetAddress to = AddressOf(ip, port);
  return NetSend(slot, text.data, static_cast<int>(std::min<uint32_t>(text.length, INT32_MAX)), &to);
}

int SockReceive(int slot, RtString& text, int maxLength) {
  const uint32_t room = maxLength > 0 ? std::min<uint32_t>(static_cast<uint32_t>(maxLength), kMaxReceiveLength) : 0;
  if (room == 0) {
    text = "";
    return 0;
  }
  // The extra byte is for the terminator: a room of 10 reserves 11, and ten received bytes put the
  // zero at index 10.
  text.Reserve(room + 1, true);
  int n = NetReceive(slot, text.data, static_cast<int>(room), false);
  if (n > 0) {
    text.length = static_cast<uint32_t>(n);
    text.data[n] = '\0';
    return n;
  }
  // Closed (0), nothing yet (-2) and error (-1) all leave the text empty, so only the return value
  // tells them apart.
  text = "";
  return n;
}

int32_t SockResolveIp(const RtString& host) {
  NetAddress address = NetResolveHost(host.c_str(), 0);
  if (address.ip == 0 && address.port == 0) return -1;
  return static_cast<int32_t>(NetAddressHostIp(&address));
}

RtString SockIpToString(int32_t ip) {
  NetAddress address = AddressOf(ip, 0);
  return RtString(NetAddressToString(&address));
}

int32_t SockPeerIp(int slot) {
  NetAddress address = NetPeerAddress(slot);
  return static_cast<int32_t>(NetAddressHostIp(&address));
}

int SockPeerPort(int slot) {
  NetAddress address = NetPeerAddress(slot);
  return NetAddressHostPort(&address);
}

int SockClose(int slot) { return NetCloseSlot(slot) == 0 ? 1 : 0; }

int SockSetBlocking(int slot, int flag) { return static_cast<int>(NetSetBlocking(slot, flag != 0)); }

RtString SockLocalAddressList() {
  // Balanced by the NetShutdown below; if no other reference is held, that shutdown closes every
  // open slot.
  NetStartup();
  uint32_t count = 0;
  const char* list = NetLocalAddresses(&count, "|");
  std::string text = list ? std::string(list, std::min(std::strlen(list), kMaxAddressListLength)) : "";
  NetShutdown();
  size_t last = text.rfind('|');
  if (last != std::string::npos) text.resize(last);
  return RtString(count != 0 ? text.c_str() : "");
}

RtString SockLastErrorText() { return RtString(NetLastErrorText()); }

int HttpGetFile(const RtString& host, const RtString& path, int port, const RtString& fileName, int timeoutMs) {
  return HttpGetToFile(NetSessionObject, host.c_str(), path.c_str(), PortArgument(port), fileName.c_str(), nullptr, 0,
                       timeoutMs)
             ? 1
             : 0;
}

RtString HttpGetText(const RtString& host, const RtString& path, int port, int maxLength, int timeoutMs) {
  RtString result;
  if (maxLength < 0 || maxLength > INT32_MAX - 2) return result;
  result.Reserve(static_cast<uint32_t>(maxLength) + 2, false);
  HttpGetToFile(NetSessionObject, host.c_str(), path.c_str(), PortArgument(port), nullptr, result.data,
                static_cast<uint32_t>(maxLength) + 1, timeoutMs);
  // The text ends at the first zero byte, so a body that holds one is cut there.
  result.length = static_cast<uint32_t>(std::strlen(result.data));
  return result;
}
