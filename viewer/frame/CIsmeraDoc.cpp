#include "viewer/frame/CIsmeraDoc.h"

#include <cstdio>
#include <filesystem>

#include "platform/tools/GRV_Profile.h"

BOOL CIsmeraDoc::OnOpenDocument(const char* path) {
  if (path == nullptr) return FALSE;
  std::FILE* file = std::fopen(path, "rb");  // opened as the class library opens it; nothing is read
  if (file == nullptr) return FALSE;
  std::fclose(file);
  std::filesystem::path folder = std::filesystem::absolute(std::filesystem::path(path)).parent_path();
  m_Folder = (folder / "").string().c_str();
  return TRUE;
}

void CIsmeraDoc::SetTitle(const CString& title) {
  m_Title = title;
  if (m_TitleListener) m_TitleListener(m_Title);
}
