// The private work folder of one ground-filter run.
#include "app/products/rasters/GroundFilterWorkFolder.h"

#include <stdlib.h>

#include <string>
#include <system_error>

#include "platform/tools/GRV_Folders.h"

CGroundFilterWorkFolder::CGroundFilterWorkFolder() { Create(SharedParent()); }

CGroundFilterWorkFolder::CGroundFilterWorkFolder(const std::filesystem::path& parent) { Create(parent); }

CGroundFilterWorkFolder::~CGroundFilterWorkFolder() {
  if (m_path.empty()) return;
  std::error_code ignored;
  std::filesystem::remove_all(m_path, ignored);
}

std::filesystem::path CGroundFilterWorkFolder::SharedParent() {
  char buffer[4096] = {};
  if (!GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 1)) return {};
  return std::filesystem::path(buffer) / "GroundFiltering";
}

void CGroundFilterWorkFolder::Create(const std::filesystem::path& parent) {
  if (parent.empty()) return;
  std::error_code error;
  std::filesystem::create_directories(parent, error);
  std::string pattern = (parent / "run-XXXXXX").string();
  if (mkdtemp(pattern.data())) m_path = pattern;
}
