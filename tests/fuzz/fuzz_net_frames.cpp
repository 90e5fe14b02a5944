// Fuzz target: the session frame reader on a hostile byte stream cut into
// hostile segments, and every frame it assembles handed to the network
// thread's list phase of a joined session (delivery, id answers, replies).
// fuzz-link: valdremo_net
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/net/commands.h"
#include "runtime/net/net_frames.h"
#include "runtime/net/net_session.h"
#include "runtime/net/network_thread.h"
#include "tests/fuzz/fuzz_target.h"

namespace {

// Feeds a byte stream through NetFrameReader and passes each complete frame to a NetworkThread,
// whose phases are called directly so that a run is repeatable. The first input byte seeds the
// cutting of the stream and the rest is the stream itself. The session is set up by hand with two
// local players and slot 900, which no connection here has opened. Afterwards the delivered
// messages are taken out, the incoming list must be empty, and the session is destroyed.
constexpr int kUnopenedSlot = 900;

struct Segments {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  uint32_t cut;

  // Stands in for the socket: 0 at the end of the data, -2 in about one call of five to mean
  // nothing has arrived, otherwise 1 to 40 bytes, limited by what is wanted and left. The choices
  // use the generator's upper bits, since its lowest ones repeat after very few steps.
  static int Receive(void* source, uint8_t* into, int want) {
    auto* self = static_cast<Segments*>(source);
    if (self->at == self->size) return 0;
    self->cut = self->cut * 1103515245u + 12345u;
    if ((self->cut >> 16) % 5 == 0) return -2;
    size_t n = std::min<size_t>({static_cast<size_t>(want), self->size - self->at, 1 + (self->cut >> 8) % 40});
    std::memcpy(into, self->data + self->at, n);
    self->at += n;
    return static_cast<int>(n);
  }
};

NetPlayer* LocalPlayer(uint16_t id, const char* name) {
  NetPlayer* player = new NetPlayer;
  player->id = id;
  std::strncpy(player->name, name, kNetNameBytes - 1);
  return player;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 1 << 16) return 0;
  NetSession* session = NetCreateSession();
  NetSessionObject = session;
  session->connectionSlot = kUnopenedSlot;
  session->players.Append(LocalPlayer(101, "Eins"));
  session->players.Append(LocalPlayer(kIdWaiting, "Wartend"));
  {
    // The enclosing block ends the thread object before the session it was given is destroyed.
    NetworkThread thread(session);
    Segments bytes{data + 1, size - 1, 0, data[0]};
    NetFrameReader reader;
    double now = 0;
    // Time is a plain number that grows by 50 per read, so nothing really waits, and the read
    // count is capped.
    for (int reads = 0; reads < 4096; ++reads) {
      int result = reader.Read(Segments::Receive, &bytes, now += 50, 400);
      if (result == 0) break;
      // Only 1 means a whole frame is ready; other nonzero results just lead to another read.
      if (result != 1) continue;
      const NetFrameBuffer& frame = reader.frame();
      // The byte after the frame must be zero, so that a payload can be read as text.
      if (frame.length() > kNetMaxPayload || frame.bytes[frame.size()] != 0) __builtin_trap();
      thread.TakeFrame(frame, kUnopenedSlot);
      // Run only on some frames, so that several can queue up before one list phase.
      if (reads % 7 == 0) thread.ListPhase();
    }
    // Handles frames queued since the last list phase, before replies are sent.
    thread.ListPhase();
    thread.SendOutgoing();
  }
  for (int i = 0; i < 64; ++i) {
    RtString text = NetTakePlayerMessage(101);
    if (text.length > static_cast<uint32_t>(kNetMaxPayload)) __builtin_trap();
  }
  if (session->incoming.count != 0) __builtin_trap();
  // Detaches the made-up slot before the session is destroyed.
  session->connectionSlot = -1;
  NetDestroySession(session);
  NetSessionObject = nullptr;
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<std::vector<uint8_t>> seeds;
  auto add = [&](std::vector<NetFrameBuffer> frames) {
    // This byte becomes the cut seed; the frames follow it end to end, as on a connection.
    std::vector<uint8_t> seed = {0x5A};
    for (const NetFrameBuffer& f : frames) seed.insert(seed.end(), f.bytes, f.bytes + f.size());
    seeds.push_back(seed);
  };
  NetFrameBuffer message, id, reply, name;
  message.Set(kFrameMessage, 101, 230, "Guten Tag", 9);
  id.Set(kFramePlayerId, 140, 0);
  const uint8_t word[2] = {3, 0};
  reply.Set(kFrameCountQuery, 101, 0, word, 2);
  name.Set(kFrameNameQuery, 101, 0, "Zw\xF6lf", 5);
  add({message, id, reply});
  add({name, message, message});
  // The repeated id frame arrives when the first may already have been used up by the waiting
  // player.
  add({id, id, message});
  return seeds;
}
