/*
 * Holds at most one GDAL dataset: Open, move assignment and the destructor all release it through
 * Close, which nulls the pointer so that a repeated call does nothing.
 */
#include "app/project/COverviewMosaicDataset.h"

#include <gdal_priv.h>

#include <utility>

#include "platform/tools/LocalPaths.h"

COverviewMosaicDataset::~COverviewMosaicDataset() { Close(); }

COverviewMosaicDataset::COverviewMosaicDataset(COverviewMosaicDataset&& other) noexcept
    : m_dataset(std::exchange(other.m_dataset, nullptr)) {}

COverviewMosaicDataset& COverviewMosaicDataset::operator=(COverviewMosaicDataset&& other) noexcept {
  // Without this test a self-move would close the dataset and lose it.
  if (this != &other) {
    Close();
    m_dataset = std::exchange(other.m_dataset, nullptr);
  }
  return *this;
}

bool COverviewMosaicDataset::Open(const char* path) {
  Close();
  m_dataset = OpenLocalRaster(path);
  return m_dataset != nullptr;
}

void COverviewMosaicDataset::Close() {
  if (m_dataset) GDALClose(m_dataset);
  m_dataset = nullptr;
}
