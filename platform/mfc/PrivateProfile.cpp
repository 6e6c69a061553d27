/*
 * Reads and writes single INI values by loading the whole file into a fresh CProfileFile on each
 * call, so no content is kept between calls. Both profile functions share one mutex, and a write
 * holds it from load to save so that a change made by another thread in between is not lost.
 */
#include "platform/mfc/PrivateProfile.h"

#include <cstring>
#include <mutex>

#include "platform/mfc/CProfileFile.h"
#include "platform/mfc/FilePaths.h"

namespace {

std::mutex g_profileMutex;

}  // namespace

DWORD CopyToProfileBuffer(const char* text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (!text) text = "";
  size_t length = std::strlen(text);
  if (length > size - 1) {
    // With size 5 and a text of "abc" plus a two-byte character, length drops from 5 to 4; text[4]
    // is a continuation byte, so it ends at 3.
    length = size - 1;
    // Step back over continuation bytes so that no character is cut in two.
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  }
  std::memcpy(buffer, text, length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  CString value(defaultValue);
  if (section && key && fileName) {
    const std::lock_guard<std::mutex> lock(g_profileMutex);
    CProfileFile profile;
    CString stored;
    if (profile.Load(fileName) && profile.GetString(section, key, stored)) value = stored;
  }
  return CopyToProfileBuffer(value, buffer, size);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section || !fileName) return FALSE;
  const std::lock_guard<std::mutex> lock(g_profileMutex);
  CProfileFile profile;
  // A missing file starts empty; one that is there but cannot be read is not replaced.
  if (!profile.Load(fileName) && PathExists(fileName)) return FALSE;
  // The key is tested before the value, so a null key removes the section even when a value is
  // given.
  if (!key) {
    profile.RemoveSection(section);
  } else if (!value) {
    profile.RemoveKey(section, key);
  } else if (!profile.SetString(section, key, value)) {
    return FALSE;
  }
  return profile.Save(fileName);
}
