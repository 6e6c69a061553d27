// The running processes of a program, for tests of programs that start other programs detached.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace quivane::testing {

// The ids of the running processes of the program (its path, any spelling) whose only argument is
// the one given.
std::vector<pid_t> ProcessesOf(const std::filesystem::path& program, const std::string& argument);

}  // namespace quivane::testing
