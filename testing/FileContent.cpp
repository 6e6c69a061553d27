#include "testing/FileContent.h"

#include <fstream>
#include <iterator>

namespace quivane::testing {

std::string FileContent(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace quivane::testing
