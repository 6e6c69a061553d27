/*
 * Sets up and tears down the application model and finds its folders on disk. Each new model puts
 * itself in front of g_current and remembers the one before it, so models are expected to be
 * destroyed in reverse order of construction.
 */
#include "app/project/CLadrimoAppModel.h"

#include <filesystem>
#include <system_error>

#include "app/project/CReconstructionTemplate.h"
#include "platform/tools/GRV_Folders.h"

namespace {

CLadrimoAppModel* g_current = nullptr;

CString CommonAppDataFolder() {
  char buffer[4096] = {};
  if (!GRV_GetSpecialFolder(buffer, sizeof(buffer), CSIDL_COMMON_APPDATA, 1, 1)) return CString();
  return CString(buffer);
}

CString CreatedSubFolder(const CString& parent, const char* name) {
  // An empty parent is passed on as empty; otherwise the folder would be created relative to the
  // working directory.
  if (parent.IsEmpty()) return CString();
  const std::filesystem::path folder = std::filesystem::path(parent.ToStdString()) / name;
  std::error_code error;
  // With an error code the call reports a failure there instead of throwing.
  std::filesystem::create_directories(folder, error);
  return CString(folder.string());
}

}  // namespace

CLadrimoAppModel::CLadrimoAppModel() {
  m_TemplateFolder = CreatedSubFolder(CommonAppDataFolder(), "Template");
  InitEpsgDatumList(m_DatumList);
  m_pPrevious = g_current;
  g_current = this;
}

CLadrimoAppModel::~CLadrimoAppModel() {
  // The map holds raw pointers, so the templates are deleted before RemoveAll drops the entries.
  for (auto* pair = m_Templates.PGetFirstAssoc(); pair; pair = m_Templates.PGetNextAssoc(pair))
    delete pair->value;
  m_Templates.RemoveAll();
  if (g_current == this) g_current = m_pPrevious;
}

CLadrimoAppModel* CLadrimoAppModel::GetCurrent() { return g_current; }

CString CLadrimoAppModel::GetPassportsFolder() {
  return CreatedSubFolder(CreatedSubFolder(CommonAppDataFolder(), "Brund"), "passports");
}
