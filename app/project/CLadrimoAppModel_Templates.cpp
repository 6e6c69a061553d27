// The application's reconstruction templates: loading and saving their files.
#include <filesystem>
#include <memory>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CReconstructionTemplate.h"
#include "app/project/FolderFiles.h"
#include "app/project/ProjectNames.h"
#include "platform/mfc-ui/core/AfxMessageBox.h"

CString CLadrimoAppModel::TemplateFilePath(const char* name) const {
  return CString(
      (std::filesystem::path(m_TemplateFolder.ToStdString()) / (std::string(name) + ".qzrt")).string());
}

// Adds to the templates already in the map; a file with a stored name already there replaces that
// template.
void CLadrimoAppModel::LoadTemplates(CStringArray* skipped) {
  for (const std::filesystem::path& file : FindMatchingFiles(m_TemplateFolder.ToStdString(), "*.qzrt")) {
    auto read = std::make_unique<CReconstructionTemplate>();
    if (!ReadTemplateFile(file.string().c_str(), *read) || !IsValidTemplateName(read->m_Name)) {
      if (skipped) skipped->Add(CString(file.string()));
      continue;
    }
    // Only accepted files use up an id, and a replaced template's id is not given out again: two
    // files of one name leave a single template with 100001.
    read->m_CommandID = m_NextTemplateCommandId++;
    CReconstructionTemplate* earlier = nullptr;
    // The map does not own its raw pointers, so the replaced template must be deleted here.
    if (m_Templates.Lookup(read->m_Name, earlier)) delete earlier;
    // Copied first because release() empties read, and the order in which arguments are evaluated
    // is not fixed.
    const CString name = read->m_Name;
    m_Templates.SetAt(name, read.release());
  }
}

BOOL CLadrimoAppModel::SaveTemplates() {
  for (const auto* pair = m_Templates.PGetFirstAssoc(); pair; pair = m_Templates.PGetNextAssoc(pair)) {
    const CReconstructionTemplate* item = pair->value;
    // The name is checked before it becomes part of a path. Files written before a failure stay on
    // disk.
    if (!IsValidTemplateName(item->m_Name) || !WriteTemplateFile(TemplateFilePath(item->m_Name), *item)) {
      AfxMessageBox("Unable to add new template with this name", MB_OK | MB_ICONEXCLAMATION);
      return FALSE;
    }
  }
  return TRUE;
}

// The template remains owned by the map, so the pointer ends with its replacement or the model's
// destruction.
CReconstructionTemplate* CLadrimoAppModel::FindTemplate(const char* name) const {
  CReconstructionTemplate* found = nullptr;
  return name && m_Templates.Lookup(name, found) ? found : nullptr;
}
