// The overview mosaic of a project (PatchMosaic.tif) as its document holds it open: the drawing
// view paints the mosaic's pixels from it. It has one owner, the document's contents; opening a
// project opens it, a rebuilt mosaic replaces it, and it is closed with the document. GDAL's
// headers stay out of here, as the document's header is included everywhere.
#pragma once

class GDALDataset;

class COverviewMosaicDataset {
 public:
  COverviewMosaicDataset() = default;
  ~COverviewMosaicDataset();
  COverviewMosaicDataset(const COverviewMosaicDataset&) = delete;
  COverviewMosaicDataset& operator=(const COverviewMosaicDataset&) = delete;
  // Moving hands the open dataset over (the document's contents are swapped whole).
  COverviewMosaicDataset(COverviewMosaicDataset&& other) noexcept;
  COverviewMosaicDataset& operator=(COverviewMosaicDataset&& other) noexcept;

  // Closes what it holds, then opens the mosaic at path read-only as a local file; false when it
  // cannot be opened (nothing is held then).
  bool Open(const char* path);
  void Close();
  // The open dataset, null when none is; it stays the holder's to close.
  GDALDataset* Get() const { return m_dataset; }

 private:
  GDALDataset* m_dataset = nullptr;
};
