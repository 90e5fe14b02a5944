// The files service over POSIX calls: open, read, write, fsync, stat, the
// folder listing, unlink and rename; random names from the kernel's generator.
#include "runtime/platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace platform {

namespace {

// Wraps POSIX file calls so that failure shows in the return value. Writes, syncs, removals,
// renames and folder creation first ask stepFilter through Allowed, so a test can make one fail
// before the system is touched; opening, reading and setting permissions do not ask.
// CreateUniqueFile builds on OpenFile with random names, and IsUniqueName recognises names of that
// form.
FileStepFilter stepFilter = nullptr;

// False when a test's filter refuses the step.
bool Allowed(FileStep step, const std::string& path = std::string(), const std::string& target = std::string()) {
  if (stepFilter == nullptr || stepFilter(step, path, target)) return true;
  // A refused step looks like a device error to a caller that reads errno.
  errno = EIO;
  return false;
}

int OpenFlags(unsigned flags) {
  int result = O_CLOEXEC;
  const bool read = flags & kOpenRead, write = flags & kOpenWrite;
  // With neither read nor write asked for, the file is opened for reading; create, truncate and
  // append do not imply writing.
  result |= read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY;
  if (flags & kOpenCreate) result |= O_CREAT;
  if (flags & kOpenTruncate) result |= O_TRUNC;
  if (flags & kOpenAppend) result |= O_APPEND;
  if (flags & kOpenExclusive) result |= O_EXCL;
  if (flags & kOpenNoFollow) result |= O_NOFOLLOW;
  // Keeps the open itself from blocking, for example on a FIFO that has no writer yet.
  if (flags & kOpenNoWait) result |= O_NONBLOCK;
  return result;
}

FileInfo InfoOf(const struct stat& st) {
  FileInfo info;
  if (S_ISREG(st.st_mode)) {
    info.kind = FileKind::kRegular;
  } else if (S_ISDIR(st.st_mode)) {
    info.kind = FileKind::kFolder;
  } else if (S_ISLNK(st.st_mode)) {
    info.kind = FileKind::kLink;
  } else {
    info.kind = FileKind::kOther;
  }
  info.size = st.st_size > 0 ? static_cast<uint64_t>(st.st_size) : 0;
  // The mask keeps the permission, set-id and sticky bits and drops the file type, which kind
  // already holds.
  info.permissions = static_cast<uint32_t>(st.st_mode & 07777);
  info.device = static_cast<uint64_t>(st.st_dev);
  info.node = static_cast<uint64_t>(st.st_ino);
  return info;
}

// Reads errno, so it must run right after the failed call. ENOTDIR counts as missing too: if "a"
// is a regular file, nothing can exist at "a/b".
FileInfo FailedInfo() {
  FileInfo info;
  info.kind = errno == ENOENT || errno == ENOTDIR ? FileKind::kMissing : FileKind::kUnreadable;
  return info;
}

// "a.txt" gives ".", "/a.txt" gives "/", and "/x/a.txt" gives "/x"; the root needs its own case,
// as cutting at 0 would leave an empty path.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

}  // namespace

FileHandle OpenFile(const std::string& path, unsigned flags) {
  // The mode matters only when the open creates the file, and the umask still takes bits away:
  // 0666 under a umask of 022 ends as 0644.
  const mode_t mode = (flags & kOpenPrivate) ? 0600 : 0666;
  for (;;) {
    const int fd = open(path.c_str(), OpenFlags(flags), mode);
    if (fd >= 0 || errno != EINTR) return fd >= 0 ? fd : kNoFile;
  }
}

// Not repeated after EINTR: Linux has released the descriptor by then, and a second close could
// hit one that another thread has just opened.
bool CloseFile(FileHandle file) { return file >= 0 && close(file) == 0; }

// May give fewer bytes than asked for; 0 is the end of the file and -1 a failure.
int64_t ReadFile(FileHandle file, void* bytes, size_t length) {
  for (;;) {
    const ssize_t got = read(file, bytes, length);
    if (got >= 0 || errno != EINTR) return got;
  }
}

int64_t ReadFileAt(FileHandle file, void* bytes, size_t length, uint64_t offset) {
  for (;;) {
    const ssize_t got = pread(file, bytes, length, static_cast<off_t>(offset));
    if (got >= 0 || errno != EINTR) return got;
  }
}

bool WriteFile(FileHandle file, const void* bytes, size_t length) {
  if (!Allowed(FileStep::kWrite)) return false;
  const char* next = static_cast<const char*>(bytes);
  // One write may take only a part: if 4096 of 10000 bytes go out, the next round sends the other
  // 5904. On failure, the bytes already written stay in the file.
  while (length > 0) {
    const ssize_t written = write(file, next, length);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    length -= static_cast<size_t>(written);
  }
  return true;
}

// Leaves the descriptor's own position alone, so offset has to advance together with next.
bool WriteFileAt(FileHandle file, const void* bytes, size_t length, uint64_t offset) {
  if (!Allowed(FileStep::kWrite)) return false;
  const char* next = static_cast<const char*>(bytes);
  while (length > 0) {
    const ssize_t written = pwrite(file, next, length, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    next += written;
    offset += static_cast<uint64_t>(written);
    length -= static_cast<size_t>(written);
  }
  return true;
}

bool SyncFile(FileHandle file) { return Allowed(FileStep::kSyncFile) && fsync(file) == 0; }

bool SetFilePermissions(FileHandle file, uint32_t permissions) {
  return fchmod(file, static_cast<mode_t>(permissions & 07777)) == 0;
}

FileInfo InfoOfFile(FileHandle file) {
  struct stat st;
  return fstat(file, &st) == 0 ? InfoOf(st) : FailedInfo();
}

FileInfo InfoOfPath(const std::string& path, bool followLinks) {
  struct stat st;
  const int result = followLinks ? stat(path.c_str(), &st) : lstat(path.c_str(), &st);
  return result == 0 ? InfoOf(st) : FailedInfo();
}

FileInfo InfoOfStream(std::FILE* stream) {
  if (stream == nullptr) return FileInfo{FileKind::kUnreadable};
  return InfoOfFile(fileno(stream));
}

bool RemoveFile(const std::string& path) { return Allowed(FileStep::kRemoveFile, path) && unlink(path.c_str()) == 0; }

bool RemoveFolder(const std::string& path) { return Allowed(FileStep::kRemoveFolder, path) && rmdir(path.c_str()) == 0; }

bool RenameFile(const std::string& from, const std::string& to) {
  return Allowed(FileStep::kRename, from, to) && rename(from.c_str(), to.c_str()) == 0;
}

// The umask applies to permissions here too. kExists says only that the name is taken, which may
// be by a file as well as a folder.
MakeFolderResult MakeFolder(const std::string& path, uint32_t permissions) {
  if (!Allowed(FileStep::kMakeFolder, path)) return MakeFolderResult::kFailed;
  if (mkdir(path.c_str(), static_cast<mode_t>(permissions & 07777)) == 0) return MakeFolderResult::kMade;
  return errno == EEXIST ? MakeFolderResult::kExists : MakeFolderResult::kFailed;
}

bool ListFolder(const std::string& folder, std::vector<std::string>* names) {
  DIR* listing = opendir(folder.empty() ? "." : folder.c_str());
  if (listing == nullptr) return false;
  // Cleared only once the folder is open, so a failed call leaves the caller's list as it was. The
  // names come unsorted, with "." and ".." among them where the system lists them.
  names->clear();
  while (const dirent* item = readdir(listing)) names->push_back(item->d_name);
  closedir(listing);
  return true;
}

bool CanonicalPath(const std::string& path, std::string* canonical) {
  // Given a null buffer, realpath allocates the result with malloc, hence the free below. It
  // resolves links and fails if a part of the path does not exist.
  char* real = realpath(path.c_str(), nullptr);
  if (real == nullptr) return false;
  *canonical = real;
  std::free(real);
  return true;
}

bool ReadLinkText(const std::string& path, std::string* text) {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink(path.c_str(), buffer.data(), buffer.size());
  // readlink cuts a long text without telling, so a full buffer may hold only a part; 4095 bytes
  // is the longest text accepted.
  if (n < 0 || static_cast<size_t>(n) >= buffer.size()) return false;
  text->assign(buffer.data(), static_cast<size_t>(n));
  return true;
}

// The flush comes first because fsync knows nothing of bytes still held in the stream's own
// buffer.
bool SyncStream(std::FILE* stream) { return std::fflush(stream) == 0 && SyncFile(fileno(stream)); }

// Syncing a file does not cover its entry in the folder; this makes a create, rename or removal
// there last through a crash.
bool SyncFolder(const std::string& path) {
  if (!Allowed(FileStep::kSyncFolder, path)) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int result;
  do {
    result = fsync(fd);
  } while (result != 0 && errno == EINTR);
  // some file systems cannot sync a folder at all: nothing more can be done there
  const bool synced = result == 0 || errno == EINVAL || errno == ENOTSUP;
  close(fd);
  return synced;
}

bool SyncFolderOf(const std::string& path) { return SyncFolder(FolderOf(path)); }

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

namespace {

constexpr char kNameLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr size_t kRandomLetters = 16;  // about 95 bits
constexpr int kNameAttempts = 32;

std::atomic<RandomBytesSource> nameSource{nullptr};

// Random bytes from the kernel; without its generator (an old kernel, a
// sandbox) a mix of the clock, the process and a counter, which the exclusive
// create still keeps from ever opening a planted name.
void RandomBytes(uint8_t* bytes, size_t n) {
  size_t got = 0;
  while (got < n) {
    const ssize_t r = getrandom(bytes + got, n - got, 0);
    if (r < 0 && errno == EINTR) continue;
    // The bytes already received are kept, and the mix below fills only the rest.
    if (r <= 0) break;
    got += static_cast<size_t>(r);
  }
  if (got == n) return;
  // Sets calls apart that fall within the same clock tick of one process.
  static std::atomic<uint64_t> counter{0};
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  uint64_t mix = static_cast<uint64_t>(now.tv_nsec) ^ static_cast<uint64_t>(now.tv_sec) << 30 ^
                 static_cast<uint64_t>(getpid()) << 20 ^ ++counter * 0x9E3779B97F4A7C15ull;
  for (; got < n; ++got) {
    mix ^= mix >> 29;
    mix *= 0xBF58476D1CE4E5B9ull;
    bytes[got] = static_cast<uint8_t>(mix >> 32);
  }
}

}  // namespace

// The caller owns the returned handle. path is written only on success, and the name is prefix
// plus 16 letters, so prefix carries the folder as well.
FileHandle CreateUniqueFile(const std::string& prefix, unsigned flags, std::string* path) {
  const unsigned createFlags = flags | kUniqueFileFlags;
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    uint8_t random[kRandomLetters];
    // Loaded once, so that the null test and the call see the same pointer even if the source is
    // changed meanwhile.
    const RandomBytesSource source = nameSource;
    (source != nullptr ? source : RandomBytes)(random, sizeof random);
    std::string name = prefix;
    // The size less the terminator is 62: byte 200 gives 200 % 62 = 14, the letter 'o'.
    for (uint8_t byte : random) name += kNameLetters[byte % (sizeof kNameLetters - 1)];
    const FileHandle file = OpenFile(name, createFlags);
    if (file != kNoFile) {
      *path = name;
      return file;
    }
    // only a name that is taken is worth another try
    if (errno != EEXIST) break;
  }
  return kNoFile;
}

// Judges the form alone and does not look at the disk: for the prefix "/tmp/x", a match has 6 + 16
// = 22 characters.
bool IsUniqueName(const std::string& name, const std::string& prefix) {
  if (name.size() != prefix.size() + kRandomLetters || name.compare(0, prefix.size(), prefix) != 0) return false;
  const char* const letters = kNameLetters;
  // The search starts behind the prefix, which may hold characters such as '/' that are not in the
  // letters.
  return name.find_first_not_of(letters, prefix.size()) == std::string::npos;
}

void SetFileStepFilter(FileStepFilter filter) { stepFilter = filter; }

void SetUniqueNameSource(RandomBytesSource source) { nameSource = source; }

}  // namespace platform
