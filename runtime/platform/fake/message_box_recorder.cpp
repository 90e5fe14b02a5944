// The recording message box: one recorder at a time holds the sink.
#include "runtime/platform/fake/message_box_recorder.h"

namespace platform {
namespace {

MessageBoxRecorder* activeRecorder = nullptr;

}  // namespace

MessageBoxRecorder::MessageBoxRecorder() {
  activeRecorder = this;
  SetMessageBoxSink(Record);
}

MessageBoxRecorder::~MessageBoxRecorder() {
  if (activeRecorder != this) return;
  SetMessageBoxSink(nullptr);
  activeRecorder = nullptr;
}

void MessageBoxRecorder::Record(const char* caption, const char* text, MessageBoxIcon icon) {
  if (activeRecorder) activeRecorder->boxes_.push_back({caption, text, icon});
}

}  // namespace platform
