// The game's program entry: the SUB table, the devices', the 3D engine's, the
// network's and the game's hooks filled, then the runtime's entry.
#include "game/main_loop.h"
#include "runtime/screen/commands.h"

int main(int argc, char** argv) {
  ConnectGameToRuntime();
  return RuntimeMain(argc, argv, kShowDefault);
}
