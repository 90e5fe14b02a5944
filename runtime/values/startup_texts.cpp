// Function-local statics: their destructors are registered at first use.
#include "runtime/values/startup_texts.h"

RtString& CommandLineString() {
  static RtString text;
  return text;
}

void SetCommandLineText(const char* text) {
  RtString fresh(text);
  CommandLineString().Swap(fresh);
}

RtString GetCommandLineText() { return CommandLineString(); }

RtString& WindowTitleString() {
  static RtString title;
  return title;
}
