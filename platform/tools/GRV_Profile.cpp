/*
 * Reads and writes settings by passing each call to the private-profile functions with this
 * program's INI path. The path is worked out anew each time, so a changed environment variable
 * takes effect at the next call.
 */
#include "platform/tools/GRV_Profile.h"

#include <filesystem>

#include "platform/mfc/PrivateProfile.h"
#include "platform/tools/GRV_Environment.h"

namespace {

std::filesystem::path ProfileFolder() {
  const std::filesystem::path overridden = EnvironmentPath("QUIVANE_CONFIG_DIR");
  if (!overridden.empty()) return overridden;
  return XdgFolder("XDG_CONFIG_HOME", ".config") / "quivane";
}

}  // namespace

CString GRV_GetUserProfilePath() { return CString((ProfileFolder() / (ProgramName() + ".ini")).string()); }

int GRV_GetUserProfileString(const char* section, const char* key, const char* defaultValue, char* buffer,
                             int size) {
  if (!buffer || size <= 0) return 0;
  return static_cast<int>(GetPrivateProfileStringA(section, key, defaultValue, buffer,
                                                   static_cast<DWORD>(size), GRV_GetUserProfilePath()));
}

BOOL GRV_WriteUserProfileString(const char* section, const char* key, const char* value) {
  // In the Windows function of this name a null key or value deletes entries; refusing null keeps
  // this call to storing.
  if (!section || !key || !value) return FALSE;
  return WritePrivateProfileStringA(section, key, value, GRV_GetUserProfilePath());
}
