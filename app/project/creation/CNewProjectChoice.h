// What the user chose for a new project (the results of the new-project dialog), as project
// creation takes it. Every table is keyed by the image name key (ImageNameKey: the lower-case
// file name without folder and extension).
#pragma once

#include <gdal_alg.h>

#include <cstdint>
#include <memory>

#include "app/project/PointListImport.h"
#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/mfc/CStringArray.h"
#include "platform/photogrammetry/CCameraPassport.h"

// The raster size of an image in pixels.
struct CImageSize {
  int32_t cx = 0;
  int32_t cy = 0;
};

using CRpcInfoMap = CMap<CString, LPCSTR, GDALRPCInfo, const GDALRPCInfo&>;
using CImageSizeMap = CMap<CString, LPCSTR, CImageSize, const CImageSize&>;

struct CNewProjectChoice {
  CString projectFolder;  // <location>/<name>, created by the dialog
  CString projectName;
  CString referenceSurfaceFile;               // the user's DEM; empty: the grid sampled from an SRTM tile
  std::unique_ptr<CCameraPassport> passport;  // null for satellite images
  CStringArray imagePaths;
  COrientationMap orientations;  // with the passport's interior orientation built in
  CRpcInfoMap rpcInfos;
  CImageSizeMap imageSizes;
};
