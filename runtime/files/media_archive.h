// The media resolver: turns a media file name into something a loader can open,
// the file on disk or else an entry of the packed media archive ("sbX" trailer)
// appended to the program file, unpacked into a "mem://" block or a temporary file.
#pragma once
#include <cstdint>
#include <string>

class RtString;

// Room the callers give the resolved name, terminator included.
constexpr int kMediaNameCapacity = 1024;

struct MediaArchive {
  uint8_t enabled = 1;       // 0 once the archive proved unusable; disk lookups go on
  std::string path;          // a file path, or a "mem://" name of an archive in memory
  std::string lastTempFile;  // temporary file written by the previous call, "" when none
  uint8_t* lastBlock = nullptr;  // block handed out by the previous call (owned)
};

// All loaders use the main archive (memory results); video playback uses the
// video archive (temporary-file results, since the player needs a real file).
extern MediaArchive* MainMediaArchive;
extern MediaArchive* VideoMediaArchive;

// Start-up: creates both archive objects (enabled, no path) when they are missing.
void CreateMediaArchives();
// Shutdown: releases the last result of each archive (frees its block, deletes its
// temporary file), frees both objects and sets the pointers to null. A second
// call finds nothing to do.
void ReleaseMediaArchives();

// Gives the main and the video archive their locations (the start-up passes the
// program file's own path for both); re-enables them and drops their last results.
void SetMediaArchivePaths(const RtString& mainPath, const RtString& videoPath);

// Resolves name into outName (kMediaNameCapacity bytes). Each call first releases
// the archive's previous result. True when outName names an existing disk file,
// a temporary file (keepInMemory false) or a live "mem://" block (keepInMemory
// true). A "mem://" name of a live block comes back unchanged and releases
// nothing. After a false result callers must not use outName. A null archive
// answers disk names only. Nothing is written to the runtime error state.
bool ResolveMediaFile(MediaArchive* archive, const char* name, char* outName,
                      bool keepInMemory);
// Same, with the result in outName (left as the request on failure).
bool ResolveMediaFile(MediaArchive* archive, const RtString& name, RtString& outName,
                      bool keepInMemory);
