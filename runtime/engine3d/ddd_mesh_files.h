// .ddd mesh files: ReadDddMesh takes the binary form (versions 1.02 to 2.0,
// quantised positions before 2.0) or hands a text file to the text reader;
// WriteDddMesh writes the binary form 2.0.
#pragma once
#include <cstdint>

class MeshObject;

constexpr uint32_t kDddMagic = 0x00C6B317;
constexpr double kDddVersionWritten = 2.0;
constexpr double kDddOldestVersion = 1.02;

// Replaces the mesh's content with the file's (a disk name or a "mem://" name).
// True leaves the nodes and the colour table filled with normalsDone 1 and the
// triangle lists still empty. False leaves the mesh cleared; unless the file
// could not be opened, "# read error\n" (or "# malloc error\n") and the name
// go to the error log. Files whose counts, indices or lengths do not fit their
// data, and files whose frames differ in node count, are refused.
bool ReadDddMesh(MeshObject* mesh, const char* name);
// Writes the mesh as a version 2.0 file to a disk file, through a temporary
// file renamed over the old one. False for a mesh without frames, a "mem://"
// name, or any failed write (the old file is then kept).
bool WriteDddMesh(const MeshObject* mesh, const char* name);
