// Scene files: ";DDW" INI documents gathering .ddd meshes and their images into
// one multi-surface object slot.
#pragma once
#include <cstdint>

struct ObjectSlot;

// A scene file: an INI document naming images (one GL texture each) and meshes
// (one surface each, with two texture numbers) relative to its own folder. The
// slot ends used and multi-surface whatever the files hold; always 1.
int LoadScene(const char* fileName, ObjectSlot& slot, uint32_t colourKey);
