// The media resolver over the disk and the packed media archive: each call drops
// the archive's previous result, looks on disk, then walks the archive directory
// and unpacks the entry into a registered "mem://" block or a temporary file.
#include "runtime/files/media_archive.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "runtime/files/commands.h"
#include "runtime/files/file_paths.h"
#include "runtime/files/media_archive_format.h"
#include "runtime/files/memory_names.h"
#include "runtime/files/packer.h"
#include "runtime/platform/files.h"
#include "runtime/platform/paths.h"
#include "runtime/values/error_state.h"
#include "runtime/values/rt_string.h"

MediaArchive* MainMediaArchive = nullptr;
MediaArchive* VideoMediaArchive = nullptr;

namespace {

// --- results ---

void ReleaseLastResult(MediaArchive& archive) {
  if (archive.lastBlock != nullptr) {
    UnregisterMemoryBlock(archive.lastBlock);
    std::free(archive.lastBlock);
    archive.lastBlock = nullptr;
  }
  if (!archive.lastTempFile.empty()) {
    platform::RemoveFile(archive.lastTempFile);
    archive.lastTempFile.clear();
  }
}

// Copies text into the caller's buffer; false when it does not fit.
bool WriteOutName(char* outName, const std::string& text) {
  if (text.size() >= static_cast<size_t>(kMediaNameCapacity)) {
    outName[0] = '\0';
    return false;
  }
  std::memcpy(outName, text.c_str(), text.size() + 1);
  return true;
}

// "sbx" + two letters from the entry's offset and size + the stored name, in the
// temporary directory. The file is made exclusively and private: a name planted
// in a shared temporary directory (a link, say) makes creation fail instead of
// being written through.
bool WriteTempFile(const MediaArchiveEntry& entry, const uint8_t* data, int32_t length,
                   std::string* tempName) {
  std::string name = platform::TempDir() + "sbx";
  name += static_cast<char>('A' + (entry.dataOffset & 0xFF) % 26);
  name += static_cast<char>('A' + (entry.packedSize & 0xFF) % 26);
  name += entry.name;
  if (name.size() >= static_cast<size_t>(kMediaNameCapacity)) return false;
  platform::RemoveFile(name);
  platform::FileHandle file =
      platform::OpenFile(name, platform::kOpenWrite | platform::kOpenCreate | platform::kOpenExclusive |
                                   platform::kOpenNoFollow | platform::kOpenPrivate);
  if (file == platform::kNoFile) return false;
  bool written = platform::WriteFile(file, data, static_cast<size_t>(length));
  if (!platform::CloseFile(file)) written = false;
  if (!written) {
    platform::RemoveFile(name);
    return false;
  }
  *tempName = name;
  return true;
}

// --- archive lookup ---

enum class Lookup { kFound, kNotFound, kUnusable };

// Finds the first entry named like the request's file-name part and unpacks it.
Lookup UnpackFromArchive(MediaArchive& archive, const std::string& request, Packer& packer,
                         MediaArchiveEntry* entry) {
  ArchiveSource source;
  if (!source.Open(archive.path)) return Lookup::kUnusable;
  ArchiveLayout layout;
  switch (ReadArchiveTrailer(source, &layout)) {
    case ArchiveTrailer::kWrongMagic: return Lookup::kUnusable;
    case ArchiveTrailer::kUnreadable: return Lookup::kNotFound;
    case ArchiveTrailer::kValid: break;
  }
  size_t slash = request.find_last_of('/');
  const char* fileName = request.c_str() + (slash == std::string::npos ? 0 : slash + 1);
  for (;;) {
    if (ReadArchiveEntry(source, layout, entry) != DirectoryStep::kEntry) return Lookup::kNotFound;
    if (EqualIgnoringCase(entry->name, fileName)) break;
  }
  if (!entry->dataInRange) return Lookup::kNotFound;
  // packedSize lies inside the archive, so this buffer is no larger than the file.
  std::vector<uint8_t> packed(static_cast<size_t>(entry->packedSize));
  if (!source.Seek(entry->dataPosition) || !source.Read(packed.data(), packed.size())) {
    return Lookup::kNotFound;
  }
  source.Close();
  packer.method = 1;
  packer.Unpack(packed.data(), entry->packedSize);
  if (packer.outOfMemory) {
    // the runtime's error path: the loader that asked fails with "out of memory"
    AppendErrorLog(("can't unpack " + entry->name + " from the media archive: out of memory\n").c_str());
    SetErrorCode(kErrorOutOfMemory);
  }
  return packer.unpackFailed ? Lookup::kNotFound : Lookup::kFound;
}

}  // namespace

// --- objects ---

void CreateMediaArchives() {
  if (MainMediaArchive == nullptr) MainMediaArchive = new MediaArchive;
  if (VideoMediaArchive == nullptr) VideoMediaArchive = new MediaArchive;
}

void ReleaseMediaArchives() {
  for (MediaArchive** archive : {&VideoMediaArchive, &MainMediaArchive}) {
    if (*archive == nullptr) continue;
    ReleaseLastResult(**archive);
    delete *archive;
    *archive = nullptr;
  }
}

void SetMediaArchivePaths(const RtString& mainPath, const RtString& videoPath) {
  struct {
    MediaArchive* archive;
    const RtString& path;
  } targets[] = {{MainMediaArchive, mainPath}, {VideoMediaArchive, videoPath}};
  for (auto& target : targets) {
    if (target.archive == nullptr) continue;
    target.archive->enabled = 1;
    ReleaseLastResult(*target.archive);
    target.archive->path.assign(target.path.c_str());
  }
}

// --- resolver ---

bool ResolveMediaFile(MediaArchive* archive, const char* name, char* outName,
                      bool keepInMemory) {
  if (outName == nullptr) return false;
  // A name this resolver handed out is already open-able; resolving it again
  // must not free the block it names.
  if (IsMemoryName(name)) {
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    if (LookupMemoryBlock(name, &data, &size)) return WriteOutName(outName, name);
    outName[0] = '\0';
    return false;
  }
  // The request is copied first: outName may be the buffer name points into.
  std::string request = platform::NormalizeSeparators(name != nullptr ? name : "");
  if (archive != nullptr) ReleaseLastResult(*archive);
  if (request.empty() || !WriteOutName(outName, request)) {
    outName[0] = '\0';
    return false;
  }
  std::string onDisk;
  if (FindExistingFile(request, &onDisk)) return WriteOutName(outName, onDisk);
  if (archive == nullptr || archive->enabled == 0) return false;
  if (archive->path.empty()) {
    archive->enabled = 0;
    return false;
  }

  Packer packer;
  MediaArchiveEntry entry;
  switch (UnpackFromArchive(*archive, request, packer, &entry)) {
    case Lookup::kUnusable:
      archive->enabled = 0;
      return false;
    case Lookup::kNotFound:
      outName[0] = '\0';
      return false;
    case Lookup::kFound: break;
  }

  if (keepInMemory) {
    archive->lastBlock = packer.out;
    uint32_t size = static_cast<uint32_t>(packer.outLength);
    packer.out = nullptr;
    packer.outLength = 0;
    RegisterMemoryBlock(archive->lastBlock, size);
    return WriteOutName(outName, MakeMemoryName(archive->lastBlock, size));
  }
  std::string tempName;
  if (!WriteTempFile(entry, packer.out, packer.outLength, &tempName)) return false;
  archive->lastTempFile = tempName;
  return WriteOutName(outName, tempName);
}

bool ResolveMediaFile(MediaArchive* archive, const RtString& name, RtString& outName,
                      bool keepInMemory) {
  char buffer[kMediaNameCapacity];
  if (ResolveMediaFile(archive, name.c_str(), buffer, keepInMemory)) {
    outName = buffer;
    return true;
  }
  if (&outName != &name) outName = name;
  return false;
}
