/*
 * Describes one project image: its file, its raster size and how it is oriented. Open reads the
 * raster's properties through Init and closes the file again. The orientation is either a set of
 * rational polynomial coefficients with a GDAL transformer, which this object owns, or a passport
 * with a projection centre and rotation. The project record holds one of the two, chosen by a flag
 * from version 106 on, and WriteRecord and ReadRecord must keep the same field order.
 */
#include "app/project/CVorlImage.h"

#include <gdal_priv.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/common/SessionLog.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/ProjectNames.h"
#include "platform/mfc/CArchive.h"
#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/tools/GRV_PumpMessages.h"
#include "platform/tools/LocalPaths.h"

namespace {

constexpr const char* kAcceptedExtensions[] = {".jpg", ".jpeg", ".tif", ".tiff", ".gtif", ".gtiff"};

// Paths written on Windows keep their backslashes; they separate folders there too.
std::filesystem::path SeparatedPath(const CString& path) {
  // Where only a slash separates folders, "D:\v1.2\scan" would be a single file name with the
  // extension ".2\scan"; after the replacement it has none.
  CString separated = path;
  separated.Replace('\\', '/');
  return std::filesystem::path(separated.ToStdString());
}

}  // namespace

// A null path is treated as empty and gives false; case is ignored, so "A.TIF" is accepted.
bool CVorlImage::IsImageFileType(const char* path) {
  const CString extension(SeparatedPath(path ? path : "").extension().string());
  return std::any_of(std::begin(kAcceptedExtensions), std::end(kAcceptedExtensions),
                     [&](const char* accepted) { return extension.CompareNoCase(accepted) == 0; });
}

// Fills places 0 to 93: 10 offsets and scales, four groups of 20 coefficients from 10, 30, 50 and
// 70, then 4 bounds from 90. This order is the file format, and RpcInfoFromDoubles relies on it.
void RpcInfoToDoubles(const GDALRPCInfo& info, double values[kRpcRecordDoubles]) {
  const double head[10] = {info.dfLINE_OFF,   info.dfSAMP_OFF,    info.dfLAT_OFF,    info.dfLONG_OFF,
                           info.dfHEIGHT_OFF, info.dfLINE_SCALE,  info.dfSAMP_SCALE, info.dfLAT_SCALE,
                           info.dfLONG_SCALE, info.dfHEIGHT_SCALE};
  std::copy(head, head + 10, values);
  std::copy(info.adfLINE_NUM_COEFF, info.adfLINE_NUM_COEFF + 20, values + 10);
  std::copy(info.adfLINE_DEN_COEFF, info.adfLINE_DEN_COEFF + 20, values + 30);
  std::copy(info.adfSAMP_NUM_COEFF, info.adfSAMP_NUM_COEFF + 20, values + 50);
  std::copy(info.adfSAMP_DEN_COEFF, info.adfSAMP_DEN_COEFF + 20, values + 70);
  values[90] = info.dfMIN_LONG;
  values[91] = info.dfMIN_LAT;
  values[92] = info.dfMAX_LONG;
  values[93] = info.dfMAX_LAT;
}

void RpcInfoFromDoubles(const double values[kRpcRecordDoubles], GDALRPCInfo& info) {
  // Cleared first so that a field the record does not hold is zero, not left over.
  info = GDALRPCInfo{};
  double* head[10] = {&info.dfLINE_OFF,   &info.dfSAMP_OFF,    &info.dfLAT_OFF,    &info.dfLONG_OFF,
                      &info.dfHEIGHT_OFF, &info.dfLINE_SCALE,  &info.dfSAMP_SCALE, &info.dfLAT_SCALE,
                      &info.dfLONG_SCALE, &info.dfHEIGHT_SCALE};
  for (int i = 0; i < 10; ++i) *head[i] = values[i];
  std::copy(values + 10, values + 30, info.adfLINE_NUM_COEFF);
  std::copy(values + 30, values + 50, info.adfLINE_DEN_COEFF);
  std::copy(values + 50, values + 70, info.adfSAMP_NUM_COEFF);
  std::copy(values + 70, values + 90, info.adfSAMP_DEN_COEFF);
  info.dfMIN_LONG = values[90];
  info.dfMIN_LAT = values[91];
  info.dfMAX_LONG = values[92];
  info.dfMAX_LAT = values[93];
}

CVorlImage::CVorlImage(CLadrimoDoc* document) : m_pDoc(document) {}

CVorlImage::~CVorlImage() { DestroyRpcTransformer(); }

void CVorlImage::DestroyRpcTransformer() {
  if (m_hRpcTransformer) GDALDestroyRPCTransformer(m_hRpcTransformer);
  m_hRpcTransformer = nullptr;
}

BOOL CVorlImage::SetRpcInfo(const GDALRPCInfo& info) {
  DestroyRpcTransformer();
  m_RpcInfo = info;
  m_hRpcTransformer = GDALCreateRPCTransformerV2(&m_RpcInfo, FALSE, 0.0, nullptr);
  // On FALSE the new coefficients stay in m_RpcInfo but there is no transformer.
  return m_hRpcTransformer != nullptr ? TRUE : FALSE;
}

// The passport's raster size takes precedence over the size read from the file.
void CVorlImage::GetFootprintSize(int& width, int& height) const {
  if (m_pPassport) {
    m_pPassport->GetRasterSize(width, height);
  } else {
    width = m_Width;
    height = m_Height;
  }
}

int CVorlImage::Init(GDALDataset*& dataset, CString path) {
  GRV_PumpMessages();
  // Set before the checks, so an image that could not be opened still has its path and name.
  m_Path = path;
  m_Name = ImageNameKey(path);
  if (!dataset) return 0;
  if (!IsImageFileType(path)) return 0;
  m_Width = dataset->GetRasterXSize();
  m_Height = dataset->GetRasterYSize();
  m_BandCount = dataset->GetRasterCount();
  // Band 1 stands for all bands: 16-bit samples give 16 / 8 = 2. Without bands the result is 0.
  m_BytesPerSample =
      m_BandCount > 0 ? GDALGetDataTypeSizeBits(dataset->GetRasterBand(1)->GetRasterDataType()) / 8 : 0;
  return 1;
}

int CVorlImage::Open(CString path) {
  std::string refusal;
  // Closes the dataset when Open returns; Init takes its sizes and keeps no pointer to it. A
  // failed opening goes to Init as null and returns 0.
  const GDALDatasetUniquePtr opened(OpenLocalRaster(path, &refusal));
  if (!refusal.empty()) LogSessionMessage(("Image not opened: " + refusal).c_str());
  GDALDataset* dataset = opened.get();
  return Init(dataset, path);
}

void CVorlImage::Serialize(CArchive& archive) {
  const int version = m_pDoc ? (archive.IsStoring() ? m_pDoc->m_CurrentVersion : m_pDoc->m_LoadedVersion)
                             : CLadrimoDoc::kCurrentVersion;
  if (archive.IsStoring()) {
    WriteRecord(archive, version);
  } else {
    ReadRecord(archive, version);
  }
}

void CVorlImage::WriteRecord(CArchive& archive, int version) const {
  if (version < 100) return;
  archive << m_FirstValue << m_SecondValue << m_Path;
  if (version >= 106) {
    archive << static_cast<int32_t>(IsSatellite() ? 1 : 0);
    if (IsSatellite()) {
      double values[kRpcRecordDoubles];
      RpcInfoToDoubles(m_RpcInfo, values);
      for (double value : values) archive << value;
      // The record of a satellite image ends here, without passport name, centre or rotation.
      return;
    }
  }
  if (version >= 108) archive << m_PassportName;
  const Wml::Point3<double>& centre = m_Orientation.GetN();
  archive << centre.X() << centre.Y() << centre.Z();
  const Wml::Matrix3<double>& rotation = m_Orientation.GetRotMat();
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) archive << rotation(row, column);
  }
}

void CVorlImage::ReadRecord(CArchive& archive, int version) {
  if (version < 100) return;
  archive >> m_FirstValue >> m_SecondValue >> m_Path;
  // Released before the flag is known, so an image read again with a centre and rotation keeps no
  // earlier transformer.
  DestroyRpcTransformer();
  if (version >= 106) {
    int32_t flag = 0;
    archive >> flag;
    if (flag == 1) {
      double values[kRpcRecordDoubles] = {};
      for (double& value : values) archive >> value;
      GDALRPCInfo info;
      RpcInfoFromDoubles(values, info);
      // Coefficients are used only when all were read; if GDAL cannot build a transformer from
      // them, the archive is marked bad.
      if (archive.IsOk() && !SetRpcInfo(info)) archive.ReportBadData();
      return;
    }
  }
  m_pPassport = nullptr;
  if (version >= 108) {
    archive >> m_PassportName;
    // The lookup needs the document's passports to be there before its images are read. The name
    // is kept even when nothing is found.
    if (m_pDoc) m_pPassport = m_pDoc->FindPassport(m_PassportName);
  } else if (m_pDoc) {
    // Versions before 108 store no passport name, so the document's first passport is taken and
    // its name noted for the next save.
    m_pPassport = m_pDoc->FirstPassport();
    if (m_pPassport) m_PassportName = m_pPassport->GetName();
  }
  // Skipped without a passport, but the centre and rotation below are still read, which leaves the
  // archive at the start of whatever follows.
  if (m_pPassport) m_Orientation.BuildINTWithoutDistortion(m_pPassport, 0.0);
  double x = 0, y = 0, z = 0;
  archive >> x >> y >> z;
  m_Orientation.SetN(Wml::Point3<double>(x, y, z));
  Wml::Matrix3<double> rotation;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) archive >> rotation(row, column);
  }
  m_Orientation.SetRotMat(rotation);
}
