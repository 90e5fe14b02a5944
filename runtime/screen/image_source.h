// Where the image readers take their bytes from: a file on disk or a live
// "mem://" block, read through the bounded source of the files layer, which
// delivers every byte asked for or fails and never reads past the end. Also where
// a reader leaves why it failed, for the one line the loader logs.
#pragma once
#include <cstdio>
#include <string>

#include "runtime/files/media_archive_format.h"

// Opens name as source: a "mem://" name reads its live block, any other a file
// ('\\' taken as '/'). False for an empty name, a "mem://" name of no live
// block, a missing file, a directory or anything else that is not a plain file.
bool OpenImageSource(ArchiveSource& source, const char* name);

// Opens a file named by the runtime ('\\' taken as '/') for reading; null for a
// missing file or anything but a plain file.
FILE* OpenImageFileForReading(const char* name);

// Keeps reason as the answer of LastImageError (rgba_image.h) and returns false,
// so that a reader fails with `return FailImageRead("...")`.
bool FailImageRead(const std::string& reason);
