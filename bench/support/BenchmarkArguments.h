// A benchmark program's own option beside Google Benchmark's flags.
#pragma once

#include <vector>

// The program's arguments without those that begin with `prefix` (such as "--points="), for
// benchmark::Initialize; `value` receives the text after the prefix of the last of them, and is
// left as it is when there is none.
std::vector<char*> ArgumentsWithout(int argc, char** argv, const char* prefix, const char*& value);
