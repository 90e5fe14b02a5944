// The game's program entry: its SUB table, then the runtime's entry with the
// default show state.
#include "game/game_main.h"
#include "runtime/net/net_hooks.h"
#include "runtime/screen/program_entry.h"
#include "runtime/screen/runtime_startup.h"

int main(int argc, char** argv) {
  SubNameTable = GameSubTable;
  FillNetHooks();
  return RuntimeMain(argc, argv, kShowDefault);
}
