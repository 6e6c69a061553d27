/*
 * Builds and shows the message that closes an import. The import fills the public name lists
 * first; Text then turns them into one string, and Conclude picks between that text and the notice
 * that the project was not saved. Nothing here changes the lists, so the text can be built
 * repeatedly.
 */
#include "app/project/CImportSummary.h"

#include "platform/mfc-ui/core/AfxMessageBox.h"

namespace {

void AppendList(CString& text, const CString& head, const CStringArray& names) {
  // An empty list adds nothing, not even its heading, so callers can append each list without a
  // test.
  if (names.GetSize() == 0) return;
  text += head;
  for (const CString& name : names) text += "\n" + name;
}

// "1 area", "2 areas": the noun is given in the plural.
CString CountOf(int count, const CString& plural) {
  CString text;
  // The singular is made by cutting the last letter, so the noun must form its plural with a plain
  // "s": 1 with "areas" gives "1 area", 0 gives "0 areas".
  text.Format("%d %s", count, (count == 1 ? plural.Left(plural.GetLength() - 1) : plural).GetString());
  return text;
}

}  // namespace

CString CImportSummary::Text() const {
  CString text = CountOf(static_cast<int>(m_Added.GetSize()), m_Noun) + " added";
  AppendList(text,
             "\n\nFollowing " + m_Noun + " are not imported because already defined:", m_AlreadyDefined);
  AppendList(text, "\n\nFollowing " + m_Noun + " are not imported because their names are not valid:",
             m_InvalidNames);
  AppendList(text, "\n\nFollowing layers are not imported because their outlines are not closed:",
             m_OpenOutlinesOnly);
  AppendList(text, "\n\nFollowing layers are not imported because they hold no outline:", m_NoOutline);
  AppendList(text, "\n\nFollowing features could not be read:", m_Unreadable);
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
  const int added = static_cast<int>(m_Added.GetSize());
  const CString text = CString("The project file ") + projectPath + " could not be written: the " +
                       CountOf(added, m_Noun) +
                       (added == 1 ? " added is not saved." : " added are not saved.");
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// The return value follows saved alone: an import that added nothing still returns 1 when the save
// succeeded.
int CImportSummary::Conclude(bool saved, const char* projectPath) const {
  if (!saved) {
    ShowNotSaved(projectPath);
    return 0;
  }
  Show();
  return 1;
}
