/*
 * Copies texts into the fixed buffers of C-style callers and brings file extensions into one form
 * for comparing.
 */
#include "platform/drawing/CadStrings.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>

int CadCopyText(const std::string& text, char* buffer, int size) {
  if (!buffer || size <= 0) return 0;
  // One byte is kept for the terminator: "Layer" into 4 bytes becomes "Lay" and returns 3.
  const size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

std::string CadLowerExtension(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  // Takes unsigned char because std::tolower is undefined for negative values.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension;
}
