// The game's program entry. Until the game's own code lands, the program starts
// the runtime values and ends cleanly.
#include <cstdio>

#include "runtime/values/rt_string.h"

int main(int argc, char** argv) {
  RtString line = RtString("Valdremo ") + "starts and ends";
  std::puts(line.c_str());
  return 0;
}
