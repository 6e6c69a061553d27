// Writing a whole file so that readers see either the old or the new content, never a part:
// the content goes to a new file beside the target, which is then renamed over it.
// Thread-safe.
#pragma once

#include <string>

// Writes content to path, creating the folder when missing. The new file gets the permissions
// of any file the user creates. False (with the old file untouched) when any step fails.
bool WriteFileAtomically(const std::string& path, const std::string& content);
