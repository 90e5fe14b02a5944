// The file dialog through the desktop's dialog program (zenity). A missing
// program counts as a cancelled dialog.
#include <string>

#include "runtime/platform/dialogs.h"
#include "runtime/platform/process.h"

namespace platform {
namespace {

// Turns a dialog request into a zenity command line, runs it and takes the path it prints as the
// choice. A service set here gets the whole request instead, and no program is started.
// FileDialogArguments only builds the texts, so it can be called without showing anything.
FileDialogService dialogService = nullptr;

// "*.bmp;*.png" -> "*.bmp *.png"
std::string PatternList(const std::string& patterns) {
  std::string list;
  size_t start = 0;
  // The last piece has no semicolon after it: "*.bmp;*.png" gives pieces at 0 and 6, then start is
  // 12, past the size of 11, and the loop ends.
  while (start <= patterns.size()) {
    size_t end = patterns.find(';', start);
    if (end == std::string::npos) end = patterns.size();
    std::string one = patterns.substr(start, end - start);
    while (!one.empty() && one.front() == ' ') one.erase(0, 1);
    while (!one.empty() && one.back() == ' ') one.pop_back();
    if (!one.empty()) list += (list.empty() ? "" : " ") + one;
    start = end + 1;
  }
  return list;
}

}  // namespace

std::vector<std::string> FileDialogArguments(const FileDialogRequest& request) {
  std::vector<std::string> args = {"zenity", "--file-selection"};
  if (!request.open) {
    args.push_back("--save");
    args.push_back("--confirm-overwrite");
  }
  if (!request.directory.empty()) {
    std::string start = request.directory;
    // The slash at the end makes the dialog open inside the folder instead of taking its last part
    // as a file name.
    if (start.back() != '/') start += '/';
    args.push_back("--filename=" + start);
  }
  for (const FileDialogFilter& filter : request.filters) {
    std::string patterns = PatternList(filter.patterns);
    // A filter with nothing but blanks and semicolons would match no file, so it is left out.
    if (patterns.empty()) continue;
    std::string name = filter.description.empty() ? patterns : filter.description;
    args.push_back("--file-filter=" + name + " | " + patterns);
  }
  return args;
}

bool ShowFileDialog(const FileDialogRequest& request, std::string* chosen) {
  chosen->clear();
  if (dialogService) return dialogService(request, chosen);
  std::string output;
  // Any exit code but 0 counts as nothing chosen, -1 for a program that could not be started among
  // them.
  if (RunCapturingOutput(FileDialogArguments(request), &output) != 0) return false;
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  *chosen = output;
  return !chosen->empty();
}

void SetFileDialogService(FileDialogService service) { dialogService = service; }

}  // namespace platform
