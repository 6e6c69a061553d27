// The ground filter's pipeline from an area's DSM to its DTM.
#include "app/products/rasters/FilterGroundToDTM.h"

#include <gdal_priv.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <system_error>

#include "app/common/SessionLog.h"
#include "app/products/rasters/CProductFile.h"
#include "app/products/rasters/GroundFilterParameters.h"
#include "app/products/rasters/GroundFilterSteps.h"
#include "app/products/rasters/GroundFilterWorkFolder.h"
#include "app/products/rasters/RasterOverviews.h"
#include "app/products/rasters/ResampleRaster.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CReconstructionArea.h"
#include "engine/clouds/GridTypes.h"
#include "engine/common/CStatus.h"
#include "engine/common/GeoTiffOptions.h"
#include "platform/drawing/Cad.h"
#include "platform/gridlib/CMCCGroundFilter.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CProgressCtrl.h"
#include "platform/mfc/FilePaths.h"
#include "platform/tools/CGDALListener.h"
#include "platform/tools/GRV_PumpMessages.h"

namespace fs = std::filesystem;
using quivane::CStatus;

namespace {

constexpr int kSteps = 8;

constexpr int kGridBlockSide = 128;  // the blocks of the resampled DSM and of the DTM

// The most the DTM's file may take: as a raster product's of Float32 cells, whose 64-cell blocks
// it reckons with; rounding up to the DTM's 128-cell blocks adds at most 64 cells each way.
std::uint64_t DtmMostBytes(int width, int height) {
  return CProductFile::MostBytes(width + kGridBlockSide / 2, height + kGridBlockSide / 2, 4);
}

// One run: its files and bars. The new DTM is written under a temporary name of AtomicFile's
// pattern beside the DTM; it is removed unless it was committed, and those of killed runs are
// swept when the next run starts.
class CGroundFilterRun {
 public:
  CGroundFilterRun(CReconstructionArea& area, const fs::path& workParent, CProgressCtrl* stepBar,
                   CProgressCtrl* workBar, int* abortFlag)
      : m_area(area), m_work(workParent), m_stepBar(stepBar), m_workBar(workBar), m_abortFlag(abortFlag) {
    m_dtm = AreaDtmPath(area);
    if (!m_dtm.empty()) RemoveStaleTemporaries(m_dtm.string());
  }
  ~CGroundFilterRun() {
    if (!m_committed && !m_newDtm.empty()) RemoveQuietly(m_newDtm);
  }

  // Done when the DTM is built and placed; otherwise why not (empty when aborted).
  CStatus Run(GDALDataset** dsm, double gsd, double factor, double threshold);
  // The run's line in the session log: the DTM built, or why none was (an abort says so whatever
  // the step it stopped).
  void Report(const CStatus& result) const;

 private:
  bool Aborted() const { return m_abortFlag && *m_abortFlag; }
  void Step() {
    if (m_stepBar) m_stepBar->StepIt();
    GRV_PumpMessages();
  }
  // The steps of Run, each failed with its reason when the run stops there.
  CStatus Start();
  CStatus ExportDsm(GDALDataset** dsm, double gsd, GDALDatasetUniquePtr& resampled, double& noData,
                    std::string& wkt);
  CStatus ClassifyGround(GDALDataset& resampled, double factor, double threshold, std::string& groundLas);
  CStatus WriteDtm(GDALDatasetUniquePtr& resampled, const std::string& groundLas, const std::string& wkt,
                   double noData);

  bool ResampleDsm(GDALDataset** dsm, double gsd);
  bool CreateDtm(GDALDataset& resampled, const std::string& wkt, double noData);
  // Fills the new DTM (steps 6 and 7) and gives it its overviews.
  CStatus CompleteDtm(GDALDataset& dtm, GDALDatasetUniquePtr& resampled, const std::string& groundLas,
                      double noData);
  bool CommitDtm();
  CStatus Place();

  CReconstructionArea& m_area;
  CGroundFilterWorkFolder m_work;
  CProgressCtrl* m_stepBar;
  CProgressCtrl* m_workBar;
  int* m_abortFlag;
  fs::path m_dtm, m_newDtm;
  bool m_committed = false;
};

bool CGroundFilterRun::ResampleDsm(GDALDataset** dsm, double gsd) {
  double g[6] = {0, 1, 0, 0, 0, -1};
  (*dsm)->GetGeoTransform(g);
  const std::string path = (*dsm)->GetDescription();
  GDALClose(*dsm);
  *dsm = nullptr;
  const fs::path resampled = m_work / "DSM_g.gtif";
  bool done;
  if (gsd <= std::abs(g[1])) {
    std::error_code error;
    done = fs::copy_file(path, resampled, fs::copy_options::overwrite_existing, error);
  } else {
    CGDALListener listener;
    listener.m_pProgress = m_workBar;
    CPLStringList options = quivane::TiledGeoTiffOptions(kGridBlockSide);
    done =
        ResampleRaster(path.c_str(), resampled.c_str(), std::abs(g[1]) / gsd, options.List(), &listener) == 1;
  }
  *dsm = GDALDataset::Open(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY);
  return done && !Aborted();
}

bool CGroundFilterRun::CreateDtm(GDALDataset& resampled, const std::string& wkt, double noData) {
  // GDAL creates its file by name: it gets a name that this run has just created exclusively, so
  // that a link planted under a name known beforehand cannot take its writes outside the folder.
  std::string temporary;
  const int descriptor = CreateTemporaryBeside(m_dtm.string(), temporary);
  if (descriptor < 0) return false;
  ::close(descriptor);
  m_newDtm = temporary;
  GDALDriver* driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  const CPLStringList options = quivane::TiledGeoTiffOptions(kGridBlockSide);
  GDALDatasetUniquePtr dtm(driver->Create(m_newDtm.c_str(), resampled.GetRasterXSize(),
                                          resampled.GetRasterYSize(), 1, GDT_Float32, options.List()));
  if (!dtm) return false;
  double g[6];
  resampled.GetGeoTransform(g);
  dtm->SetGeoTransform(g);
  if (!wkt.empty()) dtm->SetProjection(wkt.c_str());
  GDALRasterBand* band = dtm->GetRasterBand(1);
  if (band->SetNoDataValue(noData) != CE_None || band->Fill(noData) != CE_None) {
    CProductFile::Abandon(dtm);
    return false;
  }
  return CProductFile::Close(dtm);
}

bool CGroundFilterRun::CommitDtm() {
  std::error_code error;
  fs::rename(m_newDtm, m_dtm, error);
  if (error) return false;
  m_committed = true;
  RemoveQuietly(m_newDtm.string() + ".aux.xml");
  return true;
}

CStatus CGroundFilterRun::Run(GDALDataset** dsm, double gsd, double factor, double threshold) {
  GDALDatasetUniquePtr resampled;
  double noData = kNoDataHeight;
  std::string wkt, groundLas;
  if (CStatus started = Start(); !started) return started;
  if (CStatus exported = ExportDsm(dsm, gsd, resampled, noData, wkt); !exported) return exported;
  if (CStatus classified = ClassifyGround(*resampled, factor, threshold, groundLas); !classified)
    return classified;
  if (CStatus written = WriteDtm(resampled, groundLas, wkt, noData); !written) return written;
  return Place();
}

// Step 1: GDAL, the work folder and the area folder are there; the DSM's geotransform is read
// while resampling.
CStatus CGroundFilterRun::Start() {
  if (!GetGDALDriverManager()->GetDriverByName("GTiff") || m_dtm.empty())
    return CStatus::Failed("GDAL cannot write GeoTIFF files");
  if (m_work.Path().empty())
    return CStatus::Failed("no work folder can be made in the common application data folder");
  std::error_code error;
  fs::create_directories(m_dtm.parent_path(), error);
  if (m_stepBar) {
    m_stepBar->SetRange32(0, kSteps);
    m_stepBar->SetStep(1);
    m_stepBar->SetPos(0);
  }
  if (Aborted()) return CStatus::Failed("");
  Step();  // 1
  return CStatus::Ok();
}

// Steps 2 to 4: the DSM at the ground sample distance, its cells as points and those as a LAS
// file in the work folder; its no-data value and coordinate system.
CStatus CGroundFilterRun::ExportDsm(GDALDataset** dsm, double gsd, GDALDatasetUniquePtr& resampled,
                                    double& noData, std::string& wkt) {
  if (!ResampleDsm(dsm, gsd))
    return CStatus::Failed("the DSM could not be brought to the ground sample distance");
  Step();  // 2

  resampled.reset(GDALDataset::Open((m_work / "DSM_g.gtif").c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!resampled || Aborted())
    return CStatus::Failed("the DSM could not be brought to the ground sample distance");
  int hasNoData = 0;
  noData = resampled->GetRasterBand(1)->GetNoDataValue(&hasNoData);
  if (!hasNoData) noData = kNoDataHeight;
  DsmPointExport exported;
  if (!ExportDsmPoints(*resampled, noData, m_work / "DSM_g.txt", m_workBar, m_abortFlag, exported) ||
      Aborted())
    return CStatus::Failed("the DSM's cells could not be written as points into the work folder");
  if (exported.count == 0) return CStatus::Failed("the DSM has no height at the ground sample distance");
  Step();  // 3

  wkt = *dsm && (*dsm)->GetProjectionRef() ? (*dsm)->GetProjectionRef() : "";
  if (!WriteDsmLas(m_work / "DSM_g.txt", m_work / "DSM_g.las", *resampled, exported, wkt, m_workBar,
                   m_abortFlag))
    return CStatus::Failed("the DSM's points could not be written as a LAS file");
  RemoveQuietly(m_work / "DSM_g.txt");
  if (Aborted()) return CStatus::Failed("");
  Step();  // 4
  return CStatus::Ok();
}

// Step 5: the ground points of the DSM's points, as the LAS file groundLas.
CStatus CGroundFilterRun::ClassifyGround(GDALDataset& resampled, double factor, double threshold,
                                         std::string& groundLas) {
  double g[6] = {0, 1, 0, 0, 0, -1};
  resampled.GetGeoTransform(g);
  groundLas = (m_work.Path() / (std::string(m_area.m_Name.GetString()) + "_DTM.las")).string();
  CMCCGroundFilter filter;
  if (!filter.Process(GroundFilterScale(g[1], factor), threshold, (m_work / "DSM_g.las").c_str(),
                      groundLas.c_str(), m_workBar, nullptr, m_abortFlag)) {
    return CStatus::Failed("the ground filter could not classify the points");
  }
  Step();  // 5
  return CStatus::Ok();
}

// Steps 6 to 8: the DTM rasterised from the ground points, its gaps filled from the DSM, its
// overviews, checked and put in place of the former one.
CStatus CGroundFilterRun::WriteDtm(GDALDatasetUniquePtr& resampled, const std::string& groundLas,
                                   const std::string& wkt, double noData) {
  // As the raster products do, a disk known to be too small is not written at all: libtiff can loop
  // for ever closing a file whose overviews failed half-way (see CProductFile::HasRoomFor).
  const std::uint64_t most = DtmMostBytes(resampled->GetRasterXSize(), resampled->GetRasterYSize());
  if (!CProductFile::HasRoomIn(m_dtm.parent_path(), most)) {
    CString reason;
    reason.Format("the DTM file could not be written: its disk has less room than the %.0f MB it may take",
                  std::ceil(most / 1048576.0));
    return CStatus::Failed(reason.GetString());
  }
  if (!CreateDtm(*resampled, wkt, noData) || Aborted())
    return CStatus::Failed("the DTM file could not be created in the area folder");
  GDALDatasetUniquePtr dtm(GDALDataset::Open(m_newDtm.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE));
  if (!dtm) return CStatus::Failed("the ground points could not be written into the DTM");
  // A failed DTM is let go of without another write (it may be a full disk); an aborted one, whose
  // writes all succeeded, is closed as usual.
  if (CStatus completed = CompleteDtm(*dtm, resampled, groundLas, noData); !completed) {
    Aborted() ? CProductFile::Discard(dtm) : CProductFile::Abandon(dtm);
    return completed;
  }
  if (!CProductFile::Close(dtm))
    return CStatus::Failed("the DTM file could not be completed (is the disk full?)");
  GDALDatasetUniquePtr check(GDALDataset::Open(m_newDtm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (!check || Aborted()) return CStatus::Failed("the DTM file could not be completed (is the disk full?)");
  check.reset();
  if (!CommitDtm()) return CStatus::Failed("the DTM file could not replace the former one");
  Step();  // 8
  return CStatus::Ok();
}

CStatus CGroundFilterRun::CompleteDtm(GDALDataset& dtm, GDALDatasetUniquePtr& resampled,
                                      const std::string& groundLas, double noData) {
  if (!RasteriseGroundPoints(groundLas, dtm, m_workBar, m_abortFlag) || Aborted())
    return CStatus::Failed("the ground points could not be written into the DTM");
  Step();  // 6
  if (!FillAndSmoothDtm(dtm, *resampled, noData, m_workBar, m_abortFlag) || Aborted())
    return CStatus::Failed("the DTM's gaps could not be filled (a read or a write failed)");
  Step();  // 7
  resampled.reset();
  CGDALListener listener;
  listener.m_pProgress = m_workBar;
  if (!BuildNearestOverviews(&dtm, GDALProgressToWindows, &listener))
    return CStatus::Failed("the DTM file could not be completed (is the disk full?)");
  return CStatus::Ok();
}

void CGroundFilterRun::Report(const CStatus& result) const {
  CString line;
  const char* name = m_area.m_Name.GetString();
  if (result) {
    line.Format("Area '%s': DTM built by ground filtering: %s", name, m_dtm.c_str());
  } else if (Aborted()) {
    line.Format("Area '%s': no DTM built: the ground filter was aborted by the user", name);
  } else {
    const std::string& reason = result.Reason();
    line.Format("Area '%s': no DTM built by ground filtering: %s", name,
                reason.empty() ? "it failed" : reason.c_str());
  }
  LogSessionMessage(line);
}

// Puts the DTM on the drawing as the area's DTM image in place of the former one.
CStatus CGroundFilterRun::Place() {
  CLadrimoDoc* document = m_area.m_pDoc;
  if (!document || !document->m_hDrawing)
    return CStatus::Failed("the DTM was written but the area has no drawing to show it on");
  CString layerName;
  layerName.Format("Template_%s", m_area.m_TemplateName.GetString());
  const uint64_t layer = CadGetLayerByName(document->m_hDrawing, layerName);
  if (!layer) {
    CString reason;
    reason.Format("the DTM was written but not placed: the drawing has no layer %s", layerName.GetString());
    return CStatus::Failed(reason.ToStdString());
  }
  CadLayerPutLock(layer, 1);
  const int32_t code = document->NextImageCode();
  if (m_area.m_hDTMImage) {
    for (int i = static_cast<int>(document->m_Rasters.GetSize()) - 1; i >= 0; --i)
      if (document->m_Rasters[i].hImage == m_area.m_hDTMImage) document->m_Rasters.RemoveAt(i);
    document->EraseRasterImage(m_area.m_hDTMImage);
    m_area.m_hDTMImage = 0;
    CadUpdate(document->m_hDrawing);
  }
  GDALDatasetUniquePtr dtm(GDALDataset::Open(m_dtm.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY));
  if (dtm) {
    const int width = dtm->GetRasterXSize(), height = dtm->GetRasterYSize();
    double g[6] = {0, 1, 0, 0, 0, -1};
    dtm->GetGeoTransform(g);
    const uint64_t image = CadAddImagePlace(document->m_hDrawing, code, width, height, g[0],
                                            g[3] + height * g[5], 0.0, 1.0 / g[1]);
    if (image) {
      m_area.m_hDTMImage = image;
      CadEntityPutLayerID(image, document->m_hDrawing, CadLayerGetID(layer));
      CadImagePutFile(image, m_dtm.c_str());
      draw_image_struct raster;
      raster.imageCode = code;
      raster.hImage = image;
      raster.file = m_dtm.c_str();
      raster.pArea = &m_area;
      document->m_Rasters.Add(raster);
    }
  }
  if (m_area.m_hOutline) CadSelectEntity(document->m_hDrawing, m_area.m_hOutline, 0);
  CadRegen(document->m_hDrawing);
  return CStatus::Ok();
}

}  // namespace

fs::path AreaDtmPath(const CReconstructionArea& area) {
  const fs::path folder = area.AreaFolder();
  if (folder.empty()) return {};
  CString name;
  name.Format("%s_DTM.gtif", area.m_Name.GetString());
  return folder / name.GetString();
}

int FilterGroundToDTM(CReconstructionArea* area, GDALDataset** dsm, double groundSampleDistance,
                      double groundTypeFactor, double curvatureThreshold, CProgressCtrl* stepBar,
                      CProgressCtrl* workBar, int* abortFlag, const fs::path& workParent) {
  if (!area || !dsm || !*dsm || !(groundSampleDistance > 0.0)) return 0;
  CGroundFilterRun run(*area, workParent, stepBar, workBar, abortFlag);
  const CStatus result = run.Run(dsm, groundSampleDistance, groundTypeFactor, curvatureThreshold);
  run.Report(result);
  return result ? 1 : 0;
}

int FilterGroundToDTM(CReconstructionArea* area, GDALDataset** dsm, double groundSampleDistance,
                      double groundTypeFactor, double curvatureThreshold, CProgressCtrl* stepBar,
                      CProgressCtrl* workBar, int* abortFlag) {
  return FilterGroundToDTM(area, dsm, groundSampleDistance, groundTypeFactor, curvatureThreshold, stepBar,
                           workBar, abortFlag, CGroundFilterWorkFolder::SharedParent());
}
