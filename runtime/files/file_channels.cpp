// File channels over the platform's file handles (positioned reads and writes at the
// channel's own file pointer, with a read-ahead block) and over private copies
// of "mem://" blocks. Leans on the media resolver, the error state and EndProgram.
#include "runtime/files/file_channels.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <string>

#include "runtime/files/file_paths.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/error_state.h"
#include "runtime/values/hook_index.h"

FileChannelTable FileChannels;

namespace {

constexpr uint32_t kReadAheadSize = 4096;
constexpr uint32_t kLineChunk = 64;

bool ValidChannel(int channel) {
  return static_cast<unsigned>(channel) < static_cast<unsigned>(kFileChannelCount);
}

// The channel, or null after a bad number was made fatal error 7.
FileChannel* ChannelOrFatal(int channel) {
  if (!ValidChannel(channel)) {
    FatalError(kErrorOutOfMemory);
    return nullptr;
  }
  return &FileChannels.channels[channel];
}

void FailRead() { FatalError(kErrorNoSuchFile); }

// Empties a text, keeping its buffer.
void ClearText(RtString& s) {
  if (s.capacity != 0) s.data[0] = '\0';
  s.length = 0;
}

void ResetChannel(FileChannel& ch) {
  platform::CloseFile(ch.fd);
  ch.fd = platform::kNoFile;
  ch.memData = nullptr;
  ch.memCopy.reset();
  ch.size = 0;
  ch.position = 0;
  ch.filePointer = 0;
  ch.readAheadStart = 0;
  ch.readAheadLength = 0;
}

// --- disk file access at the channel's file pointer ---

// Reads up to n bytes; the count read (short only at the end of the file), or
// -1 on an error.
int64_t ReadFileBytes(FileChannel& ch, uint8_t* dst, uint32_t n) {
  uint32_t done = 0;
  while (done < n) {
    uint64_t at = ch.filePointer;
    if (at >= ch.readAheadStart && at - ch.readAheadStart < ch.readAheadLength) {
      uint32_t offset = static_cast<uint32_t>(at - ch.readAheadStart);
      uint32_t take = std::min(ch.readAheadLength - offset, n - done);
      std::memcpy(dst + done, ch.readAhead.get() + offset, take);
      done += take;
      ch.filePointer += take;
      continue;
    }
    if (!ch.readAhead) ch.readAhead.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
    bool direct = n - done >= kReadAheadSize || !ch.readAhead;
    uint8_t* target = direct ? dst + done : ch.readAhead.get();
    size_t want = direct ? n - done : kReadAheadSize;
    int64_t got = platform::ReadFileAt(ch.fd, target, want, at);
    if (got < 0) return -1;
    if (got == 0) break;
    if (direct) {
      done += static_cast<uint32_t>(got);
      ch.filePointer += static_cast<uint64_t>(got);
    } else {
      ch.readAheadStart = at;
      ch.readAheadLength = static_cast<uint32_t>(got);
    }
  }
  return done;
}

bool WriteFileBytes(FileChannel& ch, const void* bytes, size_t n) {
  ch.readAheadLength = 0;
  if (!platform::WriteFileAt(ch.fd, bytes, n, ch.filePointer)) return false;
  ch.filePointer += n;
  return true;
}

uint64_t CurrentFileSize(const FileChannel& ch) {
  return platform::InfoOfFile(ch.fd).size;
}

// --- fixed-width values ---

// Reads width bytes at the position into buffer, which the caller zeroed; a
// memory image may deliver fewer. False once a failure was made fatal.
bool ReadFixed(int channel, uint8_t* buffer, uint32_t width) {
  FileChannel* ch = ChannelOrFatal(channel);
  if (!ch) return false;
  if (ch->fd != platform::kNoFile) {
    ch->position += width;
    if (ReadFileBytes(*ch, buffer, width) != static_cast<int64_t>(width)) {
      FailRead();
      return false;
    }
    return true;
  }
  if (ch->memData) {
    if (ch->position > ch->size) {
      FailRead();
      return false;
    }
    uint32_t take = std::min(width, ch->size - ch->position);
    std::memcpy(buffer, ch->memData + ch->position, take);
    ch->position += take;
    return true;
  }
  FailRead();
  return false;
}

uint64_t LittleEndian(const uint8_t* bytes, int width) {
  uint64_t value = 0;
  for (int i = width - 1; i >= 0; --i) value = (value << 8) | bytes[i];
  return value;
}

uint64_t ReadUnsigned(int channel, int width) {
  uint8_t buffer[8] = {0};
  if (!ReadFixed(channel, buffer, static_cast<uint32_t>(width))) return 0;
  return LittleEndian(buffer, width);
}

// The channel's disk file for writing, or null after the failure was made fatal.
FileChannel* WritableChannel(int channel) {
  FileChannel* ch = ChannelOrFatal(channel);
  if (!ch) return nullptr;
  if (ch->fd == platform::kNoFile) {
    FatalError(kErrorNoSuchFile);
    return nullptr;
  }
  return ch;
}

void WriteBytes(int channel, const void* bytes, size_t n) {
  FileChannel* ch = WritableChannel(channel);
  if (!ch || n == 0) return;
  if (!WriteFileBytes(*ch, bytes, n)) FatalError(kErrorNoSuchFile);
}

void WriteUnsigned(int channel, uint64_t value, int width) {
  uint8_t buffer[8];
  for (int i = 0; i < width; ++i) buffer[i] = static_cast<uint8_t>(value >> (8 * i));
  WriteBytes(channel, buffer, static_cast<size_t>(width));
}

// --- lines ---

// Reads 64-byte chunks until one holds an LF or 1024 bytes are collected. The
// bytes behind the LF go back to the file, and a read that meets the end of
// the file closes the line as if an LF stood there.
bool ReadLineFromFile(FileChannel& ch, RtString& out) {
  char* text = out.GetBuffer(kChannelLineLimit);
  std::memset(text, 0, kChannelLineLimit + 1);
  out.length = 0;
  uint32_t collected = 0;
  for (uint32_t budget = kChannelLineLimit; budget > 0; budget -= kLineChunk) {
    uint32_t ask = std::min(budget, kLineChunk);
    int64_t got = ReadFileBytes(ch, reinterpret_cast<uint8_t*>(text) + collected, ask);
    // Only a read that finds no byte at all is a read past the end: a last
    // line without LF that fills its final chunk exactly still ends normally.
    if (got < 0 || (got == 0 && collected == 0)) return false;
    ch.position += static_cast<uint32_t>(got);
    uint32_t chunkEnd = collected + static_cast<uint32_t>(got);
    uint32_t searchEnd = chunkEnd;
    if (got < ask) text[searchEnd++] = '\n';
    char* lf = static_cast<char*>(std::memchr(text + collected, '\n', searchEnd - collected));
    if (lf != nullptr) {
      uint32_t lfIndex = static_cast<uint32_t>(lf - text);
      // bytes behind the LF; -1 when the LF is the one placed at the end of the data
      int64_t giveBack = static_cast<int64_t>(chunkEnd) - (lfIndex + 1);
      ch.position -= static_cast<uint32_t>(giveBack);
      ch.filePointer -= static_cast<uint64_t>(giveBack);
      std::memset(text + lfIndex, 0, searchEnd - lfIndex);
      // The CR may have come with the previous chunk.
      if (lfIndex > 0 && text[lfIndex - 1] == '\r') text[lfIndex - 1] = '\0';
      break;
    }
    collected = chunkEnd;
  }
  out.length = static_cast<uint32_t>(std::strlen(text));
  return true;
}

bool ReadLineFromImage(FileChannel& ch, RtString& out) {
  if (ch.position >= ch.size) return false;
  const uint8_t* start = ch.memData + ch.position;
  uint32_t left = ch.size - ch.position;
  uint32_t limit = std::min<uint32_t>(left, kChannelLineLimit);
  const void* lf = std::memchr(start, '\n', limit);
  uint32_t length = lf ? static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - start) : limit;
  ch.position += lf ? length + 1 : length;
  // The same ends as a disk file: at an LF, or at the end of the data before
  // the limit; a CR right before either is dropped.
  bool endedAtData = !lf && limit == left && limit < static_cast<uint32_t>(kChannelLineLimit);
  if ((lf || endedAtData) && length > 0 && start[length - 1] == '\r') --length;
  const uint8_t* nul = static_cast<const uint8_t*>(std::memchr(start, '\0', length));
  if (nul) length = static_cast<uint32_t>(nul - start);
  ClearText(out);
  out.Append(reinterpret_cast<const char*>(start), length);
  return true;
}

// One line into out; false (out empty) after the failure was made fatal.
bool ReadLine(int channel, RtString& out) {
  FileChannel* ch = ChannelOrFatal(channel);
  bool ok = false;
  if (ch && ch->fd != platform::kNoFile) {
    ok = ReadLineFromFile(*ch, out);
  } else if (ch && ch->memData) {
    ok = ReadLineFromImage(*ch, out);
  }
  if (!ok) {
    ClearText(out);
    if (ch) FailRead();
  }
  return ok;
}

// --- opening ---

int OpenForReading(FileChannel& ch, const RtString& name) {
  char resolved[kMediaNameCapacity];
  if (!ResolveMediaFile(MainMediaArchive, name.c_str(), resolved, true) || resolved[0] == '\0') {
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  if (IsMemoryName(resolved)) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (!LookupMemoryBlock(resolved, &data, &size)) {
      SetErrorCode(kErrorNoSuchFile);
      return 0;
    }
    ch.memCopy.reset(new (std::nothrow) uint8_t[size > 0 ? size : 1]);
    if (!ch.memCopy) {
      SetErrorCode(kErrorOutOfMemory);
      return 0;
    }
    if (size > 0) std::memcpy(ch.memCopy.get(), data, size);
    ch.memData = ch.memCopy.get();
    ch.size = size;
    ch.position = 0;
    return 1;
  }
  platform::FileInfo info;
  platform::FileHandle file = OpenRegularFile(resolved, platform::kOpenRead, &info);
  if (file == platform::kNoFile || info.size > UINT32_MAX) {
    platform::CloseFile(file);
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  ch.fd = file;
  ch.size = static_cast<uint32_t>(info.size);
  ch.position = 0;
  ch.filePointer = 0;
  return 1;
}

int OpenForWriting(FileChannel& ch, const RtString& name, bool append) {
  std::string path;
  if (IsMemoryName(name.c_str()) || !LocatePath(name.c_str(), &path)) {
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  platform::FileInfo info;
  platform::FileHandle file;
  if (append) {
    file = OpenRegularFile(path, platform::kOpenWrite | platform::kOpenCreate, &info);
  } else {
    platform::RemoveFile(path);
    file = OpenRegularFile(
        path, platform::kOpenRead | platform::kOpenWrite | platform::kOpenCreate | platform::kOpenTruncate, &info);
  }
  if (file == platform::kNoFile) {
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  ch.fd = file;
  ch.size = 0;
  ch.position = 0;
  ch.filePointer = append ? info.size : 0;
  return 1;
}

}  // namespace

// --- table ---

FileChannelTable::~FileChannelTable() {
  for (int i = kFileChannelCount - 1; i >= 0; --i) ResetChannel(channels[i]);
}

int FindFreeChannel() {
  for (int i = 0; i < kFileChannelCount; ++i)
    if (FileChannels.channels[i].fd == platform::kNoFile) return i;
  return -1;
}

int OpenChannel(int channel, const RtString& name, int mode) {
  ClearErrorCode();
  if (!ValidChannel(channel)) {
    SetErrorCode(kErrorOutOfMemory);
    return 0;
  }
  FileChannel& ch = FileChannels.channels[channel];
  ResetChannel(ch);
  if (mode > 0) return OpenForReading(ch, name);
  return OpenForWriting(ch, name, mode < 0);
}

void CloseChannel(int channel) {
  FileChannel* ch = ChannelOrFatal(channel);
  if (!ch) return;
  ClearErrorCode();
  ResetChannel(*ch);
}

void CloseAllFileChannels() {
  for (FileChannel& ch : FileChannels.channels) ResetChannel(ch);
  if (GameShutdownHook) GameShutdownHook();
}

// --- position ---

int ChannelAtEnd(int channel) {
  if (!ValidChannel(channel)) {
    SetErrorCode(kErrorOutOfMemory);
    return 1;
  }
  const FileChannel& ch = FileChannels.channels[channel];
  return ch.size <= ch.position ? 1 : 0;
}

int GetChannelPosition(int channel) {
  FileChannel* ch = ChannelOrFatal(channel);
  return ch ? static_cast<int>(ch->position) : 0;
}

void SeekChannel(int channel, int offset, int origin) {
  FileChannel* ch = ChannelOrFatal(channel);
  if (!ch || !ch->InUse()) return;
  uint32_t delta = static_cast<uint32_t>(offset);
  int64_t base;
  if (origin < 0) {
    ch->position = ch->size + delta;
    base = ch->fd != platform::kNoFile ? static_cast<int64_t>(CurrentFileSize(*ch)) : 0;
  } else if (origin > 0) {
    ch->position += delta;
    base = static_cast<int64_t>(ch->filePointer);
  } else {
    ch->position = delta;
    base = 0;
  }
  // A file pointer before the start stays where it was, as the OS refuses it.
  int64_t target = base + offset;
  if (ch->fd != platform::kNoFile && target >= 0) ch->filePointer = static_cast<uint64_t>(target);
}

// --- typed reads ---

void ReadChannelInt8(int channel, int& value) {
  value = static_cast<int8_t>(ReadUnsigned(channel, 1));
}
void ReadChannelInt16(int channel, int& value) {
  value = static_cast<int16_t>(ReadUnsigned(channel, 2));
}
void ReadChannelInt32(int channel, int& value) {
  value = static_cast<int32_t>(ReadUnsigned(channel, 4));
}
void ReadChannelUInt8(int channel, int& value) { value = static_cast<int>(ReadUnsigned(channel, 1)); }
void ReadChannelUInt16(int channel, int& value) { value = static_cast<int>(ReadUnsigned(channel, 2)); }
void ReadChannelUInt32(int channel, uint32_t& value) {
  value = static_cast<uint32_t>(ReadUnsigned(channel, 4));
}
void ReadChannelFloat64(int channel, double& value) {
  uint64_t bits = ReadUnsigned(channel, 8);
  std::memcpy(&value, &bits, sizeof value);
}
void ReadChannelFloat32(int channel, double& value) {
  uint32_t bits = static_cast<uint32_t>(ReadUnsigned(channel, 4));
  float f;
  std::memcpy(&f, &bits, sizeof f);
  value = f;
}

void ReadChannelChars(int channel, int count, RtString& out) {
  FileChannel* ch = ChannelOrFatal(channel);
  if (!ch) return;
  if (count <= 0) {
    ClearText(out);
    return;
  }
  uint32_t n = static_cast<uint32_t>(count);
  // An image never delivers more than it holds: a huge count must not take
  // room for gigabytes of NULs.
  if (ch->memData) n = std::min(n, ch->size);
  // A disk file must deliver all n bytes: check before taking room for them.
  if (ch->fd != platform::kNoFile && ch->filePointer + n > CurrentFileSize(*ch)) {
    ch->position += n;
    ClearText(out);
    FailRead();
    return;
  }
  char* text = out.GetBuffer(n + 32);
  std::memset(text, 0, static_cast<size_t>(n) + 32);
  out.length = 0;
  if (!ReadFixed(channel, reinterpret_cast<uint8_t*>(text), n)) return;
  out.length = n;
}

// --- typed writes ---

void WriteChannelInt8(int channel, int value) { WriteUnsigned(channel, static_cast<uint32_t>(value), 1); }
void WriteChannelInt16(int channel, int value) { WriteUnsigned(channel, static_cast<uint32_t>(value), 2); }
void WriteChannelInt32(int channel, int value) { WriteUnsigned(channel, static_cast<uint32_t>(value), 4); }
void WriteChannelUInt8(int channel, uint32_t value) { WriteUnsigned(channel, value, 1); }
void WriteChannelUInt16(int channel, uint32_t value) { WriteUnsigned(channel, value, 2); }
void WriteChannelUInt32(int channel, uint32_t value) { WriteUnsigned(channel, value, 4); }
void WriteChannelFloat64(int channel, double value) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  WriteUnsigned(channel, bits, 8);
}
void WriteChannelFloat32(int channel, double value) {
  float f = static_cast<float>(value);
  uint32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  WriteUnsigned(channel, bits, 4);
}

void WriteChannel(int channel, const RtString& text) { WriteBytes(channel, text.data, text.length); }

// --- lines ---

void ReadChannelLine(int channel, RtString& out) { ReadLine(channel, out); }

// The number readers reuse one line buffer: a map load reads thousands of lines.
RtString& NumberLineBuffer() {
  static RtString line;
  return line;
}

void ReadChannelNumber(int channel, double& out) {
  RtString& line = NumberLineBuffer();
  out = ReadLine(channel, line) ? TextToDouble(line.c_str()) : 0.0;
}

void ReadChannelNumber(int channel, double* out) {
  double value = 0.0;
  ReadChannelNumber(channel, value);
  if (out) *out = value;
}

void ReadChannelInt(int channel, int& out) {
  RtString& line = NumberLineBuffer();
  out = ReadLine(channel, line) ? TextToInt(line.c_str()) : 0;
}

void WriteChannelLine(int channel, const RtString& text) {
  FileChannel* ch = WritableChannel(channel);
  if (!ch) return;
  // One write for the text and its line end while they fit a small buffer.
  char buffer[256];
  bool ok;
  if (text.length + 2 <= sizeof buffer) {
    std::memcpy(buffer, text.data, text.length);
    buffer[text.length] = '\r';
    buffer[text.length + 1] = '\n';
    ok = WriteFileBytes(*ch, buffer, text.length + 2);
  } else {
    ok = WriteFileBytes(*ch, text.data, text.length) && WriteFileBytes(*ch, "\r\n", 2);
  }
  if (!ok) FatalError(kErrorNoSuchFile);
}

int GetFileSizeByName(const RtString& name) {
  ClearErrorCode();
  uint64_t size = 0;
  bool found = false;
  if (IsMemoryName(name.c_str())) {
    const uint8_t* data = nullptr;
    uint32_t blockSize = 0;
    found = LookupMemoryBlock(name, &data, &blockSize);
    size = blockSize;
  } else {
    std::string path;
    platform::FileInfo info;
    if (LocatePath(name.c_str(), &path)) info = platform::InfoOfPath(path);
    found = info.kind == platform::FileKind::kRegular;
    if (found) size = info.size;
  }
  if (!found) {
    SetErrorCode(kErrorNoSuchFile);
    return 0;
  }
  return static_cast<int>(std::min<uint64_t>(size, INT32_MAX));
}
