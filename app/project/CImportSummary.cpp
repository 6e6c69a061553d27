#include "app/project/CImportSummary.h"

#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

void AppendList(CString& text, const char* head, const CString& noun, const CStringArray& names) {
  if (names.GetSize() == 0) return;
  text.AppendFormat(head, noun.GetString());
  for (const CString& name : names) text += "\n" + name;
}

}  // namespace

CString CImportSummary::Text() const {
  CString text;
  text.Format("%d %s added", static_cast<int>(m_Added.GetSize()), m_Noun.GetString());
  AppendList(text, "\n\nFollowing %s are not imported because already defined:", m_Noun, m_AlreadyDefined);
  AppendList(text, "\n\nFollowing %s are not imported because their names are not valid:", m_Noun, m_InvalidNames);
  AppendList(text, "\n\nLeft out of the drawing when it was converted:", m_Noun, m_LeftOut);
  return text;
}

void CImportSummary::Show() const {
  AfxMessageBox(Text(), MB_OK | (m_Added.GetSize() > 0 ? MB_ICONINFORMATION : MB_ICONEXCLAMATION));
}

void CImportSummary::ShowNotSaved(const char* projectPath) const {
  CString text;
  text.Format("The project file %s could not be written: the %d %s added are not saved.", projectPath,
              static_cast<int>(m_Added.GetSize()), m_Noun.GetString());
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

int CImportSummary::Conclude(bool saved, const char* projectPath) const {
  if (!saved) {
    ShowNotSaved(projectPath);
    return 0;
  }
  Show();
  return 1;
}
