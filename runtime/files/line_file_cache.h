// The cached line file: commands that read or write one numbered line (0-255)
// of a named text file. One file is cached at a time; a changed file is written
// back when another is selected and at process exit.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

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

// A line above 255 (negative included) or a text longer than a line: error 7
// and 7.0. Otherwise 0.0; a file that does not exist yet is made at write-back.
double PutFileLine(const RtString& fileName, int line, const RtString& text);
double PutFileLine(const RtString& fileName, double line, const RtString& text);
// The line without trailing control characters; "NO_DATA" for an empty line or
// a line above 255 (error 7, 7.0), "NO_FILE" when the file cannot be read (3.0).
double GetFileLine(const RtString& fileName, int line, RtString& out);
double GetFileLine(const RtString& fileName, double line, RtString& out);
void GetFileLineNumber(const RtString& fileName, double line, double& out);
void GetFileLineInt(const RtString& fileName, double line, int& out);
// The number as text by the number-to-text rule.
void PutFileLineNumber(const RtString& fileName, double line, double value);
