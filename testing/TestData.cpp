/*
 * Locates test data: a non-empty environment variable overrides the built-in folder, and a lookup
 * that fails or errors gives an empty path instead of throwing.
 */
#include "testing/TestData.h"

#include <cstdlib>

namespace quivane::testing {

std::filesystem::path DataDir() {
  if (const char* env = std::getenv("QUIVANE_DATA_DIR"); env != nullptr && *env != '\0') return env;
  return QUIVANE_DEFAULT_DATA_DIR;
}

std::filesystem::path DataPath(const std::filesystem::path& relative) {
  std::filesystem::path path = DataDir() / relative;
  std::error_code ec;
  return std::filesystem::exists(path, ec) ? path : std::filesystem::path();
}

}  // namespace quivane::testing
