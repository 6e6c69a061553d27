// Writing fixture files field by field, in the project files' encodings, and small helpers that
// the project-model tests share.
#pragma once

#include <filesystem>
#include <string>

#include "platform/mfc/CArchive.h"
#include "platform/mfc/CMemFile.h"
#include "platform/mfc/CString.h"

namespace ladrimo::testing {

// Collects the fields of a file in the archive encodings (int32, double, bool, archive string).
class ArchiveBytes {
 public:
  ArchiveBytes();
  ~ArchiveBytes();
  template <class T>
  ArchiveBytes& operator<<(const T& value) {
    *m_archive << value;
    return *this;
  }
  ArchiveBytes& Str(const char* text) {
    *m_archive << CString(text);
    return *this;
  }
  // The archive, for records that write themselves (passports).
  CArchive& Archive() { return *m_archive; }
  // The bytes so far.
  std::string Bytes();

 private:
  CMemFile m_file;
  CArchive* m_archive;
};

void WriteBytes(const std::filesystem::path& path, const std::string& bytes);

}  // namespace ladrimo::testing
