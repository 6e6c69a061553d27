// Opening of files that a user names or a folder lists.
#pragma once

#include <string>

// A descriptor open for reading on the regular file `path`, or -1 with `reason` saying why
// (strerror's text, or "not a regular file"). A FIFO or a device is never opened: opening a FIFO
// waits for a writer that may never come. The caller closes the descriptor.
int OpenRegularFileForReading(const std::string& path, std::string& reason);
