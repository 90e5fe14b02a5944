// What GL window creation tells the user when only software OpenGL is found.
#pragma once
#include <string>

// Up to 2047 bytes of the file, as a text (it ends at a zero byte); "" when the
// file is missing or empty.
std::string ReadDriverWarningText(const char* fileName);
