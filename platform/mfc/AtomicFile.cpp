#include "platform/mfc/AtomicFile.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <random>
#include <vector>

namespace {

// This suite's word: no name a user gives a file starts with a dot and carries it before a process id.
constexpr const char* kTemporaryMark = ".quivane-";
constexpr size_t kProcessDigits = 10;  // a pid_t
constexpr size_t kUniqueDigits = 20;   // an unsigned long long

// Reads the digits at name[at...] (one to `most`, no leading zero) into value; the index after
// them, or npos.
size_t ReadNumber(const std::string& name, size_t at, size_t most, unsigned long long& value) {
  size_t end = at;
  value = 0;
  while (end < name.size() && end - at < most && std::isdigit(static_cast<unsigned char>(name[end])))
    value = value * 10 + static_cast<unsigned long long>(name[end++] - '0');
  if (end == at || (name[at] == '0' && end - at > 1)) return std::string::npos;
  return end;
}

// Reads "<process id>-<digits>" at name[at...]: the index after it (then the name ends or goes on
// with a dot and more) and the process; npos when the name is not that.
size_t ReadMarkedRest(const std::string& name, size_t at, long& processId) {
  unsigned long long process = 0, unique = 0;
  const size_t dash = ReadNumber(name, at, kProcessDigits, process);
  if (dash == std::string::npos || dash >= name.size() || name[dash] != '-' || process == 0 ||
      process > static_cast<unsigned long long>(std::numeric_limits<pid_t>::max()))
    return std::string::npos;
  const size_t end = ReadNumber(name, dash + 1, kUniqueDigits, unique);
  if (end == std::string::npos || (end < name.size() && (name[end] != '.' || end + 1 == name.size())))
    return std::string::npos;
  processId = static_cast<long>(process);
  return end;
}

// The process of a name "." + target + mark + rest, or 0; whole: nothing may follow the rest.
long MarkedProcess(const std::string& name, const std::string& target, bool whole) {
  const std::string prefix = "." + target + kTemporaryMark;
  if (target.empty() || name.compare(0, prefix.size(), prefix) != 0) return 0;
  long process = 0;
  const size_t end = ReadMarkedRest(name, prefix.size(), process);
  if (end == std::string::npos || (whole && end != name.size())) return 0;
  return process;
}

// A process that exists, even one of another user, may still be writing; only one that the system
// does not know is gone. A process id reused since keeps its leftovers for later: never the harm.
bool ProcessIsGone(long processId) { return ::kill(static_cast<pid_t>(processId), 0) != 0 && errno == ESRCH; }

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
    temporary = TemporaryPathFor(path, static_cast<long>(::getpid()), random());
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

std::string TemporaryPathFor(const std::string& path, long processId, unsigned long long unique) {
  const std::filesystem::path target(path);
  const std::string name = "." + target.filename().string() + kTemporaryMark + std::to_string(processId) +
                           "-" + std::to_string(unique);
  return (target.parent_path() / name).string();
}

bool IsTemporaryName(const std::string& name, const std::string& target) {
  return MarkedProcess(name, target, true) != 0;
}

bool IsTemporaryOfNoOtherProcess(const std::string& name, const std::string& target) {
  const long process = MarkedProcess(name, target, true);
  return process != 0 && (process == static_cast<long>(::getpid()) || ProcessIsGone(process));
}

bool IsMarkedTemporaryName(const std::string& name) {
  if (name.empty() || name[0] != '.') return false;
  const std::string mark(kTemporaryMark);
  for (size_t at = name.find(mark, 1); at != std::string::npos; at = name.find(mark, at + 1)) {
    long process = 0;
    if (ReadMarkedRest(name, at + mark.size(), process) != std::string::npos) return true;
  }
  return false;
}

int RemoveStaleTemporaries(const std::string& path) {
  const std::filesystem::path target(path);
  const std::string targetName = target.filename().string();
  const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
  int removed = 0;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(folder, error), end; !error && entry != end;
       entry.increment(error)) {
    // A link or a folder under such a name was never a writer's: left alone.
    std::error_code kind;
    if (!entry->is_regular_file(kind) || entry->is_symlink(kind)) continue;
    const long process = MarkedProcess(entry->path().filename().string(), targetName, false);
    if (process == 0 || !ProcessIsGone(process)) continue;
    std::error_code removal;
    if (std::filesystem::remove(entry->path(), removal)) ++removed;
  }
  return removed;
}
