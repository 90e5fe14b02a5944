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
// BM_SessionStreamRatios prints "ratio net_host_to_joiner <v>" and
// "ratio net_joiner_to_host <v>": session speed over raw TCP speed, the median
// of interleaved runs.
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

#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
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

constexpr int kFramesPerBatch = 64;

// Whole frames out of a blocking connection, read the way the network thread
// reads one: a receive takes up to kReadAheadBytes, and the frames it brought
// are handed out from memory.
class FrameReader {
 public:
  explicit FrameReader(int fd = -1) : fd_(fd) {}
  void Attach(int fd) {
    fd_ = fd;
    start_ = end_ = 0;
  }
  bool Next(NetFrameBuffer* frame) {
    for (;;) {
      const int held = end_ - start_;
      if (held >= kNetHeaderBytes) {
        const int size = kNetHeaderBytes + (buffer_[start_ + 1] | buffer_[start_ + 2] << 8);
        if (size > kNetFrameBytes) return false;
        if (held >= size) {
          std::memcpy(frame->bytes, buffer_ + start_, static_cast<size_t>(size));
          start_ += size;
          return true;
        }
      }
      if (start_ > 0) {
        std::memmove(buffer_, buffer_ + start_, static_cast<size_t>(held));
        start_ = 0;
        end_ = held;
      }
      const ssize_t n = recv(fd_, buffer_ + end_, sizeof buffer_ - static_cast<size_t>(end_), 0);
      if (n <= 0) return false;
      end_ += static_cast<int>(n);
    }
  }

 private:
  static constexpr int kReadAheadBytes = NetFrameReader::kReadAheadBytes;
  int fd_;
  uint8_t buffer_[kReadAheadBytes];
  int start_ = 0, end_ = 0;
};

bool WriteAll(int fd, const std::string& bytes) {
  return send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
}

std::string Frames(uint16_t to, uint16_t from, const std::string& text, int count) {
  NetFrameBuffer frame;
  frame.Set(kFrameMessage, to, from, text.data(), static_cast<uint16_t>(text.size()));
  std::string one(reinterpret_cast<const char*>(frame.bytes), static_cast<size_t>(frame.size())), all;
  for (int i = 0; i < count; ++i) all += one;
  return all;
}

// A hosted session with the host's player 101 and a raw joiner that announced
// itself and got its id, for the whole run.
struct HostedSession {
  uint16_t hostPlayer = 0, joinerId = 0;
  int joiner = -1;
  FrameReader joinerFrames;  // what the joiner reads, kept between benchmarks
  HostedSession() {
    platform::SetLoopbackOnly(true);
    NetSessionObject = NetCreateSession();
    uint16_t port = 28700;
    while (port < 28800 && !NetHostSession(port)) ++port;
    hostPlayer = NetCreatePlayer("Wirt");
    joiner = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    in.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int on = 1;
    setsockopt(joiner, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(joiner, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0) return;
    joinerFrames.Attach(joiner);
    uint8_t payload[kAnnouncePayload] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0, 'G', 'a', 's', 't'};
    NetFrameBuffer announce, answer;
    announce.Set(kFrameAnnounce, 0, 0, payload, kAnnouncePayload);
    WriteAll(joiner, std::string(reinterpret_cast<const char*>(announce.bytes), announce.size()));
    if (joinerFrames.Next(&answer) && answer.type() == kFramePlayerId) joinerId = answer.to();
  }
  ~HostedSession() {
    close(joiner);
    NetDestroySession(NetSessionObject);
    NetSessionObject = nullptr;
    platform::SetLoopbackOnly(false);
  }
  static HostedSession& Get() {
    static HostedSession session;
    return session;
  }
};

void BM_SessionFramesHostToJoiner(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  if (session.joinerId == 0) return state.SkipWithError("no session");
  const RtString text(std::string(static_cast<size_t>(state.range(0)), 'm').c_str());
  NetFrameBuffer frame;
  for (auto _ : state) {
    for (int i = 0; i < kFramesPerBatch; ++i) NetSendMessage(session.hostPlayer, session.joinerId, text);
    for (int i = 0; i < kFramesPerBatch; ++i)
      if (!session.joinerFrames.Next(&frame)) return state.SkipWithError("joiner lost the connection");
  }
  state.SetItemsProcessed(state.iterations() * kFramesPerBatch);
  state.SetBytesProcessed(state.iterations() * kFramesPerBatch * (kNetHeaderBytes + state.range(0)));
}
BENCHMARK(BM_SessionFramesHostToJoiner)->Arg(64)->Arg(1024)->UseRealTime();

void BM_SessionFramesJoinerToHost(benchmark::State& state) {
  HostedSession& session = HostedSession::Get();
  if (session.joinerId == 0) return state.SkipWithError("no session");
  const std::string batch = Frames(session.hostPlayer, session.joinerId, std::string(state.range(0), 'j'), kFramesPerBatch);
  for (auto _ : state) {
    if (!WriteAll(session.joiner, batch)) return state.SkipWithError("send failed");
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

// Frames of one size streamed from a writer to a reader, one send per frame as
// a program sends its messages, at most kStreamWindow frames under way.
constexpr int kStreamFrames = 30000;
constexpr int kStreamWindow = 256;
constexpr int kStreamRuns = 15;

using StreamClock = std::chrono::steady_clock;

void AwaitWindow(const std::atomic<int>& received, int sent) {
  while (sent - received.load(std::memory_order_acquire) >= kStreamWindow) std::this_thread::yield();
}

// Seconds to stream the frames to a reader of frames, sendOne putting one
// frame on its way each call (false stops the stream).
template <typename SendOne>
double StreamToReaderSeconds(FrameReader& frames, SendOne sendOne) {
  std::atomic<int> received{0};
  const StreamClock::time_point start = StreamClock::now();
  std::thread reader([&] {
    NetFrameBuffer in;
    for (int i = 0; i < kStreamFrames; ++i) {
      if (!frames.Next(&in)) break;
      received.store(i + 1, std::memory_order_release);
    }
  });
  for (int sent = 0; sent < kStreamFrames; ++sent) {
    AwaitWindow(received, sent);
    if (!sendOne()) break;
  }
  reader.join();
  return std::chrono::duration<double>(StreamClock::now() - start).count();
}

// Seconds to stream the frames over one raw TCP connection.
double RawStreamSeconds(int payload) {
  RawPair pair;
  int on = 1;
  setsockopt(pair.client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
  const std::string frame = Frames(102, 101, std::string(static_cast<size_t>(payload), 'r'), 1);
  FrameReader frames(pair.server);
  return StreamToReaderSeconds(frames, [&] { return WriteAll(pair.client, frame); });
}

// The host's player sends to the raw joiner through the host's network thread.
double HostToJoinerSeconds(HostedSession& session, int payload) {
  const RtString text(std::string(static_cast<size_t>(payload), 'm').c_str());
  return StreamToReaderSeconds(session.joinerFrames, [&] {
    NetSendMessage(session.hostPlayer, session.joinerId, text);
    return true;
  });
}

// The raw joiner sends to the host's player, which takes its messages.
double JoinerToHostSeconds(HostedSession& session, int payload) {
  const std::string frame = Frames(session.hostPlayer, session.joinerId, std::string(static_cast<size_t>(payload), 'j'), 1);
  std::atomic<int> received{0};
  const StreamClock::time_point start = StreamClock::now();
  std::thread writer([&] {
    for (int sent = 0; sent < kStreamFrames; ++sent) {
      AwaitWindow(received, sent);
      if (!WriteAll(session.joiner, frame)) break;
    }
  });
  const StreamClock::time_point giveUp = start + std::chrono::seconds(30);
  for (int taken = 0; taken < kStreamFrames && StreamClock::now() < giveUp;) {
    if (NetTakePlayerMessage(session.hostPlayer).length > 0)
      received.store(++taken, std::memory_order_release);
    else
      std::this_thread::yield();
  }
  received.store(kStreamFrames + kStreamWindow, std::memory_order_release);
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
  if (session.joinerId == 0) return state.SkipWithError("no session");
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

}  // namespace
