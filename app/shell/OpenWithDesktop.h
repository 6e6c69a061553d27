// Reports, the tutorial and folders opened with the desktop's program for them, by the commands
// that show them. User-interface thread only.
#pragma once

#include <filesystem>

// Opens the file or folder with GRV_ShellExecute (verb and show as it takes them), which waits a
// little for the desktop's opener. When it cannot, a warning box names the path and why: it does
// not exist, xdg-open is missing or cannot be started, or xdg-open failed (its exit status and
// what that means, or the signal that ended it). True when it was opened.
bool OpenWithDesktop(const std::filesystem::path& document, const char* verb = "open", int show = 1);
