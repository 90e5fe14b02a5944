// The desktop's file dialog: open or save, starting in a directory, with named
// pattern filters. Modal: returns when the user has chosen or cancelled.
#pragma once
#include <string>
#include <vector>

namespace platform {

struct FileDialogFilter {
  std::string description;  // "Pictures"
  std::string patterns;     // "*.bmp;*.png"
};

struct FileDialogRequest {
  bool open = true;       // false: a save dialog
  std::string directory;  // where the dialog starts
  std::vector<FileDialogFilter> filters;
};

// True with the chosen path (Windows-1252) when the user chose one; false when
// cancelled or when no dialog could be shown.
bool ShowFileDialog(const FileDialogRequest& request, std::string* chosen);

using FileDialogService = bool (*)(const FileDialogRequest& request, std::string* chosen);
// Test seam: every dialog goes to service instead; nullptr restores the desktop's.
void SetFileDialogService(FileDialogService service);

// The arguments of the desktop dialog program for a request (its name first).
std::vector<std::string> FileDialogArguments(const FileDialogRequest& request);

}  // namespace platform
