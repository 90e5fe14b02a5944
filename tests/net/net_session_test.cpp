// Sessions over loopback: a joined session against a scripted host that checks
// the wire bytes, a host and a joiner in two processes, and the end of a
// session while its thread is busy.
#include "runtime/net/net_session.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

#include "runtime/net/commands.h"
#include "runtime/values/hook_index.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::FrameBytes;
using nettest::RawReceiveFrame;
using nettest::RawSendAll;
using nettest::WaitUntil;

// Runs what the fake host does on its own thread while the main thread waits
// in a session call.
void MeanwhileOnHost(std::function<void()> host, std::function<void()> client) {
  std::thread thread(std::move(host));
  client();
  thread.join();
}

class JoinedSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    NetSessionObject = NetCreateSession();
    ASSERT_NE(NetSessionObject, nullptr);
  }
  void TearDown() override {
    if (NetSessionObject) NetDestroySession(NetSessionObject);
    NetSessionObject = nullptr;
    if (hostFd_ >= 0) close(hostFd_);
  }

  // Joins the scripted host: it hands out 101 to the query player and answers
  // the join check.
  void Join() {
    NetFrameBuffer announce, check;
    MeanwhileOnHost(
        [&] {
          hostFd_ = listener_.Accept(3000);
          announce = RawReceiveFrame(hostFd_, 3000);
          RawSendAll(hostFd_, FrameBytes(kFramePlayerId, 101, 0));
          check = RawReceiveFrame(hostFd_, 3000);
          RawSendAll(hostFd_, FrameBytes(kFrameJoinCheck, 101, 0, std::string("\x01\x00", 2)));
        },
        [&] { ASSERT_EQ(NetJoinSession("127.0.0.1", listener_.port()), 1); });
    // the announcement's payload in wire order: slot, id, isQuery, reserved, name
    ASSERT_EQ(announce.type(), kFrameAnnounce);
    ASSERT_EQ(announce.length(), kAnnouncePayload);
    EXPECT_EQ(announce.to(), 0);
    EXPECT_EQ(announce.from(), 0);
    const std::string payload(reinterpret_cast<const char*>(announce.payload()), kAnnouncePayload);
    EXPECT_EQ(payload.substr(0, 14), std::string("\xFF\xFF\xFF\xFF\xFE\xFF\x01\x00query\0", 14));
    EXPECT_EQ(payload.substr(13), std::string(kNetNameBytes - 5, '\0'));
    EXPECT_EQ(FrameBytes(check.type(), check.to(), check.from()), FrameBytes(kFrameJoinCheck, 0, 101));
  }

  nettest::LoopbackOnly loopback_;
  nettest::RawListener listener_;
  int hostFd_ = -1;
};

TEST_F(JoinedSessionTest, QueriesAndMessagesAgainstAScriptedHost) {
  Join();
  EXPECT_EQ(NetIsSessionRunning(), 1);

  NetFrameBuffer asked;
  RtString name;
  MeanwhileOnHost(
      [&] {
        asked = RawReceiveFrame(hostFd_, 3000);
        // an answer with bytes behind a NUL and no NUL at its end
        RawSendAll(hostFd_, FrameBytes(kFrameNameQuery, 101, 0, std::string("Zw\xF6lf\0rest", 9)));
      },
      [&] { name = NetQueryPlayerName(555); });
  EXPECT_EQ(FrameBytes(asked.type(), asked.to(), asked.from(), std::string((const char*)asked.payload(), 2)),
            FrameBytes(kFrameNameQuery, 0, 101, std::string("\x2B\x02", 2)));
  EXPECT_EQ(std::string(name.c_str()), "Zw\xF6lf");
  EXPECT_EQ(name.length, 5u);

  uint16_t count = 0;
  MeanwhileOnHost(
      [&] {
        asked = RawReceiveFrame(hostFd_, 3000);
        RawSendAll(hostFd_, FrameBytes(kFrameCountQuery, 101, 0, std::string("\x07\x01", 2)));
      },
      [&] { count = NetQueryPlayerCount(); });
  EXPECT_EQ(asked.type(), kFrameCountQuery);
  EXPECT_EQ(count, 0x0107);

  // mail for the query player, then for nobody here
  RawSendAll(hostFd_, FrameBytes(kFrameMessage, 101, 230, "Guten Tag") + FrameBytes(kFrameMessage, 99, 230, "x"));
  RtString text;
  ASSERT_TRUE(WaitUntil([&] { return (text = NetTakePlayerMessage(101)).length > 0; }, 3000));
  EXPECT_EQ(std::string(text.c_str()), "Guten Tag");
  EXPECT_EQ(NetLastSender(), 230u);
  EXPECT_EQ(NetTakePlayerMessage(101).length, 0u);
  EXPECT_EQ(NetTakePlayerMessage(99).length, 0u);
  EXPECT_EQ(NetLastSender(), 230u) << "no message leaves the last sender";

  EXPECT_EQ(NetSendMessage(101, 0, RtString(std::string(1025, 'x').c_str())), 0) << "too long for one frame";
  EXPECT_EQ(NetSendMessage(101, 0, RtString(std::string(1024, 'y').c_str())), 1);
  NetFrameBuffer sent = RawReceiveFrame(hostFd_, 3000);
  EXPECT_EQ(sent.type(), kFrameMessage);
  EXPECT_EQ(sent.length(), 1024);
  EXPECT_EQ(sent.to(), kToEverybody);
  EXPECT_EQ(sent.from(), 101);
  EXPECT_EQ(NetPopEvent(), 0) << "a joined session has no events";
}

// Frame nodes are filled again once taken: each message reads whole, with its
// own sender, whether its node held a shorter or a longer one before.
TEST_F(JoinedSessionTest, MessagesTakenOneByOneKeepTheirOwnTextAndSender) {
  Join();
  const struct {
    const char* text;
    uint16_t from;
  } mail[] = {{"k", 230}, {"mittel lang", 231}, {"Eine recht lange Nachricht", 232}, {"kurz", 233}};
  for (const auto& m : mail) {
    SCOPED_TRACE(m.text);
    RawSendAll(hostFd_, FrameBytes(kFrameMessage, 101, m.from, m.text));
    RtString text;
    ASSERT_TRUE(WaitUntil([&] { return (text = NetTakePlayerMessage(101)).length > 0; }, 3000));
    EXPECT_EQ(std::string(text.c_str()), m.text);
    EXPECT_EQ(text.length, std::strlen(m.text));
    EXPECT_EQ(NetLastSender(), m.from);
  }
}

TEST_F(JoinedSessionTest, ShutdownSendsLeaveFramesAndFreesTheSession) {
  FillNetHooks();
  Join();
  upperLayerHooks.endNetworkSession();
  EXPECT_EQ(NetSessionObject, nullptr);
  EXPECT_EQ(nettest::RawReceive(hostFd_, 7, 3000), FrameBytes(kFrameLeave, 0, 101));
  EXPECT_TRUE(nettest::RawClosedByPeer(hostFd_, 3000));
  startupHooks.createNetSession();
  ASSERT_NE(NetSessionObject, nullptr);
  EXPECT_EQ(NetSessionObject->nextId, kFirstPlayerId);
  EXPECT_EQ(NetSessionObject->connectionSlot, -1);
}

// The reason is the program's to read the moment the session reads as ended,
// whatever another thread's calls left in the meantime, and later calls say it.
TEST_F(JoinedSessionTest, HostThatGoesAwayEndsTheSessionWithItsReason) {
  const struct {
    bool reset;
    uint32_t reason;
  } cases[] = {{false, kNetErrorNotConnected}, {true, kNetErrorReset}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reset ? "reset" : "closed");
    Join();
    if (c.reset)
      nettest::RawReset(hostFd_);
    else
      close(hostFd_);
    hostFd_ = -1;
    NetSetLastError(0);
    ASSERT_TRUE(WaitUntil([] { return NetIsSessionRunning() == 0; }, 3000));
    nettest::FailACallElsewhere();
    EXPECT_EQ(NetLastError(), c.reason) << "at once";
    EXPECT_EQ(NetSessionObject->connectionSlot, -1);
    NetSetLastError(0);
    EXPECT_EQ(NetQueryPlayerCount(), 0);
    EXPECT_EQ(NetLastError(), c.reason) << "a later session call";
    NetEndSession();  // after the thread's own end: nothing is closed twice
  }
}

// A join that fails says why: a host that closes the newcomer, one that
// resets it (a full table closes it at once, unread), and one that accepts
// and never answers (after the join's wait for its answers).
TEST(FailedJoinTest, EveryFailedJoinLeavesItsReason) {
  nettest::LoopbackOnly loopback;
  nettest::SessionForTest session;
  const struct {
    const char* name;
    void (*host)(int fd);
    uint32_t reason;
  } cases[] = {
      {"closed", [](int fd) { RawReceiveFrame(fd, 3000); close(fd); }, kNetErrorNotConnected},
      {"reset at once", [](int fd) { nettest::RawReset(fd); }, kNetErrorReset},
      {"never answers", [](int fd) { nettest::RawClosedByPeer(fd, 8000); close(fd); }, kNetErrorStalled},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::RawListener listener;
    std::thread host([&] {
      const int fd = listener.Accept(3000);
      if (fd >= 0) c.host(fd);
    });
    NetSetLastError(0);
    EXPECT_EQ(NetJoinSession("127.0.0.1", listener.port()), 0);
    nettest::FailACallElsewhere();
    EXPECT_EQ(NetLastError(), c.reason);
    EXPECT_EQ(NetIsSessionRunning(), 0);
    host.join();
  }
}

// --- host and joiner in two processes ---

// Lines between the two processes over a pipe pair, each wait bounded.
struct Channel {
  int in, out;
  void Say(const std::string& line) { RawWrite(line + "\n"); }
  std::string Hear(int waitMs = 8000) {
    std::string line;
    const double deadline = nettest::NowMs() + waitMs;
    char c;
    while (nettest::NowMs() < deadline) {
      pollfd entry{in, POLLIN, 0};
      if (poll(&entry, 1, 50) != 1) continue;
      if (read(in, &c, 1) != 1) break;
      if (c == '\n') return line;
      line += c;
    }
    return "<none>";
  }
  void RawWrite(const std::string& text) {
    if (write(out, text.data(), text.size()) < 0) return;
  }
};

// The joiner's side; its answers go back over the channel.
int RunJoiner(Channel channel) {
  nettest::LoopbackOnly loopback;
  std::string port = channel.Hear();
  NetSessionObject = NetCreateSession();
  int joined = NetJoinSession("127.0.0.1", std::atoi(port.c_str()));
  uint16_t me = NetCreatePlayer("Wanderer");
  channel.Say(std::to_string(joined) + " " + std::to_string(me));
  if (channel.Hear() != "talk") return 2;
  NetSendMessage(me, 0, "Hallo an alle");
  NetSendMessage(me, 101, "Nur f\xFCr dich");
  channel.Say("sent");
  RtString mail;
  WaitUntil([&] { return (mail = NetTakePlayerMessage(me)).length > 0; }, 5000);
  channel.Say(std::string(mail.c_str()) + "|" + std::to_string(NetLastSender()) + "|" +
              std::to_string(NetTakePlayerMessage(me).length));
  if (channel.Hear() != "bye") return 3;
  NetDestroySession(NetSessionObject);
  NetSessionObject = nullptr;
  return 0;
}

TEST(TwoProcessSessionTest, HostAndJoinerExchangeMessagesAndQueries) {
  nettest::LoopbackOnly loopback;
  int toChild[2], toParent[2];
  ASSERT_EQ(pipe(toChild), 0);
  ASSERT_EQ(pipe(toParent), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    close(toChild[1]);
    close(toParent[0]);
    _exit(RunJoiner(Channel{toChild[0], toParent[1]}));
  }
  close(toChild[0]);
  close(toParent[1]);
  Channel channel{toParent[0], toChild[1]};

  nettest::SessionForTest session;
  const uint16_t port = nettest::FreeLoopbackPort();
  ASSERT_EQ(NetHostSession(port), 1);
  const uint16_t host = NetCreatePlayer("Gastgeber");
  EXPECT_EQ(host, 101);
  channel.Say(std::to_string(port));
  // the joiner's query player gets 102, its named player 103
  EXPECT_EQ(channel.Hear(), "1 103");

  EXPECT_EQ(NetQueryPlayerCount(), 2);
  EXPECT_EQ(NetQueryPlayerId(0), 101);
  EXPECT_EQ(NetQueryPlayerId(1), 103);
  EXPECT_EQ(NetQueryPlayerId(5), 0);
  EXPECT_EQ(std::string(NetQueryPlayerName(103).c_str()), "Wanderer");
  EXPECT_EQ(std::string(NetQueryPlayerName(4000).c_str()), "NO_DATA");

  channel.Say("talk");
  EXPECT_EQ(channel.Hear(), "sent");
  std::vector<std::string> mail;
  WaitUntil(
      [&] {
        RtString text = NetTakePlayerMessage(host);
        if (text.length > 0) mail.push_back(std::string(text.c_str()) + "|" + std::to_string(NetLastSender()));
        return mail.size() == 2;
      },
      5000);
  std::sort(mail.begin(), mail.end());  // the private one comes straight, the broadcast relayed
  EXPECT_EQ(mail, (std::vector<std::string>{"Hallo an alle|103", "Nur f\xFCr dich|103"}));
  EXPECT_EQ(NetSendMessage(host, 103, "Antwort"), 1);
  // the joiner got the private answer and not its own broadcast
  EXPECT_EQ(channel.Hear(), "Antwort|101|0");

  channel.Say("bye");
  std::vector<uint16_t> left;
  WaitUntil(
      [&] {
        while (uint16_t id = NetPopEvent()) left.push_back(id);
        return left.size() >= 2;
      },
      5000);
  EXPECT_NE(std::find(left.begin(), left.end(), 103), left.end());
  EXPECT_EQ(NetQueryPlayerCount(), 1) << "only the host's player is left";

  int status = -1;
  WaitUntil([&] { return waitpid(child, &status, WNOHANG) == child; }, 5000);
  if (status == -1) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  close(toParent[0]);
  close(toChild[1]);
}

// --- ending while busy ---

TEST(SessionEndTest, EndWhileTheThreadIsBusyLeavesNothingOpen) {
  nettest::LoopbackOnly loopback;
  nettest::SessionForTest session;
  const uint16_t port = nettest::FreeLoopbackPort();
  const int freeBefore = NetFindFreeSlot();
  for (int round = 0; round < 3; ++round) {
    ASSERT_EQ(NetHostSession(port), 1);
    int flooder = nettest::ConnectLoopback(port);
    ASSERT_GE(flooder, 0);
    std::atomic<bool> stop{false};
    std::thread flood([&] {
      std::string burst;
      for (int i = 0; i < 50; ++i) burst += FrameBytes(kFrameMessage, kToEverybody, 7, "flut");
      for (int i = 0; i < 2000 && !stop; ++i)
        if (!RawSendAll(flooder, burst)) break;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    NetEndSession();
    EXPECT_EQ(NetIsSessionRunning(), 0);
    stop = true;
    flood.join();
    close(flooder);
    EXPECT_EQ(NetSessionObject->listenSlot, -1);
    EXPECT_EQ(NetSessionObject->connectionSlot, -1);
  }
  NetEndSession();  // again: nothing left to close
  EXPECT_EQ(NetFindFreeSlot(), freeBefore) << "every slot of the sessions was closed";
}

TEST(SessionEndTest, EndRightAfterTheStartIsNotLost) {
  nettest::LoopbackOnly loopback;
  nettest::SessionForTest session;
  const uint16_t port = nettest::FreeLoopbackPort();
  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(NetHostSession(port), 1);
    NetEndSession();  // before the thread has made its first pass
    ASSERT_EQ(NetIsSessionRunning(), 0) << round;
  }
}

}  // namespace
