// The dialect's eight numbered file channels: disk files read, created or
// appended, and read-only images of "mem://" blocks; line, number and typed
// little-endian reads and writes. Failures go to the runtime error state, most
// of them ending the program through EndProgram.
#pragma once
#include <cstdint>
#include <memory>

#include "runtime/files/commands.h"
#include "runtime/platform/files.h"
#include "runtime/values/rt_string.h"

constexpr int kFileChannelCount = 8;
// Longest line ReadChannelLine delivers; a longer line is read on as the next one.
constexpr int kChannelLineLimit = 1024;

// One channel. A disk file and a memory image exclude each other.
struct FileChannel {
  platform::FileHandle fd = platform::kNoFile;  // open disk file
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

  bool InUse() const { return fd != platform::kNoFile || memData != nullptr; }
};

// The runtime's channels 0-7. Closes every channel, 7 down to 0, when the
// process ends.
struct FileChannelTable {
  FileChannel channels[kFileChannelCount];
  ~FileChannelTable();
};
extern FileChannelTable FileChannels;

// Closes all eight channels without touching the error state, then calls
// GameShutdownHook (a slot of the hook index).
void CloseAllFileChannels();
