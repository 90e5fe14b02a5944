// Filling object slots from files: .ddd meshes and ";DDW" scene files.
#pragma once
#include <cstdint>

class MeshObjectX;
struct ObjectSlot;

// Builds the triangle lists and bounding spheres of a surface just read. False
// (surface cleared) when a frame's triangle count differs from frame 0's, since
// the drawing blends frames vertex by vertex.
bool CompleteLoadedSurface(MeshObjectX& surface);

// A scene file: an INI document naming images (one GL texture each) and meshes
// (one surface each, with two texture numbers) relative to its own folder. The
// slot ends used and multi-surface whatever the files hold; always 1.
int LoadScene(const char* fileName, ObjectSlot& slot, uint32_t colourKey);
