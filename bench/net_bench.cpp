// Loopback throughput: blocks sent and received through the socket slots next
// to the same traffic over raw POSIX sockets, both on 127.0.0.1.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "runtime/net/socket_layer.h"
#include "runtime/platform/sockets.h"

namespace {

// A connected pair of slots on 127.0.0.1; the layer stays started meanwhile.
struct SlotPair {
  int client = -1, server = -1;
  SlotPair() {
    platform::SetLoopbackOnly(true);
    NetStartup();
    for (uint16_t port = 28500; port < 28600 && server < 0; ++port) {
      int listener = NetTcpListen(port);
      if (listener < 0) continue;
      NetAddress address = NetMakeAddress(127, 0, 0, 1, port);
      client = NetTcpConnect(&address, 2000);
      for (int i = 0; i < 400 && client >= 0 && server < 0; ++i) {
        server = NetTcpAccept(listener, nullptr);
        if (server < 0) usleep(1000);
      }
      NetCloseSlot(listener);
    }
  }
  ~SlotPair() {
    NetShutdown();
    platform::SetLoopbackOnly(false);
  }
};

struct RawPair {
  int client = -1, server = -1;
  RawPair() {
    int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof in;
    bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof in);
    listen(listener, 1);
    getsockname(listener, reinterpret_cast<sockaddr*>(&in), &size);
    client = socket(AF_INET, SOCK_STREAM, 0);
    connect(client, reinterpret_cast<sockaddr*>(&in), sizeof in);
    server = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~RawPair() {
    close(client);
    close(server);
  }
};

void BM_LoopbackBlocksThroughSlots(benchmark::State& state) {
  SlotPair pair;
  if (pair.server < 0) return state.SkipWithError("no loopback connection");
  const int block = static_cast<int>(state.range(0));
  std::vector<char> out(block, 'x'), in(block);
  for (auto _ : state) {
    if (NetSend(pair.client, out.data(), block, nullptr) != block) return state.SkipWithError("send failed");
    int got = 0;
    while (got < block) {
      int n = NetReceive(pair.server, in.data() + got, block - got, false);
      if (n > 0) got += n;
      if (n == 0 || n == -1) return state.SkipWithError("receive failed");
    }
  }
  state.SetBytesProcessed(state.iterations() * block);
}
BENCHMARK(BM_LoopbackBlocksThroughSlots)->Arg(1024)->Arg(16384);

void BM_LoopbackBlocksRawSockets(benchmark::State& state) {
  RawPair pair;
  const size_t block = static_cast<size_t>(state.range(0));
  std::vector<char> out(block, 'x'), in(block);
  for (auto _ : state) {
    if (send(pair.client, out.data(), block, MSG_NOSIGNAL) != static_cast<ssize_t>(block))
      return state.SkipWithError("send failed");
    size_t got = 0;
    while (got < block) {
      ssize_t n = recv(pair.server, in.data() + got, block - got, 0);
      if (n <= 0) return state.SkipWithError("receive failed");
      got += static_cast<size_t>(n);
    }
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(block));
}
BENCHMARK(BM_LoopbackBlocksRawSockets)->Arg(1024)->Arg(16384);

}  // namespace
