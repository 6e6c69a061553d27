/*
 * Splits a program's own option from the arguments by prefix and looks for a help flag; the kept
 * pointers still refer to argv's strings, so no text is copied or freed.
 */
#include "bench/support/BenchmarkArguments.h"

#include <cstring>

std::vector<char*> ArgumentsWithout(int argc, char** argv, const char* prefix, const char*& value) {
  const size_t length = std::strlen(prefix);
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], prefix, length) == 0) {
      value = argv[i] + length;
    } else {
      arguments.push_back(argv[i]);
    }
  }
  return arguments;
}

bool AsksForHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return true;
  }
  return false;
}
