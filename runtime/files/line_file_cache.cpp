// The cached line file over the media resolver (reading) and a safe file
// replacement (write-back).
#include "runtime/files/line_file_cache.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "runtime/files/file_paths.h"
#include "runtime/files/media_archive.h"
#include "runtime/files/memory_names.h"
#include "runtime/values/error_state.h"
#include "runtime/values/number_convert.h"

namespace {

// Stays null until GetLineFileCache runs, so the exit handler can tell that no cache was ever
// used.
LineFileCache* builtCache = nullptr;

// The cast turns a negative line into a huge unsigned value, so one comparison refuses both -1 and
// 256.
bool LineInRange(int line) { return static_cast<unsigned>(line) < static_cast<unsigned>(kLineFileLines); }

}  // namespace

// --- the cache ---

void LineFileCache::WriteBack() {
  // Leaves dirty and the lines as they are; Select calls Reset right after, which is what stops a
  // second write.
  if (fileName.empty() || !dirty || IsMemoryName(fileName.c_str()) || keepFileOnDisk) return;
  std::string path;
  if (!LocatePath(fileName, &path)) return;
  std::string text;
  for (int i = 0; i <= lastLine; ++i) {
    text += line[i];
    text += "\r\n";
  }
  text.append(unloadedTail.get() ? unloadedTail.get() : "", unloadedTailLength);
  // Write-back failures are not reported; the old file then stays as it was.
  ReplaceFileContents(path, text.data(), text.size());
}

// Discards unsaved lines, so WriteBack has to run first.
void LineFileCache::Reset() {
  for (std::string& text : line) text.clear();
  dirty = 0;
  fileName.clear();
  lastLine = 0;
  unloadedTail.reset();
  unloadedTailLength = 0;
  keepFileOnDisk = false;
}

double LineFileCache::Select(const char* name) {
  ClearErrorCode();
  // The comparison is exact and uses the caller's spelling, not the resolved name. A name whose
  // load failed is still bound, so selecting it again returns 0.0 without another read.
  if (name != nullptr && fileName == name) return 0.0;
  WriteBack();
  Reset();
  if (name == nullptr) return 0.0;
  fileName = name;

  char resolved[kMediaNameCapacity];
  const uint8_t* data = nullptr;
  uint32_t size = 0;
  FileBytes bytes;
  bool loaded = ResolveMediaFile(MainMediaArchive, name, resolved, true);
  if (loaded && IsMemoryName(resolved)) {
    // data now points into a block the archive owns and frees on its next resolve, so the lines
    // are copied out below before anything else is resolved.
    loaded = LookupMemoryBlock(resolved, &data, &size);
  } else if (loaded) {
    loaded = LoadWholeFile(resolved, &bytes);
    data = bytes.data.get();
    size = bytes.size;
  }
  if (!loaded) {
    // Separates a file that is there but unreadable, which must not be replaced, from a missing
    // one, which a put may create.
    keepFileOnDisk = LocatedNameExists(name);
    SetErrorCode(kErrorNoSuchFile);
    return 3.0;
  }

  // Lines end at LF; a CR before it, or before the end of the data, is dropped.
  uint32_t position = 0;
  int count = 0;
  while (position < size && count < kLineFileLines) {
    const uint8_t* start = data + position;
    uint32_t left = size - position;
    const void* lf = std::memchr(start, '\n', left);
    uint32_t length = lf ? static_cast<uint32_t>(static_cast<const uint8_t*>(lf) - start) : left;
    // For "a\r\nb", the LF at index 2 moves position to 3 and the CR is cut, leaving "a"; "b" then
    // ends the data, so lastLine becomes 1.
    position += lf ? length + 1 : length;
    if (length > 0 && start[length - 1] == '\r') --length;
    line[count++].assign(reinterpret_cast<const char*>(start), length);
  }
  lastLine = count > 0 ? count - 1 : 0;
  // Bytes remain only when all 256 lines were filled.
  if (position < size) {
    unloadedTailLength = size - position;
    unloadedTail.reset(new (std::nothrow) char[unloadedTailLength]);
    if (unloadedTail) {
      std::memcpy(unloadedTail.get(), data + position, unloadedTailLength);
    } else {
      // Without the tail a write-back would cut the file, so the loaded lines stay usable but are
      // never written.
      unloadedTailLength = 0;
      keepFileOnDisk = true;
    }
  }
  return 0.0;
}

LineFileCache& GetLineFileCache() {
  static LineFileCache cache;
  if (builtCache == nullptr) {
    builtCache = &cache;
    // Registered after the static cache is constructed, so the handler runs before its destructor.
    std::atexit(LineFileCacheAtExit);
  }
  return cache;
}

void LineFileCacheAtExit() {
  if (builtCache != nullptr) builtCache->Select(nullptr);
}

// --- commands ---

double PutFileLine(const RtString& fileName, int line, const RtString& text) {
  size_t length = std::strlen(text.c_str());
  // Checked before Select, so a refused put neither switches files nor triggers a write-back.
  if (!LineInRange(line) || length > kLineFileLineCapacity) {
    SetErrorCode(kErrorOutOfMemory);
    return 7.0;
  }
  ClearErrorCode();
  LineFileCache& cache = GetLineFileCache();
  // The result is ignored because a missing file stays bound and receives the line.
  cache.Select(fileName.c_str());
  cache.line[line].assign(text.c_str(), length);
  if (cache.lastLine < line) cache.lastLine = line;
  cache.dirty = 1;
  return 0.0;
}

double PutFileLine(const RtString& fileName, double line, const RtString& text) {
  return PutFileLine(fileName, TruncToInt(line), text);
}

double GetFileLine(const RtString& fileName, int line, RtString& out) {
  ClearErrorCode();
  if (!LineInRange(line)) {
    out = "NO_DATA";
    SetErrorCode(kErrorOutOfMemory);
    return 7.0;
  }
  LineFileCache& cache = GetLineFileCache();
  double result = cache.Select(fileName.c_str());
  if (result != 0.0) {
    out = "NO_FILE";
    return result;
  }
  const char* text = cache.line[line].c_str();
  size_t length = std::strlen(text);
  while (length > 0 && static_cast<unsigned char>(text[length - 1]) < 0x20) --length;
  // Trimming affects only the returned copy; a line holding just a tab reads as "NO_DATA" but is
  // kept in the cache.
  if (length == 0) {
    out = "NO_DATA";
  } else {
    out = "";
    out.Append(text, static_cast<uint32_t>(length));
  }
  return 0.0;
}

double GetFileLine(const RtString& fileName, double line, RtString& out) {
  return GetFileLine(fileName, TruncToInt(line), out);
}

void GetFileLineNumber(const RtString& fileName, double line, double& out) {
  RtString text;
  GetFileLine(fileName, line, text);
  // On failure the marker text, such as "NO_FILE", is what gets converted.
  out = TextToDouble(text.c_str());
}

void GetFileLineInt(const RtString& fileName, double line, int& out) {
  RtString text;
  GetFileLine(fileName, line, text);
  out = TextToInt(text.c_str());
}

void PutFileLineNumber(const RtString& fileName, double line, double value) {
  char text[32];
  FormatNumberText(value, text);
  PutFileLine(fileName, line, RtString(text));
}
