// The game's program entry: the SUB table, the devices' and the game's hooks
// filled, then the runtime's entry with the default show state.
#include "game/main_loop.h"
#include "runtime/screen/runtime_startup.h"

int main(int argc, char** argv) {
  ConnectGameToRuntime();
  return RuntimeMain(argc, argv, kShowDefault);
}
