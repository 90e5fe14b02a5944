// The socket slots over loopback: round trips, refused connects, a full table,
// resets, slots the program never opened, stalled peers and the reference count.
#include "runtime/net/socket_layer.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "tests/net/net_test_support.h"

namespace {

using nettest::NowMs;

// Gives each test one reference on the socket layer, taken in SetUp and dropped in TearDown, so
// slots a test leaves open don't reach the next one. The loopback_ member is built before SetUp
// runs and destroyed after TearDown, so it covers startup and shutdown as well. The helpers return
// slots through pointers because the ASSERT macros only work in functions returning void.
class SocketLayerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(NetStartup(), 1); }
  void TearDown() override { NetShutdown(); }

  NetAddress LoopbackAt(uint16_t port) { return NetMakeAddress(127, 0, 0, 1, port); }

  // A connected pair of slots through a slot listener on a free port.
  void ConnectPair(int* client, int* server) {
    uint16_t port = nettest::FreeLoopbackPort();
    int listener = NetTcpListen(port);
    ASSERT_GE(listener, 0);
    NetAddress address = LoopbackAt(port);
    *client = NetTcpConnect(&address, 2000);
    ASSERT_GE(*client, 0);
    *server = -1;
    // An accept with nothing pending returns at once with a negative value, so it is tried up to
    // 200 times with 5 ms between tries, about one second.
    for (int i = 0; i < 200 && *server < 0; ++i) {
      *server = NetTcpAccept(listener, nullptr);
      if (*server < 0) RtSleepMs(5);
    }
    ASSERT_GE(*server, 0);
    // The accepted connection has a slot of its own, so the listener can go and the caller has
    // just two slots to close.
    NetCloseSlot(listener);
  }
  // A slot connected to a raw listener, and the raw side of the connection.
  void ConnectToRaw(nettest::RawListener& listener, int* slot, int* peer) {
    NetAddress address = LoopbackAt(listener.port());
    *slot = NetTcpConnect(&address, 2000);
    ASSERT_GE(*slot, 0);
    *peer = listener.Accept(2000);
    ASSERT_GE(*peer, 0);
  }
  static void RtSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

  // Reads until n bytes came or a second passed.
  static std::string ReceiveSome(int slot, int n) {
    // The string gets its full size first so that each read can write straight into it; the unused
    // end is cut off after the loop.
    std::string got(static_cast<size_t>(n), '\0');
    int have = 0;
    for (int i = 0; i < 200 && have < n; ++i) {
      // Each read goes behind the bytes already held and asks only for the rest. If 4 of 10 came,
      // the next one writes at offset 4 and takes at most 6. A result of -2 is tried again, while
      // 0 or -1 ends the loop with what is there.
      int r = NetReceive(slot, &got[have], n - have, false);
      if (r > 0)
        have += r;
      else if (r == -2)
        RtSleepMs(5);
      else
        break;
    }
    got.resize(static_cast<size_t>(have));
    return got;
  }

  // One read once something came (at most a second): n, 0 or -1; -2 when nothing came.
  static int ReceiveWhenReady(int slot, char* buffer, int n) {
    // Starting at -2 makes the loop run at least once and is also the answer when all tries find
    // nothing.
    int result = -2;
    for (int i = 0; i < 200 && result == -2; ++i) {
      result = NetReceive(slot, buffer, n, false);
      if (result == -2) RtSleepMs(5);
    }
    return result;
  }

  nettest::LoopbackOnly loopback_;
};

TEST_F(SocketLayerTest, TcpRoundTripThroughSlots) {
  int client, server;
  ConnectPair(&client, &server);
  NetAddress peer = NetPeerAddress(server);
  EXPECT_EQ(NetAddressHostIp(&peer), 0x7F000001u);

  EXPECT_EQ(NetSend(client, "hello host", 10, nullptr), 10);
  EXPECT_EQ(ReceiveSome(server, 10), "hello host");
  EXPECT_EQ(NetSend(server, "and back", 8, nullptr), 8);
  char buffer[8];
  // fill mode waits for all eight bytes
  for (int i = 0; i < 200 && NetPollReadable(client) != 1; ++i) RtSleepMs(5);
  // The loop above is needed because fill mode waits for the rest only once something has arrived;
  // on an empty connection it returns -2, as the next check shows.
  EXPECT_EQ(NetReceive(client, buffer, 8, true), 8);
  EXPECT_EQ(std::string(buffer, 8), "and back");
  EXPECT_EQ(NetReceive(client, buffer, 8, true), -2) << "nothing read yet gives -2";
  EXPECT_EQ(NetPollReadable(client), -2);

  EXPECT_EQ(NetCloseSlot(client), 0);
  // This also waits for the close to arrive: ReceiveSome retries on -2 and stops at the 0. Without
  // it the next read could come too early and give -2.
  EXPECT_EQ(ReceiveSome(server, 1), "");
  EXPECT_EQ(NetReceive(server, buffer, 8, false), 0) << "an orderly close reads as 0";
}

TEST_F(SocketLayerTest, RefusedConnectFreesTheSlot) {
  // The index a new socket would get now. Seeing the same one after the failed connect shows that
  // its slot was given back.
  const int before = NetFindFreeSlot();
  NetAddress address = LoopbackAt(nettest::FreeLoopbackPort());
  EXPECT_EQ(NetTcpConnect(&address, 2000), -1);
  EXPECT_NE(NetLastError(), 0u);
  EXPECT_EQ(NetLastError(), static_cast<uint32_t>(platform::kSocketRefused));
  EXPECT_EQ(NetFindFreeSlot(), before);
  EXPECT_STRNE(NetLastErrorText(), "");

  NetAddress none{};
  EXPECT_EQ(NetTcpConnect(&none, 100), -1);
}

TEST_F(SocketLayerTest, The1025thSlotFailsWithCode8) {
  rlimit files;
  getrlimit(RLIMIT_NOFILE, &files);
  // Every open slot needs a file handle, and 64 more are kept for the rest of the process. The
  // soft limit can be raised only as far as the hard limit, hence the min and the second check,
  // which skips the test if the room is still too small.
  if (files.rlim_cur < kNetSlotCount + 64) {
    files.rlim_cur = std::min<rlim_t>(files.rlim_max, kNetSlotCount + 256);
    setrlimit(RLIMIT_NOFILE, &files);
  }
  if (files.rlim_cur < kNetSlotCount + 64) GTEST_SKIP() << "too few file handles";
  std::vector<int> opened;
  for (int i = 0; i < kNetSlotCount; ++i) {
    int slot = NetUdpOpen(0);
    // The lowest free index is handed out first, so an empty table gives 0, 1, 2 and so on. A slot
    // left in use beforehand would break this at once.
    ASSERT_EQ(slot, i);
    opened.push_back(slot);
  }
  EXPECT_EQ(NetUdpOpen(0), -1);
  EXPECT_EQ(NetLastError(), kNetErrorNoFreeSlot);
  EXPECT_EQ(NetTcpListen(nettest::FreeLoopbackPort()), -1);
  EXPECT_EQ(NetFindFreeSlot(), -1);

  // With the table full, 517 becomes the only free index, so the next open has to land there.
  EXPECT_EQ(NetCloseSlot(517), 0);
  EXPECT_EQ(NetUdpOpen(0), 517) << "a freed index is the next one used";
  // The list still holds 517, which now names the reopened socket, so this loop closes that one
  // too.
  for (int slot : opened) NetCloseSlot(slot);
}

TEST_F(SocketLayerTest, ResetByThePeerReadsAsClosed) {
  nettest::RawListener listener;
  int slot, peer;
  ConnectToRaw(listener, &slot, &peer);
  nettest::RawReset(peer);
  char buffer[4];
  // A reset is reported as 0, just like an orderly close, so callers have one case for a peer that
  // is gone.
  EXPECT_EQ(ReceiveWhenReady(slot, buffer, 4), 0);
  NetCloseSlot(slot);
}

TEST_F(SocketLayerTest, SlotsNeverOpenedGiveTheNeutralResult) {
  char buffer[4] = {};
  const int freeSlot = NetFindFreeSlot();
  // One index below the table, the first one past it, one far beyond it, and one inside it that is
  // not in use. The last passes a range check and must be caught by the slot's own state.
  for (int slot : {-1, kNetSlotCount, 1 << 30, freeSlot}) {
    SCOPED_TRACE(slot);
    EXPECT_EQ(NetSend(slot, "abc", 3, nullptr), -1);
    EXPECT_EQ(NetReceive(slot, buffer, 4, false), -1);
    EXPECT_EQ(NetReceive(slot, buffer, 4, true), -1);
    EXPECT_EQ(NetPollReadable(slot), -1);
    EXPECT_EQ(NetCloseSlot(slot), -1);
    EXPECT_EQ(NetTcpAccept(slot, nullptr), -1);
    NetAddress peer = NetPeerAddress(slot);
    EXPECT_EQ(peer.ip, 0u);
    EXPECT_EQ(peer.port, 0u);
    EXPECT_NE(NetSetBlocking(slot, true), 0u);
  }
  int client, server;
  ConnectPair(&client, &server);
  // On open slots a length below zero gives 0 and not -1, so it can't be mistaken for a lost
  // connection.
  EXPECT_EQ(NetSend(client, "abc", -5, nullptr), 0) << "a negative length counts as 0";
  EXPECT_EQ(NetReceive(server, buffer, -1, true), 0);
  NetCloseSlot(client);
  NetCloseSlot(server);
}

// The stall time is 400 ms; the bounds hold on an idle machine and stretch by
// the lateness this run's threads saw.
TEST_F(SocketLayerTest, StalledPeerFailsTheFillingReceiveAfterTheStallTime) {
  nettest::SchedulingLag lag;
  int client, server;
  ConnectPair(&client, &server);
  ASSERT_EQ(NetSend(server, "abc", 3, nullptr), 3);
  // The three bytes must have arrived first, since fill mode would otherwise return -2 at once.
  // With 3 of 10 bytes there, it waits for the other seven and runs into the stall time.
  for (int i = 0; i < 200 && NetPollReadable(client) != 1; ++i) RtSleepMs(5);
  char buffer[10];
  const double start = NowMs();
  EXPECT_EQ(NetReceive(client, buffer, 10, true), -1);
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  // Only an upper bound is checked: it shows that the call ends by itself, with ample room over
  // the stall time.
  EXPECT_LT(NowMs() - start, lag.Bound(3000, start));
  NetCloseSlot(client);
  NetCloseSlot(server);
}

TEST_F(SocketLayerTest, PeerThatTakesNothingFailsTheSendAfterTheStallTime) {
  nettest::SchedulingLag lag;
  nettest::RawListener listener(4096);
  int slot, peer;  // the peer never reads
  ConnectToRaw(listener, &slot, &peer);
  // 16 MiB, so the send can't finish out of buffers alone and has to wait for the peer.
  std::vector<char> lots(16u << 20, 'x');  // more than the send buffer and the peer's window
  const double start = NowMs();
  EXPECT_EQ(NetSend(slot, lots.data(), static_cast<int>(lots.size()), nullptr), -1);
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  EXPECT_LT(NowMs() - start, lag.Bound(5000, start));
  NetCloseSlot(slot);
  close(peer);
}

TEST_F(SocketLayerTest, SendsOnOneSlotFromTwoThreadsStayWhole) {
  // A small window makes the sends go out in parts, where two threads could
  // cut into each other's blocks.
  nettest::RawListener listener(2048);
  int client, peer;
  ConnectToRaw(listener, &client, &peer);
  constexpr int kBlock = 1 << 20, kBlocksEach = 4;  // past what the send buffer holds
  // Each thread fills its blocks with its own letter, so a block holding both letters shows that
  // two sends were mixed.
  auto sender = [&](char fill) {
    std::vector<char> block(kBlock, fill);
    for (int i = 0; i < kBlocksEach; ++i) NetSend(client, block.data(), kBlock, nullptr);
  };
  std::thread a(sender, 'a'), b(sender, 'b');
  int whole = 0;
  for (int i = 0; i < 2 * kBlocksEach; ++i) {
    // a megabyte through a 2 KiB window takes as long as the machine is busy:
    // waited for while bytes keep coming
    std::string block;
    // Asks for no more than the current block still lacks, so each pass ends exactly on a 1 MiB
    // boundary and the next starts with a new block. An empty read ends the wait and leaves the
    // block short.
    for (std::string more; block.size() < static_cast<size_t>(kBlock) &&
                           !(more = nettest::RawReceive(peer, kBlock - block.size(), 15000)).empty();)
      block += more;
    if (block.size() != static_cast<size_t>(kBlock)) break;
    // A block is whole when all its bytes equal its first. Which thread's block comes first does
    // not matter.
    whole += std::count(block.begin(), block.end(), block[0]) == kBlock ? 1 : 0;
  }
  a.join();
  b.join();
  EXPECT_EQ(whole, 2 * kBlocksEach) << "no block was cut into by the other thread's";
  NetCloseSlot(client);
  close(peer);
}

TEST_F(SocketLayerTest, UdpDatagramCarriesItsSender) {
  int receiver = NetUdpOpen(nettest::FreeLoopbackPort());
  int sender = NetUdpOpen(0);
  ASSERT_GE(receiver, 0);
  ASSERT_GE(sender, 0);
  // Before any datagram has come, the peer address of a UDP slot gives the port it is bound to.
  // After a receive the same call gives the sender, as read into from below.
  NetAddress bound = NetPeerAddress(receiver);
  NetAddress to = LoopbackAt(NetAddressHostPort(&bound));
  EXPECT_EQ(NetSend(sender, "ping", 4, nullptr), -1) << "UDP needs an address";
  NetAddress none{};
  EXPECT_EQ(NetSend(sender, "ping", 4, &none), -1);
  EXPECT_EQ(NetSend(sender, "ping", 4, &to), 4);
  char buffer[16];
  ASSERT_EQ(ReceiveWhenReady(receiver, buffer, 16), 4);
  NetAddress from = NetPeerAddress(receiver);
  EXPECT_EQ(NetAddressHostIp(&from), 0x7F000001u);
  EXPECT_NE(NetAddressHostPort(&from), 0);
  // Accepting on a UDP slot fails without a socket error, so the last error reads 0.
  EXPECT_EQ(NetTcpAccept(receiver, nullptr), -1);
  EXPECT_EQ(NetLastError(), 0u);
}

TEST_F(SocketLayerTest, ShutdownClosesOnlyWhenTheLastReferenceGoes) {
  ASSERT_EQ(NetStartup(), 1);  // a second reference besides the fixture's
  int slot = NetUdpOpen(0);
  ASSERT_GE(slot, 0);
  // The count goes from 2 to 1 here, so the slot still closes normally. The next shutdown takes it
  // to 0 and closes the slot opened in between; one more must not push it below 0, or the startup
  // at the end would not bring it back to 1.
  NetShutdown();
  EXPECT_EQ(NetCloseSlot(slot) == 0, true) << "one reference left: the slot stays open";
  slot = NetUdpOpen(0);
  NetShutdown();
  NetShutdown();  // already at zero: harmless
  EXPECT_EQ(NetCloseSlot(slot), -1) << "the last reference closed every slot";
  ASSERT_EQ(NetStartup(), 1);  // for the fixture's TearDown
}

TEST(NetAddressTest, TextsAndByteOrders) {
  nettest::LoopbackOnly loopback;
  NetAddress address = NetMakeAddress(127, 0, 0, 1, 8080);
  EXPECT_STREQ(NetAddressToString(&address), "127.0.0.1");
  EXPECT_EQ(NetAddressHostIp(&address), 0x7F000001u);
  EXPECT_EQ(NetAddressHostPort(&address), 8080);
  // The ip field is in network order: the first octet lies first in memory whatever the host's
  // byte order, while NetAddressHostIp returns the swapped value.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&address.ip);
  EXPECT_EQ(bytes[0], 127);
  EXPECT_EQ(bytes[3], 1);

  uint32_t count = 0;
  // The separator follows every address, the last one included, so a single address also ends with
  // it.
  EXPECT_STREQ(NetLocalAddresses(&count, "|"), "127.0.0.1|");
  EXPECT_EQ(count, 1u);
  for (const char* name : {"", "127.0.0.1"}) {
    NetAddress resolved = NetResolveHost(name, 99);
    EXPECT_EQ(NetAddressHostIp(&resolved), 0x7F000001u) << name;
    EXPECT_EQ(NetAddressHostPort(&resolved), 99);
  }
}

}  // namespace
