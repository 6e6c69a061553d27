/*
 * Builds one-line texts about memory, the operating system and the version. Both memory texts go
 * through ReadMemoryStatus, which reads the kernel's files afresh on each call. The file readers
 * report a missing value as a negative number, which is clamped to 0 before it can reach a text.
 */
#include "platform/tools/GRV_System.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#ifndef QUIVANE_VERSION_TEXT
#define QUIVANE_VERSION_TEXT "0.0.0"
#endif

namespace {

constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

struct MemoryStatus {
  double totalMB = 0.0;
  double availableMB = 0.0;
};

// A field of /proc/meminfo in megabytes, or a negative value when it is missing.
double ReadMeminfoMB(const std::string& field) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  double kilobytes = 0.0;
  std::string unit;
  while (in >> name >> kilobytes) {
    // Drops the rest of the line, so lines with and without a unit both leave the stream at the
    // next name.
    std::getline(in, unit);
    if (name == field + ":") return kilobytes / 1024.0;
  }
  return -1.0;
}

// A number of bytes from a control-group file, or a negative value when the file is missing or
// says "max" (no limit).
double ReadCgroupMB(const char* path) {
  std::ifstream in(path);
  std::string text;
  if (!(in >> text) || text == "max") return -1.0;
  try {
    return static_cast<double>(std::stoull(text)) / kBytesPerMegabyte;
  } catch (...) {
    // stoull throws on a text that is no number or is too large; both count as no value.
    return -1.0;
  }
}

MemoryStatus ReadMemoryStatus() {
  MemoryStatus status;
  status.totalMB = std::max(ReadMeminfoMB("MemTotal"), 0.0);
  status.availableMB = std::max(ReadMeminfoMB("MemAvailable"), 0.0);
  const double limit = ReadCgroupMB("/sys/fs/cgroup/memory.max");
  const double used = ReadCgroupMB("/sys/fs/cgroup/memory.current");
  // A limit at or above the physical memory restricts nothing, so the machine's own figures stay.
  if (limit > 0.0 && limit < status.totalMB) {
    status.totalMB = limit;
    // With a limit of 2048, 1500 used and 8000 available on the machine, 548 remain; usage above
    // the limit gives 0, and unreadable usage counts as 0.
    status.availableMB = std::min(status.availableMB, std::max(limit - std::max(used, 0.0), 0.0));
  }
  return status;
}

std::string OsReleaseName() {
  std::ifstream in("/etc/os-release");
  std::string line;
  const std::string key = "PRETTY_NAME=";
  while (std::getline(in, line)) {
    if (line.compare(0, key.size(), key) != 0) continue;
    std::string value = line.substr(key.size());
    // Quotes are removed only as a matching pair; the size check keeps a lone quote from pairing
    // with itself.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return "Linux";
}

}  // namespace

CString GRV_GetFreeRam() {
  CString text;
  text.Format("%lld", static_cast<long long>(ReadMemoryStatus().availableMB));
  return text;
}

CString GRV_GetRAMInfo() {
  const MemoryStatus status = ReadMemoryStatus();
  // The guard avoids dividing by zero when the total could not be read; 4000 available of 16000
  // gives 75.
  const double usedPercent = status.totalMB > 0.0 ? 100.0 * (1.0 - status.availableMB / status.totalMB) : 0.0;
  CString text;
  text.Format("RAM %d%% used - %lld MB free of %lld MB", static_cast<int>(usedPercent + 0.5),
              static_cast<long long>(status.availableMB), static_cast<long long>(status.totalMB));
  return text;
}

CString GRV_GetOSInfo() {
  std::string text = OsReleaseName();
  utsname names{};
  if (uname(&names) == 0) {
    text += " - ";
    text += names.sysname;
    text += ' ';
    text += names.release;
    text += ' ';
    text += names.machine;
  }
  return CString(text);
}

BOOL GRV_GetVersionInfo(const char* module, CString& version, CString& other) {
  (void)module;
  version = QUIVANE_VERSION_TEXT;
  other = "Quivane";
  return TRUE;
}
