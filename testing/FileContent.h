// Whole files as strings and the entries of folders, for tests that compare what a writer produced.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace quivane::testing {

// The bytes of the file, unchanged; empty when it cannot be read.
std::string FileContent(const std::filesystem::path& path);

// The names of the entries of a folder (files, folders, links), sorted: what a writer left there.
std::vector<std::string> FolderEntries(const std::filesystem::path& folder);

}  // namespace quivane::testing
