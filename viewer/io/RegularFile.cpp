/*
 * Opens a file by name after checking its type twice: once on the name, so that a FIFO or device
 * is turned away unopened, and once on the descriptor, because the name may have changed hands in
 * between.
 */
#include "viewer/io/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

const char* kNotRegular = "not a regular file";

}  // namespace

int OpenRegularFileForReading(const std::string& path, std::string& reason) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file is accepted.
  if (::stat(path.c_str(), &status) != 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (!S_ISREG(status.st_mode)) {
    reason = kNotRegular;
    return -1;
  }
  // Without waiting, should the name have been given to a FIFO since: the descriptor tells.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    reason = kNotRegular;
    return -1;
  }
  return descriptor;
}
