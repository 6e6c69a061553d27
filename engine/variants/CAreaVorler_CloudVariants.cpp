// The cloud-writing pipelines of one tile: each runs CCloudTileRun with its record
// (CloudTileProfiles.cpp).
#include "engine/reconstruction/CAreaVorler.h"
#include "engine/variants/CCloudTileRun.h"

void CAreaVorler::FillCloudTileContext(CloudTileContext& context) {
  context.reference = m_pRefDataset;
  context.areaPolygon = m_pAreaPolygon;
  context.holePolygon = m_pHolePolygon;
  context.orderSlaves = [this](CArray<imageStruct>& candidates, const Wml::Point3<double>& centre) {
    OrderSlaves(candidates, centre);
  };
  context.log = m_LogFunc;
  context.updateCloud = m_UpdateCloudFunc;
  context.progress = m_pProgress;
  context.drawing = m_hDrawing;
  context.tileLayer = m_hTileLayer;
  context.tileEntities = &m_TileEntities;
}

int CAreaVorler::ProcessTile(CvRect tile, int, int* pointCount, RectificationAlgo algo) {
  CloudTileContext context;
  FillCloudTileContext(context);
  CString path;
  return CCloudTileRun(*this, context, tile, algo, SerialCloudProfile(*this)).Run(pointCount, path);
}

int CAreaVorler::ProcessTile_Jurla(CvRect tile, int, int* pointCount, RectificationAlgo algo) {
  CloudTileContext context;
  FillCloudTileContext(context);
  CString path;
  return CCloudTileRun(*this, context, tile, algo, ReferenceTwinProfile(*this)).Run(pointCount, path);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_1(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& outputPath) {
  CloudTileContext context;
  FillCloudTileContext(context);
  return CCloudTileRun(*this, context, tile, algo, PerThreadCloudProfile(*this, threadIndex, false))
      .Run(pointCount, outputPath);
}

int CAreaVorler::ProcessTile_Jurla_Parallel_2(int threadIndex, int, CvRect tile, int, int* pointCount,
                                              RectificationAlgo algo, CString& outputPath) {
  CloudTileContext context;
  FillCloudTileContext(context);
  return CCloudTileRun(*this, context, tile, algo, PerThreadCloudProfile(*this, threadIndex, true))
      .Run(pointCount, outputPath);
}
