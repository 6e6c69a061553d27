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
