// Raster products written under a temporary name.
#include "app/products/rasters/CProductFile.h"

#include <cpl_error.h>

#include <system_error>

namespace fs = std::filesystem;

namespace {

bool NoErrorSinceReset() { return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal; }

void RemoveQuietly(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

}  // namespace

CProductFile::CProductFile(fs::path target) : m_target(std::move(target)) {
  m_partial = m_target;
  m_partial += ".part";
  RemoveQuietly(m_partial);
}

CProductFile::~CProductFile() {
  if (!m_committed) RemoveQuietly(m_partial);
}

bool CProductFile::Commit() {
  std::error_code error;
  fs::rename(m_partial, m_target, error);
  m_committed = !error;
  return m_committed;
}

bool CProductFile::Flush(GDALDataset& dataset) {
  CPLErrorReset();
  dataset.FlushCache();
  return NoErrorSinceReset();
}

bool CProductFile::Close(GDALDatasetUniquePtr& dataset) {
  if (!dataset) return false;
  bool written = Flush(*dataset);
  CPLErrorReset();
  dataset.reset();
  return NoErrorSinceReset() && written;
}
