// "mem://" names: how the runtime names a block of memory as if it were a file.
// The media resolver hands such names out; every loader reads them back here.
// Only blocks registered as live are ever read: a name is data, not a pointer.
#pragma once
#include <cstdint>
#include <string>

class RtString;

// "mem://" + size as "%8x" (offsets 6-13) + "." (offset 14) + address as "%16llx"
// (offsets 15-30), blank-padded lower-case hexadecimal.
constexpr int kMemoryNameLength = 31;

// True when the first six characters are exactly "mem://".
bool IsMemoryName(const char* name);
// The name of a block of size bytes at data.
std::string MakeMemoryName(const void* data, uint32_t size);
// Reads size and address from a name; false when it is not a well-formed
// "mem://" name. Says nothing about whether the block is alive.
bool ParseMemoryName(const char* name, uintptr_t* address, uint32_t* size);

// Marks a block as live under its address and size (a later call with the same
// address replaces the size). Owners unregister before they free the block.
void RegisterMemoryBlock(const void* data, uint32_t size);
void UnregisterMemoryBlock(const void* data);

// The bytes of a "mem://" name: true only when the name is well formed and names
// a live block with exactly that size. Callers treat false as "no such file"
// (error 3). A block handed out by the media resolver stays valid until the next
// resolution on the same archive object; copy it to keep it longer.
bool LookupMemoryBlock(const char* name, const uint8_t** data, uint32_t* size);
bool LookupMemoryBlock(const RtString& name, const uint8_t** data, uint32_t* size);
