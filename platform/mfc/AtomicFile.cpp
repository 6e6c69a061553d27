#include "platform/mfc/AtomicFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <vector>

namespace {

constexpr const char* kTemporaryMark = ".tmp";

bool WriteAll(int descriptor, const char* data, size_t size) {
  for (size_t done = 0; done < size;) {
    const ssize_t n = ::write(descriptor, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Copies what is left of the source descriptor to the target descriptor.
bool CopyAll(int source, int target) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t n = ::read(source, buffer.data(), buffer.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    if (!WriteAll(target, buffer.data(), static_cast<size_t>(n))) return false;
  }
}

// Closes the temporary and renames it over path; on any failure it is removed and path untouched.
bool Complete(int descriptor, bool written, const std::string& temporary, const std::string& path) {
  written = (::close(descriptor) == 0) && written;
  if (!written || std::rename(temporary.c_str(), path.c_str()) != 0) {
    std::remove(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

int CreateTemporaryBeside(const std::string& path, std::string& temporary) {
  temporary.clear();
  if (path.empty()) return -1;
  // Beside the target, so that the rename stays on one file system and is atomic.
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    temporary = path + kTemporaryMark + std::to_string(random());
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor >= 0) return descriptor;
    if (errno != EEXIST) break;
  }
  temporary.clear();
  return -1;
}

std::string ClaimTemporaryBeside(const std::string& path) {
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(path, temporary);
  if (descriptor < 0) return std::string();
  ::close(descriptor);
  return temporary;
}

bool WriteFileAtomically(const std::string& path, const std::string& content) {
  const std::filesystem::path target(path);
  std::error_code error;
  if (target.has_parent_path()) std::filesystem::create_directories(target.parent_path(), error);
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(path, temporary);
  if (descriptor < 0) return false;
  return Complete(descriptor, WriteAll(descriptor, content.data(), content.size()), temporary, path);
}

bool CopyFileAtomically(const std::string& source, const std::string& target) {
  std::error_code error;
  if (std::filesystem::equivalent(source, target, error)) return false;
  const int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (input < 0) return false;
  std::string temporary;
  const int output = CreateTemporaryBeside(target, temporary);
  if (output < 0) {
    ::close(input);
    return false;
  }
  const bool copied = CopyAll(input, output);
  ::close(input);
  return Complete(output, copied, temporary, target);
}

int DetachOpenDescriptors(const std::string& path) {
  struct stat file;
  if (path.empty() || ::stat(path.c_str(), &file) != 0) return 0;
  const int nothing = ::open("/dev/null", O_RDWR | O_CLOEXEC);
  if (nothing < 0) return 0;
  int detached = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry("/proc/self/fd", error), end; !error && entry != end;
       entry.increment(error)) {
    const int descriptor = std::atoi(entry->path().filename().c_str());
    struct stat open;
    if (descriptor == nothing || ::fstat(descriptor, &open) != 0 || open.st_dev != file.st_dev ||
        open.st_ino != file.st_ino)
      continue;
    // dup2 swaps what the descriptor refers to in one step, so its holder never sees it closed.
    if (::dup3(nothing, descriptor, O_CLOEXEC) == descriptor) ++detached;
  }
  ::close(nothing);
  return detached;
}

bool IsTemporaryName(const std::string& name, const std::string& target) {
  const std::string prefix = target + kTemporaryMark;
  if (target.empty() || name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) return false;
  for (size_t i = prefix.size(); i < name.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return true;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string targetName = target.filename().string();
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
    std::error_code kind;
    if (!entry->is_regular_file(kind) || !IsTemporaryName(entry->path().filename().string(), targetName)) continue;
    std::error_code removal;
    if (std::filesystem::remove(entry->path(), removal)) ++removed;
  }
  return removed;
}
