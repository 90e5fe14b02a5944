// Loopback throughput on 127.0.0.1: blocks through the socket slots next to raw
// POSIX sockets, and session frames between the host's player and a joiner
// (through the host's network thread) next to the same frames over raw TCP.
//
// What is compared, and why it is the same work:
// - BM_LoopbackBlocksThroughSlots / BM_LoopbackBlocksRawSockets: one block sent
//   and read back whole on one connection, through NetSend/NetReceive or
//   through send/recv.
// - BM_SessionFrames* / BM_RawTcpFrames and the streams of
//   BM_SessionStreamRatios: the same session frames (7-byte header and
//   payload) go from a writer that sends each frame as a program sends its
//   messages to a reader that takes each whole frame out of the bytes. Every
//   reader, the raw joiner of the session and the raw-TCP reference alike,
//   reads the way the network thread reads a connection: one receive takes
//   whatever the connection holds, up to 8 KiB, and the whole frames in it
//   are handed out without further receives. The session carries each frame
//   over two connections (the host's own and the joiner's, or the joiner's
//   and straight into the host player's inbox) through its network thread;
//   the reference carries it over one connection, the least a transfer
//   between two programs costs.
// - BM_JoinerStreamRatio: 10 MiB of kilobyte unicasts from one raw joiner to
//   another through the host, both reading at full speed, against the same
//   frames through a bare relay (raw_peers.h's BareRelay: one thread, poll and
//   blocking sends, reading and checking the frames as the host does and
//   passing them on), the least a relay between two programs costs.
// BM_SessionStreamRatios prints "ratio net_host_to_joiner <v>" and
// "ratio net_joiner_to_host <v>": session speed over raw TCP speed, the median
// of interleaved runs; BM_JoinerStreamRatio prints "ratio net_joiner_to_joiner
// <v>" (host speed over relay speed) and "mbps net_joiner_to_joiner <MB/s>".
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "bench/net/raw_peers.h"
#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/socket_layer.h"
#include "runtime/platform/sockets.h"

namespace {

using netbench::FrameReader;
using netbench::Frames;
using netbench::RawJoiner;
using netbench::StreamClock;
using netbench::WriteAll;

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

constexpr int kFramesPerBatch = 64;

// A hosted session with the host's player 101 and a raw joiner that announced
// itself and got its id, for the whole run; a second raw joiner joins when a
// stream between two joiners first asks for it.
struct HostedSession {
  uint16_t port = 28700, hostPlayer = 0;
  RawJoiner joiner;  // what it read is kept between benchmarks
  HostedSession() {
    platform::SetLoopbackOnly(true);
    NetSessionObject = NetCreateSession();
    while (port < 28800 && !NetHostSession(port)) ++port;
    hostPlayer = NetCreatePlayer("Wirt");
    joiner.Join(port);
  }
  ~HostedSession() {
    NetDestroySession(NetSessionObject);
    NetSessionObject = nullptr;
    platform::SetLoopbackOnly(false);
  }
  RawJoiner& OtherJoiner() {
    if (other_.fd < 0) other_.Join(port);
    return other_;
  }
  static HostedSession& Get() {
    static HostedSession session;
    return session;
  }

 private:
  RawJoiner other_;
};

void BM_SessionFramesHostToJoiner(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  if (session.joiner.id() == 0) return state.SkipWithError("no session");
  const RtString text(std::string(static_cast<size_t>(state.range(0)), 'm').c_str());
  NetFrameBuffer frame;
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerBatch; ++i) NetSendMessage(session.hostPlayer, session.joiner.id(), text);
    for (int i = 0; i < kFramesPerBatch; ++i)
      if (!session.joiner.frames.Next(&frame)) return state.SkipWithError("joiner lost the connection");
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerBatch);
  state.SetBytesProcessed(state.iterations() * kFramesPerBatch * (kNetHeaderBytes + state.range(0)));
}
BENCHMARK(BM_SessionFramesHostToJoiner)->Arg(64)->Arg(1024)->UseRealTime();

void BM_SessionFramesJoinerToHost(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  if (session.joiner.id() == 0) return state.SkipWithError("no session");
  const std::string batch = Frames(session.hostPlayer, session.joiner.id(), std::string(state.range(0), 'j'), kFramesPerBatch);
  for (auto _ : state) {
    if (!WriteAll(session.joiner.fd, batch)) return state.SkipWithError("send failed");
    for (int taken = 0; taken < kFramesPerBatch;) {
      if (NetTakePlayerMessage(session.hostPlayer).length > 0)
        ++taken;
      else
        std::this_thread::yield();
    }
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerBatch);
  state.SetBytesProcessed(state.iterations() * kFramesPerBatch * (kNetHeaderBytes + state.range(0)));
}
BENCHMARK(BM_SessionFramesJoinerToHost)->Arg(64)->Arg(1024)->UseRealTime();

// The same frames over one raw TCP connection: written in a batch, read back
// frame by frame.
void BM_RawTcpFrames(benchmark::State& state) {
  RawPair pair;
  int on = 1;
  setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const std::string batch = Frames(102, 101, std::string(state.range(0), 'r'), kFramesPerBatch);
  NetFrameBuffer frame;
  FrameReader frames(pair.server);
  for (auto _ : state) {
    if (!WriteAll(pair.client, batch)) return state.SkipWithError("send failed");
    for (int i = 0; i < kFramesPerBatch; ++i)
      if (!frames.Next(&frame)) return state.SkipWithError("receive failed");
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerBatch);
  state.SetBytesProcessed(state.iterations() * kFramesPerBatch * (kNetHeaderBytes + state.range(0)));
}
BENCHMARK(BM_RawTcpFrames)->Arg(64)->Arg(1024)->UseRealTime();

// --- streams: session against raw TCP, side by side ---

constexpr int kStreamFrames = 30000;
constexpr int kStreamRuns = 15;
constexpr int kJoinerStreamBytes = 10 << 20;

// Seconds to stream the frames over one raw TCP connection.
double RawStreamSeconds(int payload) {
  RawPair pair;
  int on = 1;
  setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const std::string frame = Frames(102, 101, std::string(static_cast<size_t>(payload), 'r'), 1);
  FrameReader frames(pair.server);
  return netbench::StreamToReaderSeconds(frames, kStreamFrames, [&] { return WriteAll(pair.client, frame); });
}

// The host's player sends to the raw joiner through the host's network thread.
double HostToJoinerSeconds(HostedSession& session, int payload) {
  const RtString text(std::string(static_cast<size_t>(payload), 'm').c_str());
  return netbench::StreamToReaderSeconds(session.joiner.frames, kStreamFrames, [&] {
    NetSendMessage(session.hostPlayer, session.joiner.id(), text);
    return true;
  });
}

// The raw joiner sends to the host's player, which takes its messages.
double JoinerToHostSeconds(HostedSession& session, int payload) {
  const std::string frame = Frames(session.hostPlayer, session.joiner.id(), std::string(static_cast<size_t>(payload), 'j'), 1);
  std::atomic<int> received{0};
  const StreamClock::time_point start = StreamClock::now();
  std::thread writer([&] {
    for (int sent = 0; sent < kStreamFrames; ++sent) {
      netbench::AwaitWindow(received, sent);
      if (!WriteAll(session.joiner.fd, frame)) break;
    }
  });
  const StreamClock::time_point giveUp = start + std::chrono::seconds(30);
  for (int taken = 0; taken < kStreamFrames && StreamClock::now() < giveUp;) {
    if (NetTakePlayerMessage(session.hostPlayer).length > 0)
      received.store(++taken, std::memory_order_release);
    else
      std::this_thread::yield();
  }
  received.store(kStreamFrames + netbench::kStreamWindow, std::memory_order_release);
  writer.join();
  return std::chrono::duration<double>(StreamClock::now() - start).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Each session stream is timed between two raw streams and set against their
// mean, so a change of the machine's load within a run shows in both sides;
// the median over the runs drops the runs a burst of load fell on.
void BM_SessionStreamRatios(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  if (session.joiner.id() == 0) return state.SkipWithError("no session");
  const int payload = static_cast<int>(state.range(0));
  std::vector<double> hostToJoiner, joinerToHost;
  for (auto _ : state) {
    hostToJoiner.clear();
    joinerToHost.clear();
    double rawBefore = RawStreamSeconds(payload);
    for (int run = 0; run < kStreamRuns; ++run) {
      const double down = HostToJoinerSeconds(session, payload);
      const double rawBetween = RawStreamSeconds(payload);
      const double up = JoinerToHostSeconds(session, payload);
      const double rawAfter = RawStreamSeconds(payload);
      hostToJoiner.push_back((rawBefore + rawBetween) / 2 / down);
      joinerToHost.push_back((rawBetween + rawAfter) / 2 / up);
      rawBefore = rawAfter;
    }
  }
  const double down = Median(hostToJoiner), up = Median(joinerToHost);
  state.counters["host_to_joiner"] = down;
  state.counters["joiner_to_host"] = up;
  std::printf("frames of %d payload bytes\nratio net_host_to_joiner %.3f\nratio net_joiner_to_host %.3f\n", payload,
              down, up);
  std::fflush(stdout);
}
BENCHMARK(BM_SessionStreamRatios)->Arg(256)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// 10 MiB of unicasts of payload bytes from one raw joiner to another through
// the host, set against the same stream through the bare relay, timed before
// and after each; the median of the runs' ratios.
void BM_JoinerStreamRatio(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  RawJoiner& reader = session.OtherJoiner();
  if (session.joiner.id() == 0 || reader.id() == 0) return state.SkipWithError("no session");
  const int payload = static_cast<int>(state.range(0));
  const int frames = kJoinerStreamBytes / payload;
  std::vector<double> ratios, speeds;
  netbench::BareRelay relay;
  for (auto _ : state) {
    double bareBefore = relay.StreamSeconds(payload, frames);
    for (int run = 0; run < kStreamRuns; ++run) {
      const double through = netbench::JoinerToJoinerSeconds(session.joiner, reader, payload, frames);
      const double bareAfter = relay.StreamSeconds(payload, frames);
      if (through <= 0 || bareAfter <= 0) return state.SkipWithError("a stream broke");
      ratios.push_back((bareBefore + bareAfter) / 2 / through);
      speeds.push_back(kJoinerStreamBytes / 1e6 / through);
      bareBefore = bareAfter;
    }
  }
  const double ratio = Median(ratios), speed = Median(speeds);
  state.counters["joiner_to_joiner"] = ratio;
  state.counters["joiner_to_joiner_mbps"] = speed;
  std::printf("10 MiB in frames of %d payload bytes\nratio net_joiner_to_joiner %.3f\nmbps net_joiner_to_joiner %.1f\n",
              payload, ratio, speed);
  std::fflush(stdout);
}
BENCHMARK(BM_JoinerStreamRatio)->Arg(1024)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
