// valdremo-pack: builds a packed media archive from a folder and appends it to a
// program file (how the game ships its media inside the executable), writes a
// stand-alone archive (over an existing file only when that is an archive too,
// or with --force), or lists the archive at the end of a file.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "runtime/files/media_archive_format.h"
#include "runtime/files/media_archive_writer.h"

namespace {

int Usage() {
  std::fprintf(stderr,
               "usage: valdremo-pack append <program-file> <media-folder>\n"
               "       valdremo-pack build [--force] <archive-file> <media-folder>\n"
               "       valdremo-pack list <file>\n");
  return 2;
}

int Fail(const std::string& message) {
  std::fprintf(stderr, "valdremo-pack: %s\n", message.c_str());
  return 1;
}

bool HasArchive(const std::string& path) {
  ArchiveSource source;
  ArchiveLayout layout;
  return source.OpenFile(path) && ReadArchiveTrailer(source, &layout) == ArchiveTrailer::kValid;
}

int Pack(const std::string& target, const std::string& folder, bool append, bool force) {
  std::string error;
  if (!append && !force && !MayWriteArchiveOver(target)) {
    return Fail(target + " exists and is no archive of this tool; --force writes over it");
  }
  std::vector<MediaArchiveFile> files;
  // the target may lie inside the folder: it is not packed into itself
  if (!CollectMediaFolder(folder, &files, &error, target)) return Fail(error);
  // Only the last trailer of a file counts, so a second archive would hide the
  // first one while its bytes stayed in the file.
  if (append && HasArchive(target)) return Fail(target + " already carries a media archive");
  std::vector<uint8_t> archive;
  if (!BuildMediaArchive(files, append, &archive, &error)) return Fail(error);
  bool written = append ? AppendToFile(target, archive, &error) : WriteWholeFile(target, archive, &error);
  if (!written) return Fail(error);
  std::printf("%zu files, %zu bytes of archive %s %s\n", files.size(), archive.size(),
              append ? "appended to" : "written to", target.c_str());
  return 0;
}

int List(const std::string& path) {
  std::string error;
  std::vector<MediaArchiveListing> entries;
  if (!ListMediaArchive(path, &entries, &error)) return Fail(error);
  // offsets from the file's first byte, also for an archive appended to a program
  std::printf("%12s %10s %10s  %s\n", "offset", "packed", "size", "name");
  for (const MediaArchiveListing& entry : entries) {
    std::printf("%12lld %10d %10lld  %s\n", static_cast<long long>(entry.filePosition), entry.packedSize,
                static_cast<long long>(entry.unpackedSize), entry.name.c_str());
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "append") == 0) return Pack(argv[2], argv[3], true, false);
  if (argc == 4 && std::strcmp(argv[1], "build") == 0) return Pack(argv[2], argv[3], false, false);
  if (argc == 5 && std::strcmp(argv[1], "build") == 0 && std::strcmp(argv[2], "--force") == 0) {
    return Pack(argv[3], argv[4], false, true);
  }
  if (argc == 3 && std::strcmp(argv[1], "list") == 0) return List(argv[2]);
  return Usage();
}
