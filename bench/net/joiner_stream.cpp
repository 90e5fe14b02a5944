// The stream between two joiners through the host, on its own: a hosted
// session on loopback, two raw joiners, and 10 MiB of kilobyte unicasts from
// the one to the other, both reading at full speed, after a warm-up stream.
// Prints "mbps joiner_to_joiner <MB/s>" for each of STREAMS streams (3 unless
// given), or "broken joiner_to_joiner" for one that did not arrive whole.
// It leans on the session's commands and the frame format only, so
// bench/stream_versus.sh builds it against an older build's libraries too.
#include <cstdio>
#include <cstdlib>

#include "raw_peers.h"
#include "runtime/net/commands.h"
#include "runtime/net/net_session.h"
#include "runtime/platform/sockets.h"

int main(int argc, char** argv) {
  const int streams = argc > 1 ? std::atoi(argv[1]) : 3;
  constexpr int kPayload = 1024, kStreamBytes = 10 << 20;
  platform::SetLoopbackOnly(true);
  NetSessionObject = NetCreateSession();
  uint16_t port = 0;
  for (int tries = 0; tries < 20 && port == 0; ++tries) {
    const uint16_t free = netbench::LoopbackListener().port;
    if (NetHostSession(free)) port = free;
  }
  if (port == 0) {
    std::fprintf(stderr, "could not host a session\n");
    return 1;
  }
  int failed = 0;
  {
    netbench::RawJoiner writer(port), reader(port);
    if (writer.id() == 0 || reader.id() == 0) {
      std::fprintf(stderr, "the joiners got no ids\n");
      failed = 1;
    } else {
      netbench::JoinerToJoinerSeconds(writer, reader, kPayload, kStreamBytes / kPayload / 10);
      for (int i = 0; i < streams; ++i) {
        const double seconds = netbench::JoinerToJoinerSeconds(writer, reader, kPayload, kStreamBytes / kPayload);
        if (seconds > 0) {
          std::printf("mbps joiner_to_joiner %.1f\n", kStreamBytes / 1e6 / seconds);
        } else {
          std::printf("broken joiner_to_joiner\n");
          failed = 1;
          break;
        }
        std::fflush(stdout);
      }
    }
  }
  NetDestroySession(NetSessionObject);
  NetSessionObject = nullptr;
  return failed;
}
