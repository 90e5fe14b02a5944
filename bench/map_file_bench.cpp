// Saving and loading one map file the way a map change does: the current map
// written whole through a temporary file, then read back with every count checked.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

#include "game/globals.h"
#include "game/map_files.h"
#include "runtime/files/file_commands.h"
#include "runtime/platform/paths.h"
#include "runtime/values/isaac_random.h"

namespace {

// A game folder with "Maps", StartDir and the current map set up once: a
// generated map with a few items and NPCs, as an authored town map has.
void PrepareGame() {
  static bool prepared = [] {
    std::string folder = platform::TempDir() + "valdremo_bench_maps_" + std::to_string(getpid());
    CreateDir(folder.c_str());
    CreateDir((folder + "/Maps").c_str());
    static std::string removeAtExit = "rm -rf '" + folder + "'";
    std::atexit([] { (void)std::system(removeAtExit.c_str()); });
    StartDir = (folder + "/").c_str();
    SetCurrentDir(StartDir);
    Map.Dim(40, 30);
    MagicCount = 3;
    Shots.Dim(3);
    for (int y = 0; y < 30; ++y)
      for (int x = 0; x < 40; ++x) Map(x, y).tiles(0) = 2;
    SeedRandom(200);
    subRandomMap();
    ItemCount = 6;
    MapItems.Dim(6);
    for (int i = 0; i < 6; ++i) MapItems(i) = MapItem{static_cast<double>(i), 40.0 * i, 300, 0, i % 2 * 5.0};
    NpcCount = 5;
    NPC.Dim(5);
    for (int i = 0; i < 5; ++i) {
      NPC(i).scriptNo = 15 + i;
      NPC(i).x = 100 + 50 * i;
      NPC(i).y = 120;
    }
    SpcCount = 2;
    Spc.Dim(2);
    MapX = MapY = 100;
    return true;
  }();
  (void)prepared;
}

void BM_SaveMapFile(benchmark::State& state) {
  PrepareGame();
  for (auto _ : state) subSaveMap(0);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MapFileText().size()));
}
BENCHMARK(BM_SaveMapFile)->Unit(benchmark::kMicrosecond);

void BM_LoadMapFile(benchmark::State& state) {
  PrepareGame();
  subSaveMap(0);
  for (auto _ : state) {
    subLoadMap();
    if (SaveOnLeave != 1) state.SkipWithError("the map was not read from its file");
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(MapFileText().size()));
}
BENCHMARK(BM_LoadMapFile)->Unit(benchmark::kMicrosecond);

}  // namespace
