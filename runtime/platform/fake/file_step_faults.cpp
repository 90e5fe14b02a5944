// The refusing disk behind platform::SetFileStepFilter.
#include "runtime/platform/fake/file_step_faults.h"

#include <algorithm>
#include <utility>

namespace platform {
namespace {

// Numbers the disk steps that match the chosen kinds and folder, logs each one, and answers false
// for those Refuse selected. The static Filter has no instance of its own and works on the one
// this pointer names, so Install sets it before handing the filter over.
FileStepFaults* activeFaults = nullptr;

const char* KindName(FileStep step) {
  switch (step) {
    case FileStep::kWrite: return "write";
    case FileStep::kSyncFile: return "sync file";
    case FileStep::kSyncFolder: return "sync folder";
    case FileStep::kRename: return "rename";
    case FileStep::kRemoveFile: return "remove file";
    case FileStep::kRemoveFolder: return "remove folder";
    case FileStep::kMakeFolder: return "make folder";
  }
  return "?";
}

}  // namespace

FileStepFaults::FileStepFaults(std::vector<FileStep> kinds, std::string folder)
    : kinds_(std::move(kinds)), folder_(std::move(folder)) {}

FileStepFaults::~FileStepFaults() { Uninstall(); }

void FileStepFaults::Install() {
  activeFaults = this;
  SetFileStepFilter(Filter);
}

void FileStepFaults::Uninstall() {
  // If another instance was installed later, its filter must stay in place.
  if (activeFaults != this) return;
  activeFaults = nullptr;
  SetFileStepFilter(nullptr);
}

void FileStepFaults::Refuse(int index, bool lasting) {
  refuseAt_ = index;
  lasting_ = lasting;
  // The log's size is the next step's number, so clearing it restarts the count at 0.
  steps_.clear();
}

bool FileStepFaults::Filter(FileStep step, const std::string& path, const std::string&) {
  FileStepFaults* faults = activeFaults;
  // Steps that are filtered out run normally and use up no number.
  if (std::find(faults->kinds_.begin(), faults->kinds_.end(), step) == faults->kinds_.end()) return true;
  if (!path.empty() && path.compare(0, faults->folder_.size(), faults->folder_) != 0) return true;
  const int index = static_cast<int>(faults->steps_.size());
  // With refuseAt_ 2, steps 0 and 1 run, 2 is refused, and 3 onward are refused only when lasting_
  // is set. With -1 nothing is refused, even if lasting_ is set.
  const bool refused =
      faults->refuseAt_ >= 0 && (index == faults->refuseAt_ || (faults->lasting_ && index > faults->refuseAt_));
  faults->steps_.push_back(std::string(refused ? "REFUSED " : "") + KindName(step) + " " + path);
  return !refused;
}

}  // namespace platform
