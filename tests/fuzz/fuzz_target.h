// What every fuzz target in this folder provides: the libFuzzer entry point and
// its starting inputs. A target is one file, fuzz_<name>.cpp; the CMake file
// here builds it into a replay test and, for scripts/fuzz.sh, a libFuzzer binary.
// A line "// fuzz-link: valdremo_files" in the target names the libraries it
// needs; without one it links every runtime area.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

// Starting inputs: the replay driver runs and mutates them; scripts/fuzz.sh
// writes them out as the fuzzer's first corpus.
std::vector<std::vector<uint8_t>> FuzzSeeds();
