// Building packed media archives from folders and listing their directories;
// the reading side goes through the same checked reader as the resolver.
#include "runtime/files/media_archive_writer.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <map>
#include <set>

#include "runtime/files/media_archive_format.h"
#include "runtime/files/packer.h"
#include "runtime/platform/files.h"

namespace {

// Turns a folder into archive bytes and archives back into listings. CollectMediaFolder walks the
// folder, settles which files belong and reads them; BuildMediaArchive packs that list into one
// byte vector; AppendToFile or WriteWholeFile then stores it. ListMediaArchive goes the other way
// through ArchiveSource, so the numbers written here, low byte first, must keep the form that
// reader loads.
void PutI32(std::vector<uint8_t>* bytes, int64_t value) {
  uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(value));
  for (int shift = 0; shift < 32; shift += 8) bytes->push_back(static_cast<uint8_t>(bits >> shift));
}

// Used for comparing only; the archive stores names in their own case. The cast to unsigned char
// is needed because tolower is undefined for negative values other than EOF.
std::string FoldCase(const std::string& name) {
  std::string folded = name;
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded;
}

bool ReadFileBytes(const std::string& path, std::vector<uint8_t>* bytes, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rbe");
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  bytes->clear();
  uint8_t chunk[65536];
  size_t n = 0;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes->insert(bytes->end(), chunk, chunk + n);
  // fread gives 0 both at the end of the file and on an error, so only ferror tells a complete
  // file from a cut one.
  bool ok = std::ferror(file) == 0;
  std::fclose(file);
  if (!ok) *error = "cannot read " + path;
  return ok;
}

bool WriteBytes(const std::string& path, const char* mode, const std::vector<uint8_t>& bytes,
                std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), mode);
  if (file == nullptr) {
    *error = "cannot open " + path;
    return false;
  }
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Buffered bytes may reach the disk only when the file is closed, so a full disk can show up
  // here after a successful fwrite.
  if (std::fclose(file) != 0) ok = false;
  if (!ok) *error = "cannot write " + path;
  return ok;
}

// A packed entry's size limit, checked before a file is read.
constexpr int64_t kMaxEntryBytes = INT32_MAX / 2;

// Names a file by device and inode, so the same file reached by two paths compares equal. Only
// operator< exists, as std::set needs; equality is written as neither being less than the other.
struct FileIdentity {
  uint64_t device;
  uint64_t inode;
  static FileIdentity Of(const platform::FileInfo& info) { return FileIdentity{info.device, info.node}; }
  bool operator<(const FileIdentity& other) const {
    return device != other.device ? device < other.device : inode < other.inode;
  }
};

// What a folder walk needs: where it may go, what it has seen, what to leave out.
struct FolderWalk {
  std::string realRoot;               // the packed folder, links resolved, with a trailing '/'
  std::set<FileIdentity> directories;  // entered once each, so link loops end
  bool skipOutput = false;
  FileIdentity output{};               // the tool's own output file
  std::vector<std::string> paths;
};

// A link is followed only when it leads to a place inside the packed folder.
bool InsideRoot(const FolderWalk& walk, const std::string& path) {
  std::string resolved;
  if (!platform::CanonicalPath(path, &resolved)) return false;
  // The added slash lets the root itself match and keeps neighbours out: with root "/a/media/",
  // "/a/media2/" does not match.
  resolved += "/";
  return resolved.compare(0, walk.realRoot.size(), walk.realRoot) == 0;
}

// Goes depth first and appends to walk->paths, building each path from the folder name as the
// caller gave it, not from realRoot.
bool CollectFolder(const std::string& folder, FolderWalk* walk, std::string* error) {
  std::vector<std::string> listed;
  if (!platform::ListFolder(folder, &listed)) {
    *error = "cannot list " + folder;
    return false;
  }
  std::vector<std::string> names;
  for (const std::string& name : listed)
    if (name != "." && name != "..") names.push_back(name);
  // Sorting makes the order of entries independent of the order in which the system lists a
  // folder.
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) {
    std::string path = folder + "/" + name;
    platform::FileInfo info = platform::InfoOfPath(path, false);
    // A name that vanished since the listing is skipped and does not fail the walk.
    if (!info.Exists()) continue;
    if (info.kind == platform::FileKind::kLink) {
      if (!InsideRoot(*walk, path)) continue;
      // The first query described the link itself; this one describes its target, so the identity,
      // kind and size tested below are those of the real file or folder.
      info = platform::InfoOfPath(path);
      if (!info.Exists()) continue;
    }
    const FileIdentity identity = FileIdentity::Of(info);
    if (info.kind == platform::FileKind::kFolder) {
      if (!walk->directories.insert(identity).second) continue;
      if (!CollectFolder(path, walk, error)) return false;
    } else if (info.kind == platform::FileKind::kRegular) {
      if (walk->skipOutput && !(identity < walk->output) && !(walk->output < identity)) continue;
      if (info.size > static_cast<uint64_t>(kMaxEntryBytes)) {
        *error = path + " is too large (" + std::to_string(info.size) + " bytes)";
        return false;
      }
      walk->paths.push_back(path);
    }
  }
  return true;
}

}  // namespace

// --- building ---

bool BuildMediaArchive(const std::vector<MediaArchiveFile>& files, bool fromEnd,
                       std::vector<uint8_t>* archive, std::string* error) {
  std::set<std::string> seen;
  for (const MediaArchiveFile& file : files) {
    // An empty name would write a length byte of 0, which the reader takes for the end of the
    // directory, and 255 is the most that byte can hold. The explicit count of 3 keeps the NUL in
    // the set of refused characters.
    if (file.name.empty() || file.name.size() > 255 ||
        file.name.find_first_of(std::string("/\\\0", 3)) != std::string::npos) {
      *error = "unusable entry name \"" + file.name + "\"";
      return false;
    }
    if (!seen.insert(FoldCase(file.name)).second) {
      *error = "entry name \"" + file.name + "\" appears twice (names ignore case)";
      return false;
    }
    if (file.data.size() > static_cast<size_t>(kMaxEntryBytes)) {
      *error = "entry \"" + file.name + "\" is too large";
      return false;
    }
  }

  std::vector<uint8_t> bytes;
  std::vector<int64_t> positions;
  std::vector<int32_t> packedSizes;
  Packer packer;
  packer.method = 1;
  for (const MediaArchiveFile& file : files) {
    int32_t length = packer.Pack(file.data.data(), static_cast<int32_t>(file.data.size()));
    // Even an empty file packs to more than 0 bytes, because method 1 puts a four-byte size first;
    // 0 therefore means failure.
    if (length <= 0) {
      *error = "cannot pack \"" + file.name + "\"";
      return false;
    }
    positions.push_back(static_cast<int64_t>(bytes.size()));
    packedSizes.push_back(length);
    // The bytes are copied now because the next Pack call frees packer.out.
    bytes.insert(bytes.end(), packer.out, packer.out + length);
  }
  int64_t directoryPosition = static_cast<int64_t>(bytes.size());
  // The directory's size is worked out before it is written, since offsets from the end need the
  // final total. The 1 is the end marker; each record takes a length byte, the name and two 4-byte
  // numbers.
  uint64_t directorySize = 1;
  for (const MediaArchiveFile& file : files) directorySize += 1 + file.name.size() + 8;
  // For one file "a.png" packed to 100 bytes, the directory takes 1 + 14 = 15 bytes and the total
  // is 122. Counted from the end, the data offset is -122 and the directory offset -22; appended
  // to a 1000-byte program, they resolve to 1000 and 1100.
  int64_t total = directoryPosition + static_cast<int64_t>(directorySize) + kMediaArchiveTrailerSize;
  // Offsets are stored as signed 32-bit numbers, so a larger total could not be expressed.
  if (total > INT32_MAX) {
    *error = "archive larger than 2 GB";
    return false;
  }
  // From the end, a position p in an archive of total bytes is p - total.
  int64_t shift = fromEnd ? -total : 0;
  for (size_t i = 0; i < files.size(); ++i) {
    bytes.push_back(static_cast<uint8_t>(files[i].name.size()));
    bytes.insert(bytes.end(), files[i].name.begin(), files[i].name.end());
    PutI32(&bytes, positions[i] + shift);
    PutI32(&bytes, packedSizes[i]);
  }
  bytes.push_back(0);
  bytes.insert(bytes.end(), kMediaArchiveMagic, kMediaArchiveMagic + 3);
  PutI32(&bytes, directoryPosition + shift);
  // The caller's vector changes only here, so a failed build leaves it as it was.
  archive->swap(bytes);
  return true;
}

bool CollectMediaFolder(const std::string& folder, std::vector<MediaArchiveFile>* files, std::string* error,
                        const std::string& outputPath) {
  FolderWalk walk;
  std::string real;
  platform::FileInfo root;
  if (platform::CanonicalPath(folder, &real)) root = platform::InfoOfPath(real);
  if (root.kind != platform::FileKind::kFolder) {
    *error = "cannot list " + folder;
    return false;
  }
  walk.realRoot = real + "/";
  // The root counts as entered already, so a link back to it is not walked again.
  walk.directories.insert(FileIdentity::Of(root));
  // The output is identified before the walk, so it is left out under whatever path the walk meets
  // it. If it does not exist yet, there is nothing to leave out.
  if (!outputPath.empty()) {
    const platform::FileInfo output = platform::InfoOfPath(outputPath);
    if (output.Exists()) {
      walk.skipOutput = true;
      walk.output = FileIdentity::Of(output);
    }
  }
  if (!CollectFolder(folder, &walk, error)) return false;
  // names are checked before anything is read, with both paths of a clash
  std::map<std::string, std::string> pathOfName;
  for (const std::string& path : walk.paths) {
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // emplace keeps the earlier path when the folded name is taken, which lets the message name
    // both files.
    auto [it, added] = pathOfName.emplace(FoldCase(name), path);
    if (!added) {
      *error = it->second + " and " + path + " would share the entry name \"" + name + "\" (names ignore case)";
      return false;
    }
  }
  // The caller's list is untouched until all names have passed; a read failure after this leaves
  // it partly filled.
  files->clear();
  for (const std::string& path : walk.paths) {
    MediaArchiveFile file;
    file.name = path.substr(path.find_last_of('/') + 1);
    if (!ReadFileBytes(path, &file.data, error)) return false;
    files->push_back(std::move(file));
  }
  return true;
}

bool MayWriteArchiveOver(const std::string& path) {
  // The link itself is examined, not its target, so a path that is a link is refused.
  const platform::FileKind kind = platform::InfoOfPath(path, false).kind;
  if (kind == platform::FileKind::kMissing) return true;
  if (kind != platform::FileKind::kRegular) return false;
  ArchiveSource source;
  ArchiveLayout layout;
  // An archive with offsets from the end may be the tail of a program file, so only one that
  // counts from its first byte qualifies.
  return source.OpenFile(path) && ReadArchiveTrailer(source, &layout) == ArchiveTrailer::kValid &&
         !layout.fromEnd;
}

bool AppendToFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  // Append mode would create a missing file, so existence is checked first.
  if (platform::InfoOfPath(path).kind != platform::FileKind::kRegular) {
    *error = path + " is not an existing file";
    return false;
  }
  return WriteBytes(path, "abe", bytes, error);
}

bool WriteWholeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
  return WriteBytes(path, "wbe", bytes, error);
}

// --- listing ---

bool ListMediaArchive(const std::string& path, std::vector<MediaArchiveListing>* entries,
                      std::string* error) {
  ArchiveSource source;
  if (!source.Open(path)) {
    *error = "cannot open " + path;
    return false;
  }
  ArchiveLayout layout;
  if (ReadArchiveTrailer(source, &layout) != ArchiveTrailer::kValid) {
    *error = path + " carries no media archive";
    return false;
  }
  // Entries are cleared only once the trailer is valid. When the directory proves damaged, the
  // records read before that point stay in the list.
  entries->clear();
  for (;;) {
    MediaArchiveEntry entry;
    DirectoryStep step = ReadArchiveEntry(source, layout, &entry);
    if (step == DirectoryStep::kEnd) return true;
    if (step == DirectoryStep::kDamaged) {
      *error = "damaged directory after " + std::to_string(entries->size()) + " entries";
      return false;
    }
    MediaArchiveListing listing;
    listing.name = entry.name;
    listing.dataOffset = entry.dataOffset;
    listing.packedSize = entry.packedSize;
    if (entry.dataInRange) listing.filePosition = static_cast<int64_t>(entry.dataPosition);
    if (entry.dataInRange && entry.packedSize >= 4) {
      // Reading the size moves the same cursor that walks the directory, so the place of the next
      // record is kept here.
      uint64_t next = source.Position();
      uint8_t size[4];
      if (source.Seek(entry.dataPosition) && source.Read(size, 4)) {
        // Widening the top byte to unsigned makes the whole expression unsigned, so a stored 00 00
        // 00 80 gives 2147483648 and not a negative number.
        listing.unpackedSize = static_cast<int64_t>(size[0] | size[1] << 8 | size[2] << 16 |
                                                    static_cast<uint32_t>(size[3]) << 24);
      }
      if (!source.Seek(next)) {
        *error = "cannot read " + path;
        return false;
      }
    }
    entries->push_back(listing);
  }
}
