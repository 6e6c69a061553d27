// Where the real test data lies (see the data folder's README for sources and conventions).
#pragma once

#include <filesystem>

namespace quivane::testing {

// The data folder: $QUIVANE_DATA_DIR when set, else the folder configured at build time.
std::filesystem::path DataDir();

// DataDir() / relative, or an empty path when that file or folder does not exist, so that
// tests can skip with a clear message: if (p.empty()) GTEST_SKIP() << "...";
std::filesystem::path DataPath(const std::filesystem::path& relative);

}  // namespace quivane::testing
