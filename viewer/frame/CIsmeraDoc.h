// The viewer's document: one folder of cloud tiles. It reads and writes no file of its own.
#pragma once

#include "platform/mfc-ui/core/CDocument.h"

class CIsmeraView;

// A document comes from a chosen folder (OnNewDocument) or from an opened file, whose folder it
// takes (OnOpenDocument); its view loads that folder in its initial update. The title (the
// child frame's tab) becomes the folder's name from Info.ini once the view has loaded it.
class CIsmeraDoc : public CDocument {
 public:
  CIsmeraDoc();

  // Asks for a folder, starting at the profile's "Ismera"/"LastFolder"; FALSE when none was
  // chosen. The choice is stored back before the view loads it.
  BOOL OnNewDocument() override;
  // Takes the folder of the file at `path` (with a final separator); FALSE when the file cannot
  // be opened. The file's extension plays no part, and nothing is read from the file.
  BOOL OnOpenDocument(const char* path) override;
  // Closes as the base does, except while the view is busy (nothing happens) or while one of its
  // operations is running (the close waits for it; further requests meanwhile add nothing).
  void OnCloseDocument() override;
  void SetTitle(const char* title) override;

  CString GetCloudFolder() const { return m_Folder; }
  void SetCloudFolder(const CString& folder) { m_Folder = folder; }
  CIsmeraView* GetFirstView() const;

 private:
  CString m_Folder;
  bool m_CloseDeferred = false;  // a close waits for the view's operation to end
};
