#include "app/project/CImportSummary.h"

#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

void AppendList(CString& text, const CString& head, const CStringArray& names) {
  if (names.GetSize() == 0) return;
  text += head;
  for (const CString& name : names) text += "\n" + name;
}

}  // namespace

CString CImportSummary::Text() const {
  CString text;
  text.Format("%d %s added", static_cast<int>(m_Added.GetSize()), m_Noun.GetString());
  AppendList(text, "\n\nFollowing " + m_Noun + " are not imported because already defined:", m_AlreadyDefined);
  AppendList(text, "\n\nFollowing " + m_Noun + " are not imported because their names are not valid:",
             m_InvalidNames);
  AppendList(text, "\n\nFollowing layers are not imported because their outlines are not closed:",
             m_OpenOutlinesOnly);
  AppendList(text, "\n\nFollowing layers are not imported because they hold no outline:", m_NoOutline);
  return text + LeftOutText(m_LeftOut);
}

CString CImportSummary::LeftOutText(const CStringArray& leftOut) {
  CString text;
  AppendList(text, "\n\nLeft out of the drawing when it was converted:", leftOut);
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
