// Fuzz target: the media resolver reading a hostile archive held in a memory
// block (trailer, directory, entry offsets, LZO data), and the archive listing.
// fuzz-link: valdremo_files
#include <string>

#include "runtime/files/media_archive.h"
#include "runtime/files/media_archive_writer.h"
#include "runtime/files/memory_names.h"
#include "tests/support/live_memory_block.h"
#include "tests/fuzz/fuzz_target.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > UINT32_MAX) return 0;
  LiveMemoryBlock file(data, size);
  MediaArchive archive;
  archive.path = file.Name();
  char out[kMediaNameCapacity];
  // Directories no one has on disk, so the archive always answers.
  for (const char* name : {"/nonexistent-valdremo/a", "/nonexistent-valdremo/HERO.png"}) {
    if (ResolveMediaFile(&archive, name, out, true)) {
      const uint8_t* bytes = nullptr;
      uint32_t length = 0;
      if (!LookupMemoryBlock(out, &bytes, &length)) __builtin_trap();
      volatile uint8_t sum = 0;
      for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
    }
  }
  ResolveMediaFile(&archive, "", out, true);  // releases the last block
  std::vector<MediaArchiveListing> listing;
  std::string error;
  ListMediaArchive(archive.path, &listing, &error);
  return 0;
}

std::vector<std::vector<uint8_t>> FuzzSeeds() {
  std::vector<MediaArchiveFile> files = {
      {"a", {'t', 'e', 'x', 't', ' ', 't', 'e', 'x', 't', ' ', 't', 'e', 'x', 't'}},
      {"hero.png", std::vector<uint8_t>(300, 7)},
      {"empty", {}}};
  std::vector<std::vector<uint8_t>> seeds;
  for (bool fromEnd : {false, true}) {
    std::vector<uint8_t> archive;
    std::string error;
    BuildMediaArchive(files, fromEnd, &archive, &error);
    if (fromEnd) archive.insert(archive.begin(), 50, 0x90);  // a "program" before it
    seeds.push_back(archive);
  }
  return seeds;
}
