// Test double of the message box: while a recorder lives, every box is kept in
// it instead of shown.
#pragma once
#include <string>
#include <vector>

#include "runtime/platform/message_box.h"

namespace platform {

struct RecordedMessageBox {
  std::string caption;
  std::string text;
  MessageBoxIcon icon;
};

class MessageBoxRecorder {
 public:
  MessageBoxRecorder();
  ~MessageBoxRecorder();
  MessageBoxRecorder(const MessageBoxRecorder&) = delete;
  MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

  const std::vector<RecordedMessageBox>& boxes() const { return boxes_; }

 private:
  static void Record(const char* caption, const char* text, MessageBoxIcon icon);
  std::vector<RecordedMessageBox> boxes_;
};

}  // namespace platform
