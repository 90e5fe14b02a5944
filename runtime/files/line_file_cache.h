// The cached line file: commands that read or write one numbered line (0-255)
// of a named text file. One file is cached at a time; a changed file is written
// back when another is selected and at process exit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "runtime/files/commands.h"
#include "runtime/values/rt_string.h"

constexpr int kLineFileLines = 256;
// Characters one put may store in a line.
constexpr uint32_t kLineFileLineCapacity = 1023;

class LineFileCache {
 public:
  std::string fileName;  // the bound file's name as the caller gave it; "" when none
  std::string line[kLineFileLines];  // each without its line end
  int32_t lastLine = 0;              // highest index holding data, 0 when empty
  uint8_t dirty = 0;                 // 1 once a line was put since binding

  // 0.0 bound, 3.0 when the file could not be read (it stays bound, empty, so
  // that puts create it at write-back). Selecting the bound name changes
  // nothing; another name (or null) writes a dirty file back first.
  double Select(const char* name);

 private:
  void WriteBack();
  void Reset();

  // Bytes behind line 255, written back unchanged so a put never cuts a file.
  std::unique_ptr<char[]> unloadedTail;
  uint32_t unloadedTailLength = 0;
  // Set when the bound file exists but could not be read in full: replacing it
  // with the lines put would lose it.
  bool keepFileOnDisk = false;
};

// The runtime's cache, built on first use (which registers LineFileCacheAtExit).
LineFileCache& GetLineFileCache();
// Writes a dirty file back and unbinds the cache.
void LineFileCacheAtExit();
