// Small text files read whole, only when regular and within a size bound.
#include "platform/mfc/SmallFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Closes the descriptor on every way out.
class CDescriptor {
 public:
  explicit CDescriptor(int descriptor) : m_descriptor(descriptor) {}
  ~CDescriptor() {
    if (m_descriptor >= 0) ::close(m_descriptor);
  }
  CDescriptor(const CDescriptor&) = delete;
  CDescriptor& operator=(const CDescriptor&) = delete;
  int Get() const { return m_descriptor; }

 private:
  int m_descriptor;
};

// Reads until the end or until more than maxBytes came: false for a read error or too many bytes.
bool ReadAtMost(int descriptor, std::uintmax_t maxBytes, std::string& content) {
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    content.append(buffer, static_cast<size_t>(got));
    if (content.size() > maxBytes) return false;
  }
}

}  // namespace

bool ReadSmallFile(const std::filesystem::path& path, std::uintmax_t maxBytes, std::string& content) {
  content.clear();
  if (path.empty()) return false;
  // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
  const CDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.Get() < 0) return false;
  struct stat status {};
  if (::fstat(file.Get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<std::uintmax_t>(status.st_size) > maxBytes) {
    return false;
  }
  if (ReadAtMost(file.Get(), maxBytes, content)) return true;
  content.clear();
  return false;
}
