// File channels: line reading over disk files and memory images from fixtures
// written byte by byte, create/append, typed round trips, the fatal paths, and
// a map-sized file of number lines.
#include "runtime/files/file_channels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "file_test_support.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/hook_index.h"
#include "tests/support/live_memory_block.h"

namespace {

using filetest::FatalEndRecorder;
using filetest::ScratchFolder;

using MemoryFile = LiveMemoryBlock;

// Reads from the channel's current position to its end. The cap of 100 lines stops the loop if the
// channel does not report its end, so the test fails on the comparison and does not hang.
std::vector<std::string> ReadAllLines(int channel) {
  std::vector<std::string> lines;
  RtString line;
  while (!ChannelAtEnd(channel) && lines.size() < 100) {
    ReadChannelLine(channel, line);
    lines.emplace_back(line.c_str(), line.length);
  }
  return lines;
}

// A fatal error records an end instead of leaving the test program; tests that
// expect one take it back by resetting the count.
class ChannelTest : public ::testing::Test {
 protected:
  // Closing comes first, so an end caused by closing is counted too. A test that expects fatal
  // errors must set the count back to 0 before it returns.
  void TearDown() override {
    CloseAllFileChannels();
    EXPECT_EQ(FatalEndRecorder::ends, 0) << "unexpected end of the program";
  }
  FatalEndRecorder recorder;
  ScratchFolder folder;
};

struct LineCase {
  const char* what;
  std::string bytes;
  std::vector<std::string> lines;
  // "a\nb\n" finishes on a real LF and stands at 4, its size. 64 characters without LF stand at
  // 65, and "q\r", two bytes long, at 3.
  uint32_t diskPositionAfter;  // a line closed by the end of the data stands one past it
};

// Lengths of 63, 64 and 128 put line ends on and next to the borders of 64-byte chunks. A line
// longer than 1024 is cut there and its rest comes back as the next line; the cut consumes
// nothing, so 1500 characters plus CR LF end at 1502.
std::vector<LineCase> LineCases() {
  return {
      {"CR LF between two lines", "a\r\nb", {"a", "b"}, 5},
      {"empty line in between", "x\r\n\r\ny\r\n", {"x", "", "y"}, 8},
      {"LF alone ends lines", "a\nb\n", {"a", "b"}, 4},
      {"1500 characters read as 1024 then 476", std::string(1500, 'L') + "\r\n",
       {std::string(1024, 'L'), std::string(476, 'L')}, 1502},
      {"last line of 64 without LF", std::string(64, 'k'), {std::string(64, 'k')}, 65},
      {"last line of 128 after a line", "p\r\n" + std::string(128, 'k'), {"p", std::string(128, 'k')}, 132},
      {"CR as byte 63 of a chunk, LF in the next", std::string(63, 'y') + "\r\nz",
       {std::string(63, 'y'), "z"}, 67},
      {"CR at the end of the data", "q\r", {"q"}, 3},
      {"empty file", "", {}, 0},
  };
}

TEST_F(ChannelTest, LinesFromDiskAndMemoryFixtures) {
  for (const LineCase& c : LineCases()) {
    SCOPED_TRACE(c.what);
    folder.Write("lines.txt", c.bytes);
    // Channel 1 is still open from the round before, so this also relies on a channel in use being
    // opened again.
    ASSERT_EQ(OpenChannel(1, folder.At("lines.txt").c_str(), 1), 1);
    EXPECT_EQ(ReadAllLines(1), c.lines);
    EXPECT_EQ(static_cast<uint32_t>(GetChannelPosition(1)), c.diskPositionAfter);
    EXPECT_EQ(ChannelAtEnd(1), 1);

    // The same bytes as a memory image must give the same lines; the position is compared for the
    // disk file alone.
    MemoryFile image(c.bytes);
    ASSERT_EQ(OpenChannel(2, image.Name(), 1), 1);
    EXPECT_EQ(ReadAllLines(2), c.lines);
    EXPECT_EQ(ChannelAtEnd(2), 1);
    CloseChannel(2);
  }
}

// Each case prepares a channel and then reads one line too many. Code 7 stands for a channel
// number outside 0 to 7, code 3 for a valid channel that has no file or no data left.
TEST_F(ChannelTest, ReadingPastTheDataOrWithoutFileEndsTheProgram) {
  folder.Write("one.txt", "only\r\n");
  MemoryFile image("ab");
  struct Case {
    const char* what;
    // A plain function pointer cannot carry captures, so the folder and the image are handed in as
    // arguments.
    void (*prepare)(const ScratchFolder&, const MemoryFile&);
    int channel;
    int code;
  } cases[] = {
      {"line after the last line of a file",
       [](const ScratchFolder& f, const MemoryFile&) {
         OpenChannel(1, f.At("one.txt").c_str(), 1);
         RtString line;
         ReadChannelLine(1, line);
       },
       1, 3},
      {"line after the end of an image",
       [](const ScratchFolder&, const MemoryFile& m) {
         OpenChannel(1, m.Name(), 1);
         // Origin -1 counts from the end, so offset 0 stands right behind the last byte.
         SeekChannel(1, 0, -1);
       },
       1, 3},
      {"channel without file", [](const ScratchFolder&, const MemoryFile&) {}, 3, 3},
      {"channel above 7", [](const ScratchFolder&, const MemoryFile&) {}, 8, 7},
      {"negative channel", [](const ScratchFolder&, const MemoryFile&) {}, -1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The count is static and would otherwise carry over from the round before.
    FatalEndRecorder::ends = 0;
    c.prepare(folder, image);
    // The old text shows that a failed read empties the line and does not leave the caller with
    // stale data.
    RtString line = "stale";
    ReadChannelLine(c.channel, line);
    EXPECT_EQ(FatalEndRecorder::ends, 1);
    EXPECT_EQ(ErrorState.errorCode, c.code);
    EXPECT_STREQ(line.c_str(), "");
    CloseAllFileChannels();
  }
  FatalEndRecorder::ends = 0;
}

// Each act must end the program exactly once, so an operation that fails may not report a second
// fatal error on its way out.
TEST_F(ChannelTest, FailedReadsAndWritesAreFatal) {
  folder.Write("short.bin", "xy");
  MemoryFile image("ab");
  struct Case {
    const char* what;
    void (*act)(const ScratchFolder&, const MemoryFile&);
    int code;
  } cases[] = {
      {"32-bit read from a 2-byte file",
       [](const ScratchFolder& f, const MemoryFile&) {
         OpenChannel(1, f.At("short.bin").c_str(), 1);
         int value;
         ReadChannelInt32(1, value);
       },
       3},
      {"chars past the end of a file",
       [](const ScratchFolder& f, const MemoryFile&) {
         OpenChannel(1, f.At("short.bin").c_str(), 1);
         RtString text;
         ReadChannelChars(1, 3, text);
       },
       3},
      {"read from an image position beyond its size",
       [](const ScratchFolder&, const MemoryFile& m) {
         OpenChannel(1, m.Name(), 1);
         // Position 5 lies beyond the two bytes, which is fatal on reading. Standing exactly at
         // the end is not: a typed read there gives 0, as ShortImageReadsYieldTheBytesLeft shows.
         SeekChannel(1, 5, 0);
         int value;
         ReadChannelUInt8(1, value);
       },
       3},
      {"image read where position + width wraps around",
       [](const ScratchFolder&, const MemoryFile& m) {
         OpenChannel(1, m.Name(), 1);
         // Seen as unsigned 32-bit, -1 is 0xFFFFFFFF, and adding the width 4 wraps to 3. A range
         // check has to look at the position itself, not just at that small sum.
         SeekChannel(1, -1, 0);
         int value;
         ReadChannelInt32(1, value);
       },
       3},
      {"write to an image",
       [](const ScratchFolder&, const MemoryFile& m) {
         OpenChannel(1, m.Name(), 1);
         WriteChannelLine(1, "x");
       },
       3},
      {"write to a file opened for reading",
       [](const ScratchFolder& f, const MemoryFile&) {
         OpenChannel(1, f.At("short.bin").c_str(), 1);
         WriteChannelInt32(1, 5);
       },
       3},
      {"write without file", [](const ScratchFolder&, const MemoryFile&) { WriteChannelLine(4, ""); }, 3},
      {"number from channel 9",
       [](const ScratchFolder&, const MemoryFile&) {
         double value;
         ReadChannelNumber(9, value);
       },
       7},
      {"close channel 8", [](const ScratchFolder&, const MemoryFile&) { CloseChannel(8); }, 7},
      {"position of channel 8", [](const ScratchFolder&, const MemoryFile&) { GetChannelPosition(8); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FatalEndRecorder::ends = 0;
    c.act(folder, image);
    EXPECT_EQ(FatalEndRecorder::ends, 1);
    EXPECT_EQ(ErrorState.errorCode, c.code);
    CloseAllFileChannels();
  }
  FatalEndRecorder::ends = 0;
}

// Unlike reads and writes, a failed open does not end the program: it returns 0 and sets the error
// code, and TearDown confirms that no end was recorded.
TEST_F(ChannelTest, OpenFailuresSetErrorAndLeaveChannelFree) {
  MemoryFile image("abc");
  RtString liveName = image.Name();
  struct Case {
    const char* what;
    int channel;
    std::string name;
    int mode;
    int code;
  } cases[] = {
      {"missing file", 1, folder.At("missing.txt"), 1, 3},
      {"create in a missing folder", 1, folder.At("nowhere/a.txt"), 0, 3},
      {"append in a missing folder", 1, folder.At("nowhere/a.txt"), -1, 3},
      {"create on a memory name", 1, liveName.c_str(), 0, 3},
      {"append on a memory name", 1, liveName.c_str(), -1, 3},
      {"memory name of no live block", 1, "mem://       4.            1000", 1, 3},
      {"a folder", 1, folder.path(), 1, 3},
      {"empty name", 1, "", 1, 3},
      {"channel 8", 8, folder.At("missing.txt"), 1, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared so that the code checked below comes from this open and not from the case before.
    SetErrorCode(0);
    EXPECT_EQ(OpenChannel(c.channel, c.name.c_str(), c.mode), 0);
    EXPECT_EQ(ErrorState.errorCode, c.code);
    // Channel 8 is past the last valid index 7, so the array may not be indexed with it.
    if (c.channel == 1) {
      EXPECT_FALSE(FileChannels.channels[1].InUse());
    }
  }
  // An invalid channel counts as being at its end, so a loop that reads until the end stops at
  // once.
  EXPECT_EQ(ChannelAtEnd(8), 1);
  EXPECT_EQ(ErrorState.errorCode, 7);
}

// Mode 0 creates or empties a file, -1 appends and creates the file if it is missing, and 1, used
// elsewhere, reads.
TEST_F(ChannelTest, CreateEmptiesAndAppendExtends) {
  folder.Write("out.txt", "old text that must go");
  ASSERT_EQ(OpenChannel(1, folder.At("out.txt").c_str(), 0), 1);
  WriteChannelLine(1, "first");
  WriteChannelLine(1, "");
  CloseChannel(1);
  EXPECT_EQ(folder.Read("out.txt"), "first\r\n\r\n");

  ASSERT_EQ(OpenChannel(1, folder.At("out.txt").c_str(), -1), 1);
  // The position starts at 0 in append mode although the file already holds 9 bytes, so it does
  // not tell where the next write lands.
  EXPECT_EQ(GetChannelPosition(1), 0);
  WriteChannelLine(1, "second");
  // WriteChannel adds no line end, unlike WriteChannelLine.
  WriteChannel(1, "raw");
  CloseChannel(1);
  EXPECT_EQ(folder.Read("out.txt"), "first\r\n\r\nsecond\r\nraw");

  ASSERT_EQ(OpenChannel(1, folder.At("new.txt").c_str(), -1), 1);
  WriteChannelLine(1, std::string(300, 'w').c_str());
  CloseChannel(1);
  EXPECT_EQ(folder.Read("new.txt"), std::string(300, 'w') + "\r\n");
}

TEST_F(ChannelTest, NamesMadeOnCaseBlindSystemsAreFound) {
  folder.MakeDir("Maps");
  folder.Write("Maps/100_100.map", "7\r\n");
  ASSERT_EQ(OpenChannel(1, folder.At("MAPS/100_100.MAP").c_str(), 1), 1);
  double value = 0;
  ReadChannelNumber(1, value);
  EXPECT_EQ(value, 7.0);

  // Creating under another spelling must reuse the existing file and folder; a second file beside
  // it would leave the 7 in the old one.
  ASSERT_EQ(OpenChannel(1, folder.At("maps/100_100.MAP").c_str(), 0), 1);
  WriteChannelLine(1, "8");
  // Channel 1 still holds the previous file. Opening it again has to finish that file, because the
  // 8 is read back from disk below.
  ASSERT_EQ(OpenChannel(1, folder.At("maps/New.map").c_str(), 0), 1);
  CloseChannel(1);
  EXPECT_EQ(folder.Read("Maps/100_100.map"), "8\r\n");
  EXPECT_TRUE(folder.Exists("Maps/New.map"));
  EXPECT_FALSE(folder.Exists("maps"));
}

// Written once to disk, then read back from the file and from an image of the same bytes, so both
// sources must agree on width, sign and byte order.
TEST_F(ChannelTest, TypedValuesRoundTripLittleEndian) {
  ASSERT_EQ(OpenChannel(1, folder.At("typed.bin").c_str(), 0), 1);
  WriteChannelInt8(1, -2);
  WriteChannelInt16(1, -30000);
  WriteChannelInt32(1, -2000000000);
  WriteChannelUInt8(1, 0x1FE);  // only the low byte goes out
  WriteChannelUInt16(1, 0xBEEF);
  WriteChannelUInt32(1, 0xDEADBEEFu);
  WriteChannelFloat64(1, -1234.5678);
  // 0.1 is narrowed to 32 bits on the way out, so the value read back equals 0.1f widened to
  // double and not the double 0.1.
  WriteChannelFloat32(1, 0.1);
  WriteChannel(1, RtString("text"));
  CloseChannel(1);

  std::string bytes = folder.Read("typed.bin");
  ASSERT_EQ(bytes.size(), 1u + 2 + 4 + 1 + 2 + 4 + 8 + 4 + 4);
  EXPECT_EQ(bytes.substr(0, 3), std::string("\xFE\xD0\x8A", 3));  // -2, then -30000 = 0x8AD0
  // Offset 8 follows the widths 1 + 2 + 4 + 1. 0xBEEF is stored as EF BE and 0xDEADBEEF as EF BE
  // AD DE, lowest byte first.
  EXPECT_EQ(bytes.substr(8, 6), std::string("\xEF\xBE\xEF\xBE\xAD\xDE", 6));

  MemoryFile image(bytes);
  for (RtString name : {RtString(folder.At("typed.bin").c_str()), RtString(image.Name())}) {
    SCOPED_TRACE(name.c_str());
    ASSERT_EQ(OpenChannel(2, name, 1), 1);
    int i8, i16, i32, u8, u16;
    uint32_t u32;
    double f64, f32;
    RtString text;
    ReadChannelInt8(2, i8);
    ReadChannelInt16(2, i16);
    ReadChannelInt32(2, i32);
    ReadChannelUInt8(2, u8);
    ReadChannelUInt16(2, u16);
    ReadChannelUInt32(2, u32);
    ReadChannelFloat64(2, f64);
    ReadChannelFloat32(2, f32);
    ReadChannelChars(2, 4, text);
    EXPECT_EQ(i8, -2);
    EXPECT_EQ(i16, -30000);
    EXPECT_EQ(i32, -2000000000);
    EXPECT_EQ(u8, 0xFE);
    EXPECT_EQ(u16, 0xBEEF);
    EXPECT_EQ(u32, 0xDEADBEEFu);
    EXPECT_EQ(f64, -1234.5678);
    EXPECT_EQ(f32, static_cast<double>(0.1f));
    EXPECT_STREQ(text.c_str(), "text");
    EXPECT_EQ(ChannelAtEnd(2), 1);
    EXPECT_EQ(GetChannelPosition(2), static_cast<int>(bytes.size()));
  }
}

TEST_F(ChannelTest, ShortImageReadsYieldTheBytesLeft) {
  MemoryFile image(std::string("\x01\x02\x03\x04\x05\x06", 6));
  ASSERT_EQ(OpenChannel(1, image.Name(), 1), 1);
  // Two bytes before the end of six is position 4, so 05 and 06 are left for a read of four. The
  // missing high bytes count as zero, which gives 0x0605, and the position moves by the two bytes
  // delivered. The -1 in value would show if they were left unset.
  SeekChannel(1, -2, -1);
  int value = -1;
  ReadChannelInt32(1, value);
  EXPECT_EQ(value, 0x0605);
  EXPECT_EQ(GetChannelPosition(1), 6);
  ReadChannelInt32(1, value);  // at the very end: nothing delivered, no failure
  EXPECT_EQ(value, 0);

  SeekChannel(1, 4, 0);
  RtString text;
  ReadChannelChars(1, 5, text);
  // The length stays at the 5 characters asked for; the three beyond the image are zero bytes.
  EXPECT_EQ(text.length, 5u);
  EXPECT_EQ(std::string(text.c_str(), 5), std::string("\x05\x06\0\0\0", 5));
}

// The count is cut to the image's whole size, 6, not to the 2 bytes left, so the text is 05 06 and
// four zeros. A count within the size, like the 5 in the test above, is kept. The cut keeps a huge
// count from asking for a buffer of that length.
TEST_F(ChannelTest, HugeCharCountFromAnImageTakesNoMoreThanTheImageHolds) {
  MemoryFile image(std::string("\x01\x02\x03\x04\x05\x06", 6));
  ASSERT_EQ(OpenChannel(1, image.Name(), 1), 1);
  SeekChannel(1, 4, 0);
  RtString text;
  ReadChannelChars(1, 0x7FFFFFFF, text);
  EXPECT_EQ(text.length, 6u);
  EXPECT_EQ(std::string(text.c_str(), 6), std::string("\x05\x06\0\0\0\0", 6));
  EXPECT_EQ(GetChannelPosition(1), 6);
  CloseChannel(1);
}

TEST_F(ChannelTest, ImageChannelOutlivesTheBlockItWasOpenedFrom) {
  auto image = std::make_unique<MemoryFile>(std::string("kept\r\nlines"));
  ASSERT_EQ(OpenChannel(1, image->Name(), 1), 1);
  // Overwrites all 11 bytes before the block is released. The lines can then come out right only
  // if the channel holds its own copy, made when it was opened.
  std::memset(image->data(), 'X', 11);
  image.reset();
  EXPECT_EQ(ReadAllLines(1), (std::vector<std::string>{"kept", "lines"}));
}

// The lines start at 0, 6 and 11 and the file is 16 bytes long. Origin 0 counts from the start, 1
// from the current position (6 + 5 = 11) and -1 from the end (16 - 5 = 11). Reading a line after
// each seek shows that the real file pointer moved along with the reported position.
TEST_F(ChannelTest, SeekMovesPositionAndFilePointerAlike) {
  folder.Write("seek.txt", "zero\r\none\r\ntwo\r\n");
  ASSERT_EQ(OpenChannel(1, folder.At("seek.txt").c_str(), 1), 1);
  RtString line;
  ReadChannelLine(1, line);
  ReadChannelLine(1, line);
  EXPECT_EQ(GetChannelPosition(1), 11);
  SeekChannel(1, 0, 0);
  ReadChannelLine(1, line);
  EXPECT_STREQ(line.c_str(), "zero");
  SeekChannel(1, 5, 1);
  ReadChannelLine(1, line);
  EXPECT_STREQ(line.c_str(), "two");
  SeekChannel(1, -5, -1);
  EXPECT_EQ(GetChannelPosition(1), 11);
  ReadChannelLine(1, line);
  EXPECT_STREQ(line.c_str(), "two");
  SeekChannel(5, 10, 0);  // a free channel is left alone
  EXPECT_EQ(GetChannelPosition(5), 0);
}

TEST_F(ChannelTest, FreeChannelIgnoresImagesAndCloseAllCallsTheGameHook) {
  folder.Write("a.txt", "a");
  MemoryFile image("m");
  ASSERT_EQ(OpenChannel(0, folder.At("a.txt").c_str(), 1), 1);
  ASSERT_EQ(OpenChannel(1, folder.At("a.txt").c_str(), 1), 1);
  ASSERT_EQ(OpenChannel(2, image.Name(), 1), 1);
  // Channel 2 is open on an image and still counts as free here, so a caller that takes this
  // number can replace an open image.
  EXPECT_EQ(FindFreeChannel(), 2);

  // Static, because the hook lambda captures nothing and could not reach an ordinary local.
  static int hookCalls;
  hookCalls = 0;
  GameShutdownHook = [] {
    ++hookCalls;
    for (const FileChannel& ch : FileChannels.channels) EXPECT_FALSE(ch.InUse());
  };
  // An error code set before closing must survive it, so that the reason for a shutdown is not
  // lost.
  SetErrorCode(20);
  CloseAllFileChannels();
  // Removed before TearDown closes the channels again, or the hook would run a second time.
  GameShutdownHook = nullptr;
  EXPECT_EQ(hookCalls, 1);
  EXPECT_EQ(ErrorState.errorCode, 20);
  EXPECT_EQ(FindFreeChannel(), 0);
}

TEST_F(ChannelTest, FileSizeByName) {
  folder.Write("five.bin", "12345");
  MemoryFile image(std::string(300, 'm'));
  EXPECT_EQ(GetFileSizeByName(folder.At("five.bin").c_str()), 5);
  EXPECT_EQ(ErrorState.errorCode, 0);
  EXPECT_EQ(GetFileSizeByName(image.Name()), 300);
  // A missing file, a folder and an empty name give the same answer: size 0 with error 3. The code
  // is cleared after each, so every name has to set it anew.
  for (const std::string& bad : {folder.At("none.bin"), folder.path(), std::string()}) {
    EXPECT_EQ(GetFileSizeByName(bad.c_str()), 0) << bad;
    EXPECT_EQ(ErrorState.errorCode, 3);
    ClearErrorCode();
  }
}

TEST_F(ChannelTest, MapSizedNumberFileReadsBackIdentically) {
  std::mt19937 random(4803);
  std::uniform_int_distribution<int> tile(0, 307);
  std::vector<double> values;
  // Every fourth value gets an added 0.5, so the file mixes whole and fractional numbers, as in 12
  // and 12.5.
  for (int i = 0; i < 4800; ++i) values.push_back(i % 4 == 3 ? tile(random) + 0.5 : tile(random));
  // These add zero, a number with ten significant digits and a small negative one. The final
  // comparison is exact, so FormatNumberText must write enough digits for each to come back as the
  // same double.
  values.insert(values.end(), {0, 1234567.891, -0.000123456789});

  ASSERT_EQ(OpenChannel(1, folder.At("100_100.map").c_str(), 0), 1);
  for (double v : values) {
    char text[32];
    FormatNumberText(v, text);
    WriteChannelLine(1, text);
  }
  CloseChannel(1);

  ASSERT_EQ(OpenChannel(1, folder.At("100_100.map").c_str(), 1), 1);
  std::vector<double> back;
  // The limit lets one value more than expected through, so a surplus line shows up as a
  // difference in size, while a channel that does not report its end cannot loop forever.
  while (!ChannelAtEnd(1) && back.size() <= values.size()) {
    double v = -1;
    ReadChannelNumber(1, &v);
    back.push_back(v);
  }
  EXPECT_EQ(back, values);
}

}  // namespace
