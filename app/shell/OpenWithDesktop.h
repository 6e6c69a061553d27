// Reports, the tutorial and folders opened with the desktop's program for them, by the commands
// that show them. User-interface thread only.
#pragma once

#include <filesystem>

// Opens the file or folder with GRV_ShellExecute (verb and show as it takes them). When it cannot,
// a warning box names the path and why: it does not exist, or no desktop program could be started
// to open it (xdg-open missing or failing). True when the program was started.
bool OpenWithDesktop(const std::filesystem::path& document, const char* verb = "open", int show = 1);
