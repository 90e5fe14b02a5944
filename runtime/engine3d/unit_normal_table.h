// The 162 unit normals through which .ddd files store a vertex normal as one
// byte (the vertices of an icosahedron subdivided at frequency 4, on the unit
// sphere, in the published order), and the quantiser that picks an entry.
#pragma once
#include <cstdint>

constexpr int kUnitNormalCount = 162;
extern const float UnitNormalTable[kUnitNormalCount][3];

// The index of the entry nearest to normal (taken to unit length first) by
// |n . (n - entry)|; ties go to the later entry; a zero normal gives 0.
uint8_t QuantiseNormal(const float normal[3]);
