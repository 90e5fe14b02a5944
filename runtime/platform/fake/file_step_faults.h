// Test double of a disk that refuses: while installed, it counts the steps of
// the files service that change the disk or make it last, and refuses the one
// a test names (and, if asked, every one after it), as the system's refusal
// would look to the caller.
#pragma once
#include <string>
#include <vector>

#include "runtime/platform/files.h"

namespace platform {

class FileStepFaults {
 public:
  // Counts the steps of these kinds; of those with a path only the ones below
  // folder (a write or a sync by handle always counts).
  FileStepFaults(std::vector<FileStep> kinds, std::string folder);
  ~FileStepFaults();  // lets every step run again when this one is still installed
  FileStepFaults(const FileStepFaults&) = delete;
  FileStepFaults& operator=(const FileStepFaults&) = delete;

  void Install();
  void Uninstall();

  // Starts counting afresh and refuses the step numbered index (from 0), and
  // with lasting every counted step after it; -1 refuses none.
  void Refuse(int index, bool lasting);

  // Each counted step since Refuse, as "<kind> <path>", the refused ones marked.
  const std::vector<std::string>& steps() const { return steps_; }

 private:
  static bool Filter(FileStep step, const std::string& path, const std::string& target);

  std::vector<FileStep> kinds_;
  std::string folder_;
  int refuseAt_ = -1;
  bool lasting_ = false;
  std::vector<std::string> steps_;
};

}  // namespace platform
