// The scripted file dialog: one at a time holds the service.
#include "runtime/platform/fake/file_dialog_fake.h"

namespace platform {
namespace {

FakeFileDialog* activeDialog = nullptr;

}  // namespace

FakeFileDialog::FakeFileDialog() {
  activeDialog = this;
  SetFileDialogService(Answer);
}

FakeFileDialog::~FakeFileDialog() {
  if (activeDialog != this) return;
  SetFileDialogService(nullptr);
  activeDialog = nullptr;
}

bool FakeFileDialog::Answer(const FileDialogRequest& request, std::string* chosen) {
  if (!activeDialog) return false;
  activeDialog->requests.push_back(request);
  *chosen = activeDialog->answer;
  return !chosen->empty();
}

}  // namespace platform
