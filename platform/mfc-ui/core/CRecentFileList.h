// The recent-file list of a program, MFC's CRecentFileList: the newest file first, at most the
// size given, kept in the program's profile under the section "Recent File List" with the keys
// "File1", "File2", ... User-interface thread only.
#pragma once

#include <vector>

#include "platform/mfc/CString.h"
#include "platform/mfc/MfcTypes.h"

class CRecentFileList {
 public:
  explicit CRecentFileList(int size, const char* section = "Recent File List",
                           const char* entryFormat = "File%d");

  // Puts the path first (a path already in the list moves up; the oldest falls off).
  void Add(const char* path);
  void Remove(int index);
  int GetSize() const { return m_size; }
  int GetCount() const { return static_cast<int>(m_files.size()); }
  const CString& operator[](int index) const { return m_files.at(static_cast<std::size_t>(index)); }
  const std::vector<CString>& GetFiles() const { return m_files; }

  void ReadList();
  void WriteList() const;

 private:
  int m_size;
  CString m_section;
  CString m_entryFormat;
  std::vector<CString> m_files;
};
