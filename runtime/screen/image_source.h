// Where the image readers take their bytes from: a file on disk or a live
// "mem://" block. Reads deliver every byte asked for or fail; nothing is ever
// read past the end of the block or the file.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

class ImageSource {
 public:
  ImageSource() = default;
  ~ImageSource() { Close(); }
  ImageSource(const ImageSource&) = delete;
  ImageSource& operator=(const ImageSource&) = delete;

  // False for an empty name, a "mem://" name of no live block, a missing file,
  // a directory or anything else that is not a plain file.
  bool Open(const char* name);
  void Close();
  bool IsOpen() const { return file != nullptr || memData != nullptr; }

  bool Read(void* destination, size_t count);
  // Moves the read position to offset bytes from the start; false past the end.
  bool Seek(uint64_t offset);
  uint64_t Size() const { return size; }
  uint64_t Position() const { return pos; }

 private:
  FILE* file = nullptr;
  const uint8_t* memData = nullptr;  // not owned
  uint64_t size = 0;                 // bytes of the block or the file
  uint64_t pos = 0;                  // read position in either
};

// Opens a file named by the runtime ('\\' taken as '/') for reading; null for a
// missing file or anything but a plain file.
FILE* OpenImageFileForReading(const char* name, uint64_t* size);
