// A benchmark program's own option beside Google Benchmark's flags, and its answer to --help.
#pragma once

#include <vector>

// The program's arguments without those that begin with `prefix` (such as "--points="), for
// benchmark::Initialize; `value` receives the text after the prefix of the last of them, and is
// left as it is when there is none.
std::vector<char*> ArgumentsWithout(int argc, char** argv, const char* prefix, const char*& value);

// True when an argument after the program's name is "--help" or "-h": the program prints its usage
// and does nothing else (a folder argument is never taken for one of these).
bool AsksForHelp(int argc, char** argv);
