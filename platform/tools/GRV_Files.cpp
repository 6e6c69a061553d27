/*
 * Answers questions about file sizes and file names; the size comes from the disk, while the name
 * is judged by its text alone.
 */
#include "platform/tools/GRV_Files.h"

#include <sys/stat.h>

#include <cstring>
#include <string>

namespace {

bool IsDeviceName(const std::string& name) {
  // The stem ends at the first dot, so "con.tar.gz" is tested as "CON".
  std::string stem = name.substr(0, name.find('.'));
  for (char& ch : stem) {
    if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
  }
  // Windows also ignores blanks before the extension ("CON .txt").
  while (!stem.empty() && stem.back() == ' ') stem.pop_back();
  if (stem == "CON" || stem == "PRN" || stem == "AUX" || stem == "NUL") return true;
  // Exactly four characters: "COM1" is a device, "COM0" and "COM10" are not.
  return stem.size() == 4 && (stem.compare(0, 3, "COM") == 0 || stem.compare(0, 3, "LPT") == 0) &&
         stem[3] >= '1' && stem[3] <= '9';
}

}  // namespace

LONGLONG GRV_GetFileSize(const char* path) {
  struct stat status {};
  // stat follows symbolic links, so a link to a regular file gives its target's size.
  if (!path || ::stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return static_cast<LONGLONG>(status.st_size);
}

int GRV_IsValidFileName(const char* name) {
  if (!name || !*name) return 1;
  const std::string text(name);
  if (text.size() > 255 || text == "." || text == "..") return 1;
  for (char ch : text) {
    // Where char is signed, UTF-8 bytes above 127 would be negative and count as control
    // characters without the cast.
    if (static_cast<unsigned char>(ch) < 32 || std::strchr("<>:\"/\\|?*", ch)) return 1;
  }
  if (text.back() == ' ' || text.back() == '.') return 1;
  return IsDeviceName(text) ? 1 : 0;
}
