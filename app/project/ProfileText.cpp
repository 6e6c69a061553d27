#include "app/project/ProfileText.h"

#include <vector>

#include "platform/tools/GRV_Profile.h"

CString GetProfileText(const char* section, const char* key, const char* defaultValue) {
  // A value that fills the buffer may have been cut: read again with a larger one.
  for (int size = 4096;; size *= 4) {
    std::vector<char> buffer(static_cast<size_t>(size));
    const int copied = GRV_GetUserProfileString(section, key, defaultValue, buffer.data(), size);
    if (copied < size - 8 || size >= (1 << 24)) return CString(buffer.data());
  }
}
