// Where the tools library finds the program's name and the user's folders (internal helpers).
// Thread-safe; environment variables are read at each call, so tests may change them.
#pragma once

#include <filesystem>
#include <string>

// The path named by the environment variable, made absolute; empty when unset or empty.
std::filesystem::path EnvironmentPath(const char* variable);

// An XDG base folder: $variable when set to an absolute path, else $HOME/fallback (the home
// folder from the password database when HOME is unset).
std::filesystem::path XdgFolder(const char* variable, const char* fallback);

// The running executable's file name ("ladrimo"); "quivane" when it cannot be found.
std::string ProgramName();
