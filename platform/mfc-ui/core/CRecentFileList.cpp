/*
 * Holds the recent paths in memory, newest first, and copies them from and to numbered profile
 * entries only in ReadList and WriteList.
 */
#include "platform/mfc-ui/core/CRecentFileList.h"

#include <algorithm>
#include <vector>

#include "platform/tools/GRV_Profile.h"

CRecentFileList::CRecentFileList(int size, const char* section, const char* entryFormat)
    : m_size(std::max(0, size)), m_section(section), m_entryFormat(entryFormat) {}

void CRecentFileList::Add(const char* path) {
  if (!path || !*path || m_size == 0) return;
  // Copied before the list changes, since path may point into one of its strings.
  const CString file(path);
  // With size 3, adding B to A, B, C gives B, A, C.
  m_files.erase(std::remove(m_files.begin(), m_files.end(), file), m_files.end());
  m_files.insert(m_files.begin(), file);
  if (GetCount() > m_size) m_files.resize(static_cast<std::size_t>(m_size));
}

void CRecentFileList::Remove(int index) {
  if (index < 0 || index >= GetCount()) return;
  m_files.erase(m_files.begin() + index);
}

void CRecentFileList::ReadList() {
  m_files.clear();
  std::vector<char> buffer(4096);
  for (int i = 1; i <= m_size; ++i) {
    CString key;
    key.Format(m_entryFormat, i);
    GRV_GetUserProfileString(m_section, key, "", buffer.data(), static_cast<int>(buffer.size()));
    // Blank entries are skipped, so File1 and File3 alone become indexes 0 and 1.
    if (buffer[0] != '\0') m_files.emplace_back(buffer.data());
  }
}

void CRecentFileList::WriteList() const {
  // Entries past the end are blanked, or removed files would return at the next ReadList.
  for (int i = 1; i <= m_size; ++i) {
    CString key;
    key.Format(m_entryFormat, i);
    GRV_WriteUserProfileString(m_section, key,
                               i <= GetCount() ? m_files[static_cast<std::size_t>(i - 1)].GetString() : "");
  }
}
