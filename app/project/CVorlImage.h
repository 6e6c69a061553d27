// One image of a project: where its file is, its name key, raster size and sample layout, and its
// orientation: the exterior orientation of a frame image with the camera passport of its interior
// orientation, or the rational polynomial coefficients of a satellite image with a GDAL RPC
// transformer built from them. An image is a satellite image exactly when it has the transformer.
//
// Image record of the project file (CVorlImage::Serialize; CArchive encodings), by the owning
// document's version (the current one when writing, the file's when reading):
//   int32 first value, int32 second value (both kept for the file)       version >= 100
//   string image path                                                     version >= 100
//   int32 RPC flag (1 satellite image, else 0)                            version >= 106
//   flag 1: 94 doubles of the RPC record, and the record ends:
//     line, sample, latitude, longitude, height offsets; line, sample, latitude, longitude,
//     height scales; 20 line-numerator, 20 line-denominator, 20 sample-numerator, 20
//     sample-denominator coefficients; minimum longitude, minimum latitude, maximum longitude,
//     maximum latitude
//   flag 0 (or version < 106):
//     string passport name                                                version >= 108
//     3 doubles projection centre X, Y, Z; 9 doubles rotation matrix, row by row
// A version-100-to-107 image takes the document's first passport.
//
// Owned by the document (deleted through the virtual destructor). User-interface thread only.
#pragma once

#include <gdal_alg.h>

#include <cstdint>

#include "platform/mfc/CString.h"
#include "platform/photogrammetry/COrientation.h"

class CArchive;
class CCameraPassport;
class CLadrimoDoc;
class GDALDataset;

class CVorlImage {
 public:
  explicit CVorlImage(CLadrimoDoc* document);
  virtual ~CVorlImage();
  CVorlImage(const CVorlImage&) = delete;
  CVorlImage& operator=(const CVorlImage&) = delete;

  // The image record (see above). Loading refuses (ReportBadData) RPC coefficients from which
  // GDAL cannot build a transformer.
  virtual void Serialize(CArchive& archive);

  // The image files a project takes: TIFF and JPEG (IsImageFileType), as the file dialogs offer.
  static constexpr const char* kImageFileFilters =
      "Imagery (*.tif *.tiff *.gtif *.gtiff *.jpg *.jpeg);;TIFF Images (*.tif *.tiff *.gtif *.gtiff);;"
      "JPG Images (*.jpg *.jpeg)";
  // Whether the path's extension is .jpg, .jpeg, .tif, .tiff, .gtif or .gtiff (any case).
  static bool IsImageFileType(const char* path);

  // Takes path and name key from path (both set even on failure), then the raster size, bytes per
  // sample of band 1 and band count from the dataset. 1 on success; 0 without a dataset or when
  // the file is not of a type the project takes (IsImageFileType). The dataset stays open (the
  // caller's).
  int Init(GDALDataset*& dataset, CString path);
  // Opens path read-only as a local file (OpenLocalRaster: a path from a project or an import
  // never makes GDAL reach the network), Init, closes it; 0 also when the file does not open. A
  // path that is refused as not local is named in the session log.
  int Open(CString path);

  BOOL IsSatellite() const { return m_hRpcTransformer != nullptr ? TRUE : FALSE; }
  // Replaces the RPC record and builds its transformer; FALSE (no transformer) when GDAL refuses.
  BOOL SetRpcInfo(const GDALRPCInfo& info);
  // The image's size in pixels for its marks and footprint: the passport's raster when it has
  // one, else the image's own.
  void GetFootprintSize(int& width, int& height) const;

  CLadrimoDoc* m_pDoc = nullptr;
  int32_t m_FirstValue = 1;   // kept for the project file
  int32_t m_SecondValue = 0;  // kept for the project file; 0 for a new image
  CString m_Path;             // full path of the image file
  CString m_Name;             // name key: file name without folder and extension, lower case
  int32_t m_Width = 0, m_Height = 0;
  int32_t m_BytesPerSample = 0;
  int32_t m_BandCount = 0;
  uint64_t m_hMarkerLayer = 0, m_hFootprintLayer = 0;          // "%s_N", "%s_FootPrint"
  uint64_t m_hRectangle = 0, m_hCircle = 0, m_hFootprint = 0;  // drawing entities
  CString m_PassportName;
  CCameraPassport* m_pPassport = nullptr;  // the document's, not owned
  fenx::COrientation m_Orientation{1.0};
  GDALRPCInfo m_RpcInfo{};
  void* m_hRpcTransformer = nullptr;  // owned

 private:
  void DestroyRpcTransformer();
  void ReadRecord(CArchive& archive, int version);
  void WriteRecord(CArchive& archive, int version) const;
};

// The number of doubles of an RPC record in the project file.
constexpr int kRpcRecordDoubles = 94;
// The RPC record in file order (94 doubles) and back.
void RpcInfoToDoubles(const GDALRPCInfo& info, double values[kRpcRecordDoubles]);
void RpcInfoFromDoubles(const double values[kRpcRecordDoubles], GDALRPCInfo& info);
