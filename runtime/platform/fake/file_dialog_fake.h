// Test double of the file dialog: records each request and answers as told.
#pragma once
#include <string>
#include <vector>

#include "runtime/platform/dialogs.h"

namespace platform {

class FakeFileDialog {
 public:
  FakeFileDialog();
  ~FakeFileDialog();
  FakeFileDialog(const FakeFileDialog&) = delete;
  FakeFileDialog& operator=(const FakeFileDialog&) = delete;

  // The next dialogs choose this path; empty = the user cancels.
  std::string answer;
  std::vector<FileDialogRequest> requests;

 private:
  static bool Answer(const FileDialogRequest& request, std::string* chosen);
};

}  // namespace platform
