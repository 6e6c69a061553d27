#include "app/project/ProjectNames.h"

#include <cstring>
#include <filesystem>

#include "platform/tools/GRV_Files.h"

namespace {

// Names of the project folder's and the area folder's own files and folders. An area of such a
// name would share or overwrite them: its folder would be the screenshot folder, its true
// orthophoto <name>.tif the area mask AreaMap.tif, its files would be taken for the area's Grid
// folder or be deleted with the reports ("*report*.*").
constexpr const char* kReservedAreaNames[] = {"Grid", "ScreenShot", "AreaMap", "report"};

// A control character that the file-name rules of the tools library let through.
constexpr char kDelete = 0x7F;

bool HasNulByte(const CString& name) {
  return std::strlen(name.GetString()) != static_cast<size_t>(name.GetLength());
}

}  // namespace

BOOL IsValidAreaName(const char* name) {
  if (!IsValidTemplateName(name)) return FALSE;
  for (const char* reserved : kReservedAreaNames) {
    if (CString(name).CompareNoCase(reserved) == 0) return FALSE;
  }
  return TRUE;
}

BOOL IsValidTemplateName(const char* name) {
  return name != nullptr && GRV_IsValidFileName(name) == 0 && !std::strchr(name, kDelete) ? TRUE : FALSE;
}

BOOL IsValidProjectName(const char* name) { return IsValidTemplateName(name); }

BOOL IsValidAreaName(const CString& name) { return !HasNulByte(name) && IsValidAreaName(name.GetString()); }

BOOL IsValidTemplateName(const CString& name) {
  return !HasNulByte(name) && IsValidTemplateName(name.GetString());
}

BOOL IsValidProjectName(const CString& name) {
  return !HasNulByte(name) && IsValidProjectName(name.GetString());
}

CString ImageNameKey(const char* path) {
  CString separated(path);
  separated.Replace('\\', '/');
  CString key(std::filesystem::path(separated.ToStdString()).stem().string());
  key.MakeLower();
  return key;
}
