// The message that ends an import of areas or tiles:
//   "%d <noun> added" ("1 area added" for one)
//   "\n\nFollowing <noun> are not imported because already defined:" and "\n<name>" per name
//   "\n\nFollowing <noun> are not imported because their names are not valid:" and "\n<name>"
//   "\n\nFollowing layers are not imported because their outlines are not closed:" and "\n<name>"
//   "\n\nFollowing layers are not imported because they hold no outline:" and "\n<name>"
//   "\n\nFollowing features could not be read:" and "\nfeature <index>: <why>" per feature
//   "\n\nLeft out of the drawing when it was converted:" and "\n<count> <kind>" per kind
// (each list only when it is not empty), with the information icon when at least one was added,
// else the exclamation icon. When the project could not be saved after the import:
//   "The project file <path> could not be written: the %d <noun> added are not saved." ("the 1 area
//   added is not saved.")
#pragma once

#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"

class CImportSummary {
 public:
  // noun: what is imported, in the plural ("areas", "tiles").
  explicit CImportSummary(const char* noun) : m_Noun(noun) {}

  CString Text() const;
  // Shows the text (AfxMessageBox).
  void Show() const;
  // Shows, instead of the text, that the project file at projectPath could not be written, so
  // that what was imported is in the open project only (exclamation icon).
  void ShowNotSaved(const char* projectPath) const;
  // The end of an import: the text when the project was saved after it (1), else ShowNotSaved (0).
  int Conclude(bool saved, const char* projectPath) const;
  // The list of what the conversion left out as the text ends it; "" for an empty list. A failed
  // conversion says it too.
  static CString LeftOutText(const CStringArray& leftOut);

  CStringArray m_Added;
  CStringArray m_AlreadyDefined;
  CStringArray m_InvalidNames;
  CStringArray m_OpenOutlinesOnly;  // layers whose polylines are all open
  CStringArray m_NoOutline;         // layers without a polyline (empty, or texts and points only)
  CStringArray m_Unreadable;        // "feature <index>: <why>" per feature of the file that could not be read
  CStringArray m_LeftOut;

 private:
  CString m_Noun;
};
