// The dialect's eight numbered file channels: disk files read, created or
// appended, and read-only images of "mem://" blocks; line, number and typed
// little-endian reads and writes. Failures go to the runtime error state, most
// of them ending the program through EndProgram.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/values/rt_string.h"

constexpr int kFileChannelCount = 8;
// Longest line ReadChannelLine delivers; a longer line is read on as the next one.
constexpr int kChannelLineLimit = 1024;

// One channel. A disk file and a memory image exclude each other.
struct FileChannel {
  int fd = -1;                       // open disk file, -1 when none
  const uint8_t* memData = nullptr;  // first byte of the memory image, or null
  uint32_t size = 0;      // image size; file size at opening for reading; 0 when writing
  uint32_t position = 0;  // the read position the dialect sees

  // The channel's own copy of the image, so the block it was opened from may be
  // freed by the next resolution while the channel still reads.
  std::unique_ptr<uint8_t[]> memCopy;
  // Where the next read or write of the disk file happens (the file pointer).
  uint64_t filePointer = 0;
  // Read-ahead of the disk file: readAheadLength bytes from readAheadStart.
  std::unique_ptr<uint8_t[]> readAhead;
  uint64_t readAheadStart = 0;
  uint32_t readAheadLength = 0;

  bool InUse() const { return fd >= 0 || memData != nullptr; }
};

// The runtime's channels 0-7. Closes every channel, 7 down to 0, when the
// process ends.
struct FileChannelTable {
  FileChannel channels[kFileChannelCount];
  ~FileChannelTable();
};
extern FileChannelTable FileChannels;

// The game's hook, called last by CloseAllFileChannels; null calls nothing.
extern void (*GameShutdownHook)();

// --- opening and closing ---
// Lowest channel without a disk file (a channel holding only an image counts
// as free), -1 when all eight have one.
int FindFreeChannel();
// mode > 0 reads (through the media resolver, "mem://" names included), 0
// creates (an existing file is emptied), < 0 appends. 1 opened, 0 failed:
// channel above 7 sets error 7, any other failure error 3.
int OpenChannel(int channel, const RtString& name, int mode);
void CloseChannel(int channel);
// Closes all eight channels without touching the error state, then calls
// GameShutdownHook.
void CloseAllFileChannels();

// --- position ---
// 1 when the read position has reached the end of the data. A channel above 7
// reports 1 and sets error 7.
int ChannelAtEnd(int channel);
int GetChannelPosition(int channel);
// origin < 0 from the end, > 0 from the current position, 0 from the start.
void SeekChannel(int channel, int offset, int origin);

// --- typed reads: little-endian, no padding ---
// A short memory image yields the bytes it has (the rest 0); a short disk file
// is fatal error 3.
void ReadChannelInt8(int channel, int& value);    // sign-extended
void ReadChannelInt16(int channel, int& value);   // sign-extended
void ReadChannelInt32(int channel, int& value);
void ReadChannelUInt8(int channel, int& value);
void ReadChannelUInt16(int channel, int& value);
void ReadChannelUInt32(int channel, uint32_t& value);
void ReadChannelFloat64(int channel, double& value);
void ReadChannelFloat32(int channel, double& value);  // widened
// count raw bytes; count <= 0 gives "" and reads nothing. Bytes a short image
// does not deliver stay NUL inside the text.
void ReadChannelChars(int channel, int count, RtString& out);

// --- typed writes: disk files only ---
void WriteChannelInt8(int channel, int value);   // low byte
void WriteChannelInt16(int channel, int value);  // low 16 bits
void WriteChannelInt32(int channel, int value);
void WriteChannelUInt8(int channel, uint32_t value);
void WriteChannelUInt16(int channel, uint32_t value);
void WriteChannelUInt32(int channel, uint32_t value);
void WriteChannelFloat64(int channel, double value);
void WriteChannelFloat32(int channel, double value);
// The text's characters, no terminator.
void WriteChannel(int channel, const RtString& text);

// --- lines ---
// One line: LF ends it (a CR right before it is dropped), the last line needs
// no LF, at most kChannelLineLimit characters. A read at the end of the data or
// on a channel without a file is fatal error 3: callers test ChannelAtEnd first.
void ReadChannelLine(int channel, RtString& out);
void ReadChannelNumber(int channel, double& out);
void ReadChannelNumber(int channel, double* out);
void ReadChannelInt(int channel, int& out);
// The text, then "\r\n".
void WriteChannelLine(int channel, const RtString& text);

// Size of a disk file or of a live "mem://" block, not looked up in the media
// archive; error 3 and 0 when it cannot be had.
int GetFileSizeByName(const RtString& name);
