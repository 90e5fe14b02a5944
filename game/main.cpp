// The game's program entry: the SUB table, the devices', the network's and the
// game's hooks installed, then the runtime's entry with the default show state.
#include "game/globals.h"
#include "game/main_loop.h"
#include "runtime/devices/device_hooks.h"
#include "runtime/net/net_hooks.h"
#include "runtime/screen/runtime_startup.h"

int main(int argc, char** argv) {
  SubNameTable = SubTable;
  FillDeviceHooks();
  FillNetHooks();
  FillGameHooks();
  return RuntimeMain(argc, argv, kShowDefault);
}
