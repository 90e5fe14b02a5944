// The HTTP download against scripted loopback servers: the request bytes, the
// header's end wherever it falls, the text limit, stalls, refused targets and
// the earlier file kept when a download fails.
#include "runtime/net/http_download.h"

#include <gtest/gtest.h>

#include "runtime/net/commands.h"
#include "tests/files/file_test_support.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::NowMs;
using Step = nettest::ScriptedServer::Step;

class HttpDownloadTest : public ::testing::Test {
 protected:
  nettest::LoopbackOnly loopback_;
  filetest::ScratchFolder folder_;
};

TEST_F(HttpDownloadTest, SendsTheExactRequestAndReturnsTheBody) {
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nGr\xFC\xDF" "e", 0}});
  RtString text = HttpGetText("127.0.0.1", "/data/a.txt?x=1", server.port(), 100, 2000);
  EXPECT_EQ(std::string(text.c_str()), "Gr\xFC\xDF" "e");
  EXPECT_EQ(text.length, 5u);
  EXPECT_EQ(server.request(),
            "GET /data/a.txt?x=1 HTTP/1.0\r\nHost:127.0.0.1\r\nAccept: */*\r\nUser-Agent: Tarvesh\r\n\r\n");
}

TEST_F(HttpDownloadTest, HeaderEndsWhereverTheChunksSplitIt) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* body;
  } cases[] = {
      {"bare line feeds", {{"HTTP/1.0 200 OK\nX: y\n\nbody", 0}}, "body"},
      {"split header", {{"HTTP/1.0 200 OK\r\nX-Long: ", 60}, {"aaaa\r\n\r", 60}, {"\nbody starts here", 0}}, "body starts here"},
      {"body in the header's chunk then more",
       {{"HTTP/1.0 200 OK\r\n\r\nfirst,", 60}, {"second", 0}},
       "first,second"},
      {"no body", {{"HTTP/1.0 204 No Content\r\n\r\n", 0}}, ""},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    nettest::ScriptedServer server(c.steps);
    RtString text = HttpGetText("127.0.0.1", "/", server.port(), 100, 2000);
    EXPECT_EQ(std::string(text.c_str()), c.body);
  }
}

TEST_F(HttpDownloadTest, TextStopsAtItsLimit) {
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n0123456", 50}, {"789abcdefghij", 3000}});
  const double start = NowMs();
  RtString text = HttpGetText("127.0.0.1", "/", server.port(), 10, 2000);
  EXPECT_EQ(std::string(text.c_str()), "0123456789");
  EXPECT_LT(NowMs() - start, 1500) << "a full text ends the download without waiting for the close";

  char small[4];
  nettest::ScriptedServer again({{"HTTP/1.0 200 OK\r\n\r\nabcdefgh", 0}});
  EXPECT_TRUE(HttpGetToFile(nullptr, "127.0.0.1", "/", again.port(), nullptr, small, sizeof small, 2000));
  EXPECT_STREQ(small, "abc");
}

TEST_F(HttpDownloadTest, StallingServerFailsAfterTheTimeout) {
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\npart", 3000}});
  const double start = NowMs();
  char text[64];
  EXPECT_FALSE(HttpGetToFile(nullptr, "127.0.0.1", "/", server.port(), nullptr, text, sizeof text, 300));
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  EXPECT_LT(NowMs() - start, 2000);
  EXPECT_STREQ(text, "part") << "what arrived stays in the text";
}

TEST_F(HttpDownloadTest, FileIsReplacedOnlyByAWholeBody) {
  folder_.Write("page.txt", "earlier");
  const std::string name = folder_.At("page.txt");
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\npart of it", 3000}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), name.c_str(), 300), 0);
  }
  EXPECT_EQ(folder_.Read("page.txt"), "earlier") << "a stalled download keeps the earlier file";
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\nX: y", 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), name.c_str(), 2000), 0);
  }
  EXPECT_EQ(folder_.Read("page.txt"), "earlier") << "a close inside the header is a failure";
  {
    std::string header = "HTTP/1.0 200 OK\r\nX: " + std::string(kHttpMaxHeaderBytes, 'h') + "\r\n\r\nbody";
    nettest::ScriptedServer server({{header, 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), name.c_str(), 2000), 0);
  }
  EXPECT_EQ(folder_.Read("page.txt"), "earlier") << "an endless header is malformed";
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nnew\0bytes", 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), name.c_str(), 2000), 1);
  }
  EXPECT_EQ(folder_.Read("page.txt"), "new");
  std::string binary("new\0bytes\xFF", 10);
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\n" + binary, 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), name.c_str(), 2000), 1);
  }
  EXPECT_EQ(folder_.Read("page.txt"), binary) << "the file takes the body byte for byte";
}

TEST_F(HttpDownloadTest, RefusedTargetsCostNoTraffic) {
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nx", 0}});
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), "mem://       4.12345678", 2000), 0);
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/a\r\nX: injected", server.port(), folder_.At("f").c_str(), 2000), 0);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_FALSE(folder_.Exists("f"));

  const double start = NowMs();
  RtString text = HttpGetText("127.0.0.1", "/", nettest::FreeLoopbackPort(), 10, 2000);
  EXPECT_EQ(text.length, 0u) << "a refused connection gives an empty text";
  EXPECT_LT(NowMs() - start, 1500);
}

// A download that does not end in a whole 2xx body fails and leaves the
// earlier file byte for byte.
TEST_F(HttpDownloadTest, ResetShortBodyAndErrorStatusKeepTheEarlierFile) {
  const std::string earlier("fr\xFCher\0da", 10);
  const std::string half(50000, 'h');
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint32_t error;  // the last error afterwards, 0 = not checked
  } cases[] = {
      {"reset mid-body",
       {{"HTTP/1.0 200 OK\r\nContent-Length: 102400\r\n\r\n" + half, 100, true}},
       10054},
      {"reset without a length", {{"HTTP/1.0 200 OK\r\n\r\n" + half, 100, true}}, 10054},
      {"short body", {{"HTTP/1.0 200 OK\r\nContent-Length: 102400\r\n\r\n" + half, 0}}, 0},
      {"not found", {{"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", 0}}, 0},
      {"server error", {{"HTTP/1.1 500 Oops\r\n\r\nbroken", 0}}, 0},
      {"no status line", {{"200 OK\r\n\r\nbody", 0}}, 0},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("kept.bin", earlier);
    nettest::ScriptedServer server(c.steps);
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/f", server.port(), folder_.At("kept.bin").c_str(), 3000), 0);
    EXPECT_EQ(folder_.Read("kept.bin"), earlier);
    if (c.error) {
      EXPECT_EQ(NetLastError(), c.error);
    }
  }
  // an error page is not handed out as text either
  nettest::ScriptedServer missing({{"HTTP/1.0 404 Not Found\r\n\r\nnot here", 0}});
  EXPECT_EQ(HttpGetText("127.0.0.1", "/", missing.port(), 100, 2000).length, 0u);
}

TEST_F(HttpDownloadTest, ContentLengthEndsTheBodyAndExtraBytesAreNotKept) {
  // the server keeps the connection open: the download ends with the length
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\ncontent-length: 4\r\n\r\nganzXYZ", 3000}});
  const double start = NowMs();
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("exact").c_str(), 2000), 1);
  EXPECT_LT(NowMs() - start, 1500);
  EXPECT_EQ(folder_.Read("exact"), "ganz");
}

TEST_F(HttpDownloadTest, ADrippingServerCannotOutlastTheTimeout) {
  // a byte every 100 ms keeps every single wait short
  std::vector<Step> drip{{"HTTP/1.0 200 OK\r\n\r\n", 0}};
  for (int i = 0; i < 40; ++i) drip.push_back({"d", 100});
  nettest::ScriptedServer server(drip);
  folder_.Write("slow", "alt");
  const double start = NowMs();
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("slow").c_str(), 800), 0);
  EXPECT_LT(NowMs() - start, 1300) << "the whole download ends within its timeout";
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  EXPECT_EQ(folder_.Read("slow"), "alt");
}

}  // namespace
