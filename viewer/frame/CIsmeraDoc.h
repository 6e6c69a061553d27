// The viewer's document: one folder of cloud tiles. It reads and writes no file of its own.
#pragma once

#include <functional>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CIsmeraView;

// A document comes from a chosen folder (OnNewDocument) or from an opened file, whose folder it
// takes (OnOpenDocument); its view loads that folder in its initial update. The title (shown on
// the child frame's tab) becomes the folder's name from Info.ini once the view has loaded it.
class CIsmeraDoc {
 public:
  CIsmeraDoc() = default;

  // Asks for a folder, starting at the profile's "Ismera"/"LastFolder"; FALSE when none was
  // chosen. The choice is stored back before the view loads it.
  BOOL OnNewDocument();
  // Takes the folder of the file at `path` (with a final separator); FALSE when the file cannot
  // be opened. The file's extension plays no part.
  BOOL OnOpenDocument(const char* path);

  CString GetCloudFolder() const { return m_Folder; }
  void SetCloudFolder(const CString& folder) { m_Folder = folder; }

  const CString& GetTitle() const { return m_Title; }
  void SetTitle(const CString& title);
  // Called with the new title whenever it changes (the child frame shows it).
  void SetTitleListener(std::function<void(const CString&)> listener) { m_TitleListener = std::move(listener); }

  void SetView(CIsmeraView* view) { m_View = view; }
  CIsmeraView* GetFirstView() const { return m_View; }

 private:
  CString m_Folder;
  CString m_Title = "Ismera";
  CIsmeraView* m_View = nullptr;
  std::function<void(const CString&)> m_TitleListener;
};
