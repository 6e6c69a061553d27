// Whole files as strings, for tests that compare what a writer produced.
#pragma once

#include <filesystem>
#include <string>

namespace quivane::testing {

// The bytes of the file, unchanged; empty when it cannot be read.
std::string FileContent(const std::filesystem::path& path);

}  // namespace quivane::testing
