// The socket commands' conversions between the program's host-order integers
// and the socket layer, and their neutral results.
#include <gtest/gtest.h>

#include "runtime/net/commands.h"
#include "tests/net/net_test_support.h"

namespace {

constexpr int32_t kLoopbackIp = 0x7F000001;

TEST(SocketCommandsTest, AddressesInHostOrder) {
  nettest::LoopbackOnly loopback;
  EXPECT_EQ(std::string(SockIpToString(kLoopbackIp).c_str()), "127.0.0.1");
  // 0xC0A80A01 lies above the int32_t maximum, so the address travels as a negative number; its
  // bytes C0, A8, 0A and 01 must still print as 192, 168, 10 and 1.
  EXPECT_EQ(std::string(SockIpToString(static_cast<int32_t>(0xC0A80A01u)).c_str()), "192.168.10.1");
  EXPECT_EQ(SockResolveIp("127.0.0.1"), kLoopbackIp);
  EXPECT_EQ(std::string(SockLocalAddressList().c_str()), "127.0.0.1");
  EXPECT_EQ(SockPeerIp(-3), 0);
  EXPECT_EQ(SockPeerPort(5000), 0);
}

TEST(SocketCommandsTest, TcpAndUdpThroughTheCommands) {
  nettest::LoopbackOnly loopback;
  ASSERT_EQ(SockInit(), 1);
  const int port = nettest::FreeLoopbackPort();
  const int listener = SockListen(port);
  ASSERT_GE(listener, 0);
  const int client = SockConnect("127.0.0.1", port, 2000);
  ASSERT_GE(client, 0);
  // Starts at a value no loopback accept can produce, so the later check proves that SockAccept
  // wrote the address.
  int32_t ip = -7;
  int server = -1;
  nettest::WaitUntil([&] { return (server = SockAccept(listener, ip)) >= 0; }, 2000);
  ASSERT_GE(server, 0);
  EXPECT_EQ(ip, kLoopbackIp);
  EXPECT_EQ(SockPeerIp(server), kLoopbackIp);

  RtString text = "alt";
  // -2 means the connection is open but no data has come. The old text must be cleared, or a
  // caller would take it for received data.
  EXPECT_EQ(SockReceive(server, text, 100), -2);
  EXPECT_EQ(text.length, 0u) << "nothing to read leaves an empty text";
  // The text is counted in single bytes: four for the first word, one for the space and four for
  // the last make 9.
  EXPECT_EQ(SockSend(client, "Gr\xFC\xDF Gott"), 9);
  int n = 0;
  // The limit of 4 splits the nine bytes; the other five stay queued for the next receive.
  nettest::WaitUntil([&] { return (n = SockReceive(server, text, 4)) > 0; }, 2000);
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(text.c_str()), "Gr\xFC\xDF");
  EXPECT_EQ(SockReceive(server, text, 100), 5);
  EXPECT_EQ(std::string(text.c_str()), " Gott");

  const int udp = SockUdpOpen(0);
  ASSERT_GE(udp, 0);
  EXPECT_EQ(SockSend(udp, "x"), -1) << "UDP needs an address";
  EXPECT_EQ(SockUdpSend(udp, "x", 0, 0), -1);
  EXPECT_EQ(SockSetBlocking(udp, 0), 0);
  EXPECT_NE(SockSetBlocking(-1, 0), 0);
  EXPECT_EQ(SockClose(udp), 1);
  EXPECT_EQ(SockClose(udp), 0);
  EXPECT_EQ(SockConnect("127.0.0.1", nettest::FreeLoopbackPort(), 1000), -1);
  EXPECT_NE(SockLastErrorText().length, 0u);
  SockShutdown();
}

}  // namespace
