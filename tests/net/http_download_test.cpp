// The HTTP download against scripted loopback servers: the request bytes, the
// header's end wherever it falls, the body's framing (chunks, declared
// lengths) and loose framing refused, the text limit, stalls and the time
// bound against slow and fast servers, refused targets, planted links, and the
// earlier file kept and the reason left when a download fails.
#include "runtime/net/http_download.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <utility>

#include "runtime/net/commands.h"
#include "runtime/platform/fake/file_step_faults.h"
#include "runtime/platform/files.h"
#include "tests/files/file_test_support.h"
#include "tests/net/net_test_support.h"

namespace {

using nettest::NowMs;
using Step = nettest::ScriptedServer::Step;

// A server that answers with header and then sends as fast as the socket
// takes it until the client goes, or 4 s passed.
class FloodingServer {
 public:
  explicit FloodingServer(std::string header) : header_(std::move(header)) {
    thread_ = std::thread([this] { Run(); });
  }
  ~FloodingServer() { thread_.join(); }
  uint16_t port() const { return listener_.port(); }
  size_t sentBytes() const { return sent_; }

 private:
  void Run() {
    const int fd = listener_.Accept(3000);
    if (fd < 0) return;
    nettest::RawReceive(fd, 1, 1000);
    // large blocking sends keep the client's side full: the kernel tops the
    // buffers up the moment the client takes anything (a short send time lets
    // the loop look at the clock)
    const int buffer = 4 << 20;
    setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    timeval wait{0, 100 * 1000};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &wait, sizeof wait);
    const std::string block(1 << 20, 'f');
    const double end = NowMs() + 4000;
    bool going = nettest::RawSendAll(fd, header_);
    while (going && NowMs() < end) {
      const ssize_t n = send(fd, block.data(), block.size(), MSG_NOSIGNAL);
      if (n > 0) sent_ += static_cast<size_t>(n);
      going = n > 0 || errno == EAGAIN || errno == EINTR;
    }
    close(fd);
  }

  nettest::RawListener listener_;
  std::string header_;
  std::atomic<size_t> sent_{0};
  std::thread thread_;
};

class HttpDownloadTest : public ::testing::Test {
 protected:
  // The names in the scratch folder, sorted.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    platform::ListFolder(folder_.path(), &names);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& n) { return n == "." || n == ".."; }),
                names.end());
    std::sort(names.begin(), names.end());
    return names;
  }
  std::string LinkTarget(const std::string& name) const {
    char target[256] = {};
    return readlink(folder_.At(name).c_str(), target, sizeof target - 1) > 0 ? target : "";
  }

  nettest::LoopbackOnly loopback_;
  filetest::ScratchFolder folder_;
  // the bounds on a download's time below are for an idle machine, stretched
  // by the lateness this run's threads saw (each fault they pin lasts seconds)
  nettest::SchedulingLag lag_;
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
      {"chunks split across reads",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n4\r\nbo", 60}, {"dy\r\n0\r\n\r\n", 0}},
       "body"},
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
  EXPECT_LT(NowMs() - start, lag_.Bound(1500, start)) << "a full text ends the download without waiting for the close";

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
  EXPECT_LT(NowMs() - start, lag_.Bound(2000, start));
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
  EXPECT_LT(NowMs() - start, lag_.Bound(1500, start));
}

// Every failed download keeps the earlier file byte for byte and says why in
// the last error, one reason apart from the next.
TEST_F(HttpDownloadTest, EveryFailureKeepsTheEarlierFileAndSaysWhy) {
  const std::string earlier("fr\xFCher\0da", 10);
  const std::string half(50000, 'h');
  const std::string ok = "HTTP/1.0 200 OK\r\n\r\nbody";
  platform::FileStepFaults disk({platform::FileStep::kWrite, platform::FileStep::kRename}, folder_.path());
  struct Case {
    const char* name;
    std::vector<Step> steps;
    uint32_t error;
    const char* file = "kept.bin";  // the name asked for (below the folder)
    int refuseStep = -1;            // the disk refuses this write or rename
    int timeoutMs = 3000;
  } cases[] = {
      {"refused connection", {}, platform::kSocketRefused},
      {"stalled server", {{"HTTP/1.0 200 OK\r\n\r\npart", 3000}}, kNetErrorStalled, "kept.bin", -1, 300},
      {"reset mid-body",
       {{"HTTP/1.0 200 OK\r\nContent-Length: 102400\r\n\r\n" + half, 100, true}},
       platform::kSocketConnectionReset},
      {"reset without a length", {{"HTTP/1.0 200 OK\r\n\r\n" + half, 100, true}}, platform::kSocketConnectionReset},
      {"not found", {{"HTTP/1.0 404 Not Found\r\nContent-Length: 9\r\n\r\nnot here!", 0}}, kNetErrorRefusedStatus},
      {"server error", {{"HTTP/1.1 500 Oops\r\n\r\nbroken", 0}}, kNetErrorRefusedStatus},
      {"no status line", {{"200 OK\r\n\r\nbody", 0}}, kNetErrorMalformedResponse},
      {"a length that is no number", {{"HTTP/1.0 200 OK\r\nContent-Length: x\r\n\r\nbody", 0}},
       kNetErrorMalformedResponse},
      {"short body", {{"HTTP/1.0 200 OK\r\nContent-Length: 102400\r\n\r\n" + half, 0}}, kNetErrorShortResponse},
      {"a close inside the header", {{"HTTP/1.0 200 OK\r\nX: y", 0}}, kNetErrorShortResponse},
      {"a close before the last chunk",
       {{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", 0}}, kNetErrorShortResponse},
      {"a folder that is not there", {{ok, 0}}, kNetErrorFileNotWritten, "missing/kept.bin"},
      {"a memory block", {{ok, 0}}, kNetErrorFileNotWritten, "mem://       4.12345678"},
      {"a write the disk refuses", {{ok, 0}}, kNetErrorFileNotWritten, "kept.bin", 0},
      {"a rename the disk refuses", {{ok, 0}}, kNetErrorFileNotWritten, "kept.bin", 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("kept.bin", earlier);
    const uint16_t port = c.steps.empty() ? nettest::FreeLoopbackPort() : 0;
    std::unique_ptr<nettest::ScriptedServer> server;
    if (!c.steps.empty()) server.reset(new nettest::ScriptedServer(c.steps));
    const std::string target = std::strncmp(c.file, "mem://", 6) == 0 ? c.file : folder_.At(c.file);
    disk.Install();
    disk.Refuse(c.refuseStep, true);
    NetSetLastError(0);
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/f", server ? server->port() : port, target.c_str(), c.timeoutMs), 0);
    disk.Uninstall();
    EXPECT_EQ(NetLastError(), c.error);
    EXPECT_EQ(folder_.Read("kept.bin"), earlier);
    EXPECT_EQ(Names(), std::vector<std::string>{"kept.bin"}) << "no temporary file is left behind";
  }
  // a line break in the path is refused before anything is sent
  NetSetLastError(0);
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/a\r\nX: injected", nettest::FreeLoopbackPort(), folder_.At("f").c_str(), 300), 0);
  EXPECT_EQ(NetLastError(), platform::kSocketBadArgument);
  // an error page is not handed out as text either
  nettest::ScriptedServer missing({{"HTTP/1.0 404 Not Found\r\n\r\nnot here", 0}});
  EXPECT_EQ(HttpGetText("127.0.0.1", "/", missing.port(), 100, 2000).length, 0u);
  EXPECT_EQ(NetLastError(), kNetErrorRefusedStatus);
}

TEST_F(HttpDownloadTest, ContentLengthEndsTheBodyAndExtraBytesAreNotKept) {
  // the server keeps the connection open: the download ends with the length
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\ncontent-length: 4\r\n\r\nganzXYZ", 3000}});
  const double start = NowMs();
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("exact").c_str(), 2000), 1);
  EXPECT_LT(NowMs() - start, lag_.Bound(1500, start));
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
  EXPECT_LT(NowMs() - start, lag_.Bound(1300, start)) << "the whole download ends within its timeout";
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  EXPECT_EQ(folder_.Read("slow"), "alt");
}

// The framing decides what the file holds: chunks are decoded, a declared
// length ends the body, and framing that leaves the body's end uncertain fails
// the download with the earlier file kept and no temporary file left.
TEST_F(HttpDownloadTest, FramingDecidesWhatTheFileHolds) {
  const std::string earlier = "earlier";
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const std::string ten(10, 't');
  struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* file;  // what the file holds afterwards; null: the earlier file, and the download failed
  } cases[] = {
      {"chunks with extensions and a trailer",
       {{chunked + "5\r\nHallo\r\n7;ext=\"1\"\r\n, Welt!\r\n0\r\nX-Check: 1\r\n\r\n", 0}}, "Hallo, Welt!"},
      {"chunk sizes in either case, bare line feeds, split anywhere",
       {{chunked + "A", 30}, {"\nabcdefghij\n", 30}, {"0000b  \r\nklmnopqrstu\r", 30}, {"\n0\n\n", 0}},
       "abcdefghijklmnopqrstu"},
      {"the last chunk ends the body though the server stays", {{chunked + "3\r\nend\r\n0\r\n\r\nEXTRA", 3000}}, "end"},
      {"one length twice", {{ok + "Content-Length: 4\r\ncontent-length:4 \r\n\r\nganzXYZ", 0}}, "ganz"},
      {"a length between blanks", {{ok + "Content-Length: \t10 \r\n\r\n" + ten, 0}}, "tttttttttt"},
      {"two lengths that differ",
       {{ok + "Content-Length: 102400\r\nContent-Length: 10\r\n\r\n" + ten, 0}}, nullptr},
      {"a length with letters behind", {{ok + "Content-Length: 12abc\r\n\r\n" + ten + "ab", 0}}, nullptr},
      {"a signed length", {{ok + "Content-Length: +10\r\n\r\n" + ten, 0}}, nullptr},
      {"an empty length", {{ok + "Content-Length:\r\n\r\n" + ten, 0}}, nullptr},
      {"a length past 64 bits", {{ok + "Content-Length: 184467440737095516160\r\n\r\n" + ten, 0}}, nullptr},
      {"a length beside chunks",
       {{ok + "Content-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0}},
       nullptr},
      {"a coding that is not chunked", {{ok + "Transfer-Encoding: gzip, chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 0}},
       nullptr},
      {"a chunk size that is no hex number", {{chunked + "xyz\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a signed chunk size", {{chunked + "-3\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a chunk size with a prefix", {{chunked + "0x3\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a chunk size past 64 bits", {{chunked + "10000000000000003\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a chunk size near 2^64", {{chunked + "FFFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"chunks summing past the largest body",
       {{chunked + "3\r\nabc\r\n3FFFFFFFFFFFFFFF\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a chunk longer than its size", {{chunked + "3\r\nabcd\r\n0\r\n\r\n", 0}}, nullptr},
      {"an endless chunk-size line", {{chunked + "3;" + std::string(5000, 'x') + "\r\nabc\r\n0\r\n\r\n", 0}}, nullptr},
      {"a close before the last chunk", {{chunked + "3\r\nabc\r\n", 0}}, nullptr},
      {"a close inside the trailer", {{chunked + "3\r\nabc\r\n0\r\nX-Check: 1\r\n", 0}}, nullptr},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("page.txt", earlier);
    nettest::ScriptedServer server(c.steps);
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("page.txt").c_str(), 2000), c.file ? 1 : 0);
    EXPECT_EQ(folder_.Read("page.txt"), c.file ? c.file : earlier);
    EXPECT_EQ(Names(), std::vector<std::string>{"page.txt"}) << "no temporary file is left behind";
  }
}

// Lines end at CRLF or a bare LF, never at a bare CR; a folded line belongs to
// the field before it; a blank before a field's colon hides nothing. Each of
// these responses was once stored with success, some with the framing in the
// file; now each is refused as malformed and the earlier file kept.
TEST_F(HttpDownloadTest, LooselyFramedResponsesAreRefused) {
  const std::string ok = "HTTP/1.1 200 OK\r\n";
  const std::string chunked = ok + "Transfer-Encoding: chunked\r\n\r\n";
  const struct {
    const char* name;
    std::string response;
  } cases[] = {
      {"a line of CRs as the empty line", ok + "X: a\r\n\r\r\nContent-Length: 3\r\n\r\nabc"},
      {"a bare CR inside a field", ok + "X: a\rContent-Length: 3\r\n\r\nabc"},
      {"a bare CR ending a field", ok + "Content-Length: 3\r\r\n\r\nabc"},
      {"a line of CRs ending the trailer", chunked + "3\r\nabc\r\n0\r\n\r\r\n"},
      {"a bare CR in a trailer field", chunked + "3\r\nabc\r\n0\r\nT: 1\r2\r\n\r\n"},
      {"a bare CR in a chunk extension", chunked + "3;a\rb\r\nabc\r\n0\r\n\r\n"},
      {"a folded length", ok + "Content-Length: 5\r\n 6\r\n\r\nhello world"},
      {"a folded coding", ok + "Transfer-Encoding: chunked\r\n , gzip\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"a fold right after the status line", ok + " X: y\r\nContent-Length: 3\r\n\r\nabc"},
      {"a blank before the coding's colon", ok + "Transfer-Encoding : chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"a blank before the length's colon", ok + "Content-Length : 100\r\n\r\nhello"},
      {"a tab before a colon", ok + "X-Other\t: 1\r\n\r\nhello"},
      {"a field without a colon", ok + "Content-Length 3\r\n\r\nabc"},
      {"an empty line before the status line", "\r\n" + ok + "\r\nabc"},
      {"chunks from an HTTP/1.0 server", "HTTP/1.0 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n"},
      {"a trailer line without a colon", chunked + "3\r\nabc\r\n0\r\nnot a field\r\n\r\n"},
      {"a chunk extension that is no token", chunked + "3;=x\r\nabc\r\n0\r\n\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    folder_.Write("page.txt", "earlier");
    nettest::ScriptedServer server({{c.response, 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("page.txt").c_str(), 2000), 0);
    EXPECT_EQ(NetLastError(), kNetErrorMalformedResponse);
    EXPECT_EQ(folder_.Read("page.txt"), "earlier");
    EXPECT_EQ(Names(), std::vector<std::string>{"page.txt"});
  }
}

// A disk that takes each write a little slowly: the server stays far ahead of
// the download, and the temporary file stays small, so that removing it
// costs nothing next to the deadline even on a busy disk.
bool SlowWrites(platform::FileStep step, const std::string&, const std::string&) {
  if (step == platform::FileStep::kWrite) std::this_thread::sleep_for(std::chrono::microseconds(100));
  return true;
}
struct SlowDisk {
  SlowDisk() { platform::SetFileStepFilter(SlowWrites); }
  ~SlowDisk() { platform::SetFileStepFilter(nullptr); }
};

// The download ends within 100 ms of its time (wider under ThreadSanitizer).
constexpr double kDeadlineMarginMs = 100 * (nettest::kTimingSlack > 1 ? 5 : 1);

// A fast server that never lets the socket run dry, whatever its framing,
// still meets the deadline: the download fails at its time with the earlier
// file kept and no temporary file, however much is still coming.
TEST_F(HttpDownloadTest, AFastEndlessSenderEndsAtTheDeadline) {
  SlowDisk disk;
  const char* headers[] = {
      "HTTP/1.0 200 OK\r\n\r\n",
      "HTTP/1.0 200 OK\r\nContent-Length: 4611686018427387904\r\n\r\n",
      "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3FFFFFFFFFFFFFFF\r\n",
  };
  for (const char* header : headers) {
    SCOPED_TRACE(header);
    folder_.Write("big.bin", "earlier");
    FloodingServer server(header);
    const double start = NowMs();
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("big.bin").c_str(), 1000), 0);
    const double took = NowMs() - start;
    EXPECT_LT(took, lag_.Bound(1000 + kDeadlineMarginMs, start)) << "the limit and a small margin";
    EXPECT_GT(took, 990);
    EXPECT_EQ(NetLastError(), kNetErrorStalled);
    EXPECT_GT(server.sentBytes(), 1000000u) << "the server kept the socket full";
    EXPECT_EQ(folder_.Read("big.bin"), "earlier");
    EXPECT_EQ(Names(), std::vector<std::string>{"big.bin"});
  }
}

// Writing the file counts in the download's time: a body that came whole but
// is not on the disk by the deadline (the disk's sync outlasts it here) is
// not put in place.
bool SyncPastTheDeadline(platform::FileStep step, const std::string&, const std::string&) {
  // the download's whole time is 300 ms, and the sync begins after its call
  if (step == platform::FileStep::kSyncFile) std::this_thread::sleep_for(std::chrono::milliseconds(400));
  return true;
}

TEST_F(HttpDownloadTest, AFileNotOnTheDiskByTheDeadlineIsNotPutInPlace) {
  folder_.Write("late.bin", "earlier");
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 5\r\n\r\nhello", 0}});
  platform::SetFileStepFilter(SyncPastTheDeadline);
  const int result = HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("late.bin").c_str(), 300);
  platform::SetFileStepFilter(nullptr);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(NetLastError(), kNetErrorStalled);
  EXPECT_EQ(folder_.Read("late.bin"), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"late.bin"});
}

// A text ends at its first NUL byte: a body with one cannot come back whole,
// so it fails with its reason instead of coming back cut.
TEST_F(HttpDownloadTest, ATextWithANulByteFailsWithItsReason) {
  nettest::ScriptedServer server({{std::string("HTTP/1.0 200 OK\r\n\r\nabc\0def", 26), 0}});
  RtString text = HttpGetText("127.0.0.1", "/", server.port(), 100, 2000);
  // the short text of a failure: what came before the NUL
  EXPECT_EQ(std::string(text.c_str(), text.length), "abc");
  EXPECT_EQ(NetLastError(), kNetErrorMalformedResponse);
}

// The temporary file lies beside the target, is a file of its own under a
// name nobody can guess, and grows only with what arrived: a huge declared
// length is neither preallocated nor waited for past the timeout.
TEST_F(HttpDownloadTest, AHugeDeclaredLengthEndsAtTheTimeoutWithoutATrace) {
  const std::string part(64 * 1024, 'p');
  folder_.Write("big.bin", "earlier");
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 107374182400\r\n\r\n" + part, 3000}});
  int result = -1;
  uint32_t reason = 0;  // the download's thread's own last error
  const std::string target = folder_.At("big.bin");
  std::thread download([&] {
    result = HttpGetFile("127.0.0.1", "/", server.port(), target.c_str(), 800);
    reason = NetLastError();
  });
  std::string temporary;
  nettest::WaitUntil(
      [&] {
        for (const std::string& name : Names())
          if (name != "big.bin") temporary = name;
        return !temporary.empty() && platform::InfoOfPath(folder_.At(temporary), false).size == part.size();
      },
      2000);
  const platform::FileInfo info = platform::InfoOfPath(folder_.At(temporary), false);
  EXPECT_EQ(info.kind, platform::FileKind::kRegular);
  EXPECT_EQ(info.size, part.size()) << "the temporary file holds what arrived, nothing reserved";
  EXPECT_EQ(temporary.rfind("big.bin.~", 0), 0u) << temporary;
  EXPECT_GE(temporary.size(), std::string("big.bin.~").size() + 12) << "a name with random letters";
  download.join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(reason, kNetErrorStalled);
  EXPECT_EQ(folder_.Read("big.bin"), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"big.bin"});
}

// A link planted at the temporary name an earlier version used, or at the
// target itself, never has its target written: the download's file replaces
// the link at the target (as deleting and creating the file would), and a
// failed download leaves both links as they were.
TEST_F(HttpDownloadTest, PlantedLinksAreNeverWrittenThrough) {
  folder_.Write("victim", "precious");
  ASSERT_EQ(symlink("victim", folder_.At("page.txt.~download").c_str()), 0);
  ASSERT_EQ(symlink("victim", folder_.At("page.txt").c_str()), 0);
  const std::string target = folder_.At("page.txt");
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\nContent-Length: 100\r\n\r\nshort", 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), target.c_str(), 2000), 0);
  }
  EXPECT_EQ(folder_.Read("victim"), "precious");
  EXPECT_EQ(LinkTarget("page.txt"), "victim") << "a failed download keeps the link at the target";
  EXPECT_EQ(LinkTarget("page.txt.~download"), "victim");
  {
    nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nnew body", 0}});
    EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), target.c_str(), 2000), 1);
  }
  EXPECT_EQ(folder_.Read("victim"), "precious");
  EXPECT_EQ(platform::InfoOfPath(target, false).kind, platform::FileKind::kRegular);
  EXPECT_EQ(folder_.Read("page.txt"), "new body");
  EXPECT_EQ(LinkTarget("page.txt.~download"), "victim");
  EXPECT_EQ(Names(), (std::vector<std::string>{"page.txt", "page.txt.~download", "victim"}));
}

// Names from a counter instead of the system's generator, so that a test can
// plant something at each temporary name a download will try.
uint8_t nextNameByte = 0;
void CountingNameSource(uint8_t* bytes, size_t n) { std::memset(bytes, nextNameByte++, n); }
struct CountedNames {
  CountedNames() { platform::SetUniqueNameSource(CountingNameSource); }
  ~CountedNames() { platform::SetUniqueNameSource(nullptr); }
};

TEST_F(HttpDownloadTest, LinksAtEveryTemporaryNameStopTheDownloadBeforeAnyTraffic) {
  CountedNames counted;
  const std::string prefix = folder_.At("page.txt.~");
  std::vector<std::string> names;
  nextNameByte = 0;
  for (int i = 0; i < 40; ++i) {
    std::string name;
    platform::CloseFile(platform::CreateUniqueFile(prefix, 0, &name));
    platform::RemoveFile(name);
    names.push_back(name);
  }
  folder_.Write("victim", "precious");
  for (const std::string& name : names) ASSERT_EQ(symlink("victim", name.c_str()), 0);
  nettest::ScriptedServer server({{"HTTP/1.0 200 OK\r\n\r\nnew body", 0}});
  nextNameByte = 0;
  NetSetLastError(0);
  EXPECT_EQ(HttpGetFile("127.0.0.1", "/", server.port(), folder_.At("page.txt").c_str(), 2000), 0);
  EXPECT_EQ(NetLastError(), kNetErrorFileNotWritten);
  EXPECT_EQ(server.connections(), 0);
  EXPECT_EQ(folder_.Read("victim"), "precious");
  EXPECT_FALSE(folder_.Exists("page.txt"));
}

// Two downloads to one file at once each write their own temporary file: the
// file ends up whole with one body, and a download reports success only for a
// body it put there whole.
TEST_F(HttpDownloadTest, TwoDownloadsToOneFileLeaveOneWholeBody) {
  auto slowly = [](char fill, int pieces, const char* header) {
    std::vector<Step> steps{{header, 20}};
    for (int i = 0; i < pieces; ++i) steps.push_back({std::string(20000, fill), 20});
    return steps;
  };
  const std::string bodyA(200000, 'a'), bodyB(200000, 'b');
  const std::string target = folder_.At("shared.bin");
  // both downloads at once, the second server's answer opening with headB:
  // their results, and each one's reason read on its own thread once both
  // ended, whichever ended last
  auto race = [&](const char* headB) {
    nettest::ScriptedServer serverA(slowly('a', 10, "HTTP/1.0 200 OK\r\n\r\n"));
    nettest::ScriptedServer serverB(slowly('b', 10, headB));
    int resultA = -1, resultB = -1;
    uint32_t reasonB = 1;
    std::atomic<bool> doneA{false};
    std::thread other([&] {
      resultB = HttpGetFile("127.0.0.1", "/", serverB.port(), target.c_str(), 3000);
      while (!doneA) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      reasonB = NetLastError();
    });
    resultA = HttpGetFile("127.0.0.1", "/", serverA.port(), target.c_str(), 3000);
    doneA = true;
    other.join();
    EXPECT_EQ(NetLastError(), 0u) << "the other download's end leaves this one's reason";
    EXPECT_EQ(reasonB, resultB ? 0u : kNetErrorShortResponse);
    return std::make_pair(resultA, resultB);
  };
  {
    SCOPED_TRACE("both whole");
    EXPECT_EQ(race("HTTP/1.0 200 OK\r\n\r\n"), std::make_pair(1, 1));
    const std::string got = folder_.Read("shared.bin");
    EXPECT_TRUE(got == bodyA || got == bodyB) << "a mixed file of " << got.size() << " bytes";
  }
  {
    SCOPED_TRACE("one short");
    folder_.Write("shared.bin", "earlier");
    EXPECT_EQ(race("HTTP/1.0 200 OK\r\nContent-Length: 400000\r\n\r\n"), std::make_pair(1, 0));
    EXPECT_TRUE(folder_.Read("shared.bin") == bodyA) << "the short body never reaches the file";
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"shared.bin"});
}

// Sending the request is part of the download's time: a server that never
// reads a 3 MB request cannot hold the download past its timeout, however long
// the socket layer lets a stalled send wait.
TEST_F(HttpDownloadTest, AServerThatNeverReadsCannotOutlastTheTimeout) {
  NetSetStallTimeout(10000);
  nettest::RawListener neverAccepts(4096);
  const std::string path = "/" + std::string(3 * 1024 * 1024, 'a');
  folder_.Write("page.txt", "earlier");
  const double start = NowMs();
  EXPECT_EQ(HttpGetFile("127.0.0.1", path.c_str(), neverAccepts.port(), folder_.At("page.txt").c_str(), 500), 0);
  EXPECT_LT(NowMs() - start, lag_.Bound(1500, start)) << "the timeout plus a small margin";
  // the stalled send runs out the time; on a starved machine the connect may
  // already have, which is the same timeout by its own code
  EXPECT_THAT(NetLastError(), ::testing::AnyOf(kNetErrorStalled, kNetErrorConnectTimeout));
  EXPECT_EQ(folder_.Read("page.txt"), "earlier");
  EXPECT_EQ(Names(), std::vector<std::string>{"page.txt"});
}

}  // namespace
