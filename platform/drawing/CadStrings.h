// Texts handed out by the kit's C-style calls.
#pragma once

#include <string>

// Copies text into buffer (size bytes, always terminated, cut to size - 1 bytes); the number of
// bytes copied, 0 without a buffer.
int CadCopyText(const std::string& text, char* buffer, int size);
// The extension of a path's file name in lower case, without the dot; "" when it has none.
std::string CadLowerExtension(const std::string& path);
