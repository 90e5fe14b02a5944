// Building and listing packed media archives: what the archive tool does to ship
// the game's media inside its program file, and what tests use for fixtures.
// Nothing in the runtime calls these at run time.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct MediaArchiveFile {
  std::string name;  // stored name: a file name without directory part, 1-255 bytes
  std::vector<uint8_t> data;
};

// Packs every file (method 1) into an archive: packed data, directory, "sbX"
// trailer. With fromEnd the offsets count back from the end of the whole file,
// so the archive works wherever it is appended; otherwise they count from the
// archive's first byte (a stand-alone file or memory block). False, with a
// message, for an unusable name or a name that repeats ignoring case.
bool BuildMediaArchive(const std::vector<MediaArchiveFile>& files, bool fromEnd,
                       std::vector<uint8_t>* archive, std::string* error);

// Reads every regular file below folder (sub-folders included), sorted by path;
// each is stored under its file name alone, as the resolver looks them up.
// Links are followed only to places inside the folder, each folder is entered
// once, and the file at outputPath (the archive being made) is left out. False
// with a message, before anything is read, for two files whose names clash
// (both paths named) or a file too large to pack.
bool CollectMediaFolder(const std::string& folder, std::vector<MediaArchiveFile>* files, std::string* error,
                        const std::string& outputPath = "");
// True when path does not exist yet or holds a stand-alone archive (one the
// tool wrote): anything else is not the tool's to overwrite unasked.
bool MayWriteArchiveOver(const std::string& path);

// Appends bytes to the end of an existing file (the program file).
bool AppendToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

struct MediaArchiveListing {
  std::string name;
  int32_t dataOffset = 0;
  int32_t packedSize = 0;
  int64_t unpackedSize = -1;  // the stored u32, -1 when the data lies outside the archive
  int64_t filePosition = -1;  // where the packed data starts, from the file's first byte; -1 outside
};

// Reads the directory of the archive at the end of path (a file or a "mem://"
// name). False with a message when there is no trailer or the directory is damaged.
bool ListMediaArchive(const std::string& path, std::vector<MediaArchiveListing>* entries,
                      std::string* error);
