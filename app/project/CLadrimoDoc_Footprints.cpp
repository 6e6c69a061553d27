// The marks and footprint of an image on the drawing, and its registration in the project.
//
// Marks: a rectangle of w/100 by h/100 project units turned by the image's direction, and a circle
// of radius w/1000, at the image's position (the projection centre of a frame image, the ground
// point of the centre pixel of a satellite image), on the locked layer "<name key>_N". Footprint:
// the closed, filled polyline through the ground points of 12 border pixels, clockwise from the
// top-left corner along the top edge first ((0, 0), (w/3, 0), (2w/3, 0), (w, 0), (w, h/3), ...,
// (0, h/3), thirds taken exactly), on the locked layer "<name key>_FootPrint". w and h are the
// passport's raster size when the image has a passport, else the image's own.
#include <gdal_alg.h>
#include <ogr_spatialref.h>

#include <array>
#include <cmath>
#include <memory>

#include "app/project/CCellCornerSurfaceSampler.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CVorlImage.h"
#include "platform/drawing/Cad.h"

namespace {

constexpr double kSearchStart = CCellCornerSurfaceSampler::kNoHeight;

// The ground point of a satellite image's pixel at a fixed height, in project coordinates when the
// transformation is given (longitude and latitude otherwise).
Wml::Point3<double> RpcGroundAtHeight(void* transformer, OGRCoordinateTransformation* toProject,
                                      const Wml::Point2<double>& pixel, double height) {
  double x = pixel.X(), y = pixel.Y(), z = height;
  int success = FALSE;
  GDALRPCTransform(transformer, FALSE, 1, &x, &y, &z, &success);
  if (toProject) toProject->Transform(1, &x, &y);
  return Wml::Point3<double>(x, y, height);
}

// The image's twelve border pixels: clockwise from the top-left corner along the top edge first,
// thirds taken exactly.
std::array<Wml::Point2<double>, 12> BorderPixels(int w, int h) {
  return {{{0.0, 0.0},
           {w / 3.0, 0.0},
           {2.0 * w / 3.0, 0.0},
           {double(w), 0.0},
           {double(w), h / 3.0},
           {double(w), 2.0 * h / 3.0},
           {double(w), double(h)},
           {2.0 * w / 3.0, double(h)},
           {w / 3.0, double(h)},
           {0.0, double(h)},
           {0.0, 2.0 * h / 3.0},
           {0.0, h / 3.0}}};
}

// The image's position on the ground (the projection centre of a frame image, the ground point of
// the centre pixel of a satellite image) and the direction of its rows; w x h are its pixels.
void ImagePosition(const CVorlImage& image, CCellCornerSurfaceSampler* sampler,
                   OGRCoordinateTransformation* toProject, int w, int h, Wml::Point3<double>& centre,
                   double& direction) {
  if (!image.IsSatellite()) {
    centre = image.m_Orientation.GetN();
    double omega = 0, phi = 0, kappa = 0;
    image.m_Orientation.GetRotMat().ToEulerAnglesXYZ(omega, phi, kappa);
    direction = kappa;
    return;
  }
  auto groundOf = [&](const Wml::Point2<double>& pixel) {
    Wml::Point3<double> ground;
    if (sampler && sampler->IntersectRpcImageRayWithDEM(image.m_hRpcTransformer, toProject, pixel, ground,
                                                        kSearchStart)) {
      return ground;
    }
    return RpcGroundAtHeight(image.m_hRpcTransformer, toProject, pixel, 0.0);
  };
  centre = groundOf(Wml::Point2<double>(w / 2.0, h / 2.0));
  const Wml::Point3<double> east = groundOf(Wml::Point2<double>(w, h / 2.0));
  direction = std::atan2(east.Y() - centre.Y(), east.X() - centre.X());
}

// The rectangle and circle that mark the image, on its marker layer.
void DrawImageMarks(uint64_t drawing, CVorlImage& image, int w, int h, const Wml::Point3<double>& centre,
                    double direction) {
  const int markerLayerId = CadLayerGetID(image.m_hMarkerLayer);
  image.m_hRectangle = CadAddRect(drawing, centre.X(), centre.Y(), 0.0, w / 100.0, h / 100.0, direction);
  image.m_hCircle = CadAddCircle(drawing, centre.X(), centre.Y(), 0.0, (w / 100.0) / 10.0);
  CadEntityPutLayerID(image.m_hRectangle, drawing, markerLayerId);
  CadEntityPutLayerID(image.m_hCircle, drawing, markerLayerId);
}

// The filled polyline where the image's border rays meet the sampler's surface, searched from the
// surface's height under the centre; a ray that misses lands at that height.
void DrawImageFootprint(CLadrimoDoc& document, CVorlImage& image, CCellCornerSurfaceSampler& sampler, int w,
                        int h, const Wml::Point3<double>& centre) {
  OGRCoordinateTransformation* toProject = document.m_pWgs84ToProject;
  Wml::Point3<double> start(centre.X(), centre.Y(), 0.0);
  const double startHeight = sampler.SetPointHeightFromDEM(start) ? start.Z() : 0.0;
  CadClearVertices();
  for (const Wml::Point2<double>& pixel : BorderPixels(w, h)) {
    Wml::Point3<double> ground;
    if (image.IsSatellite()) {
      if (!sampler.IntersectRpcImageRayWithDEM(image.m_hRpcTransformer, toProject, pixel, ground,
                                               startHeight)) {
        ground = RpcGroundAtHeight(image.m_hRpcTransformer, toProject, pixel, startHeight);
      }
    } else if (!sampler.IntersectImageRayWithDEM(image.m_Orientation, pixel, ground, startHeight)) {
      ground = image.m_Orientation.PixToPt3d(pixel, startHeight);
    }
    CadAddVertex(ground.X(), ground.Y(), ground.Z());
  }
  const uint64_t drawing = document.m_hDrawing;
  image.m_hFootprint = CadAddPolyline(drawing, 0, 1);
  CadEntityPutFilled(image.m_hFootprint, 1);
  document.AddUserRecord(image.m_hFootprint, CProjectUserRecord::kFootprint, CString());
  CadEntityPutLayerID(image.m_hFootprint, drawing, CadLayerGetID(image.m_hFootprintLayer));
}

}  // namespace

int CLadrimoDoc::BuildImageFootprints(CVorlImage* image, CCellCornerSurfaceSampler* sampler) {
  return RegisterImage(std::unique_ptr<CVorlImage>(image), sampler) ? 1 : 0;
}

BOOL CLadrimoDoc::RegisterImage(std::unique_ptr<CVorlImage> image, CCellCornerSurfaceSampler* sampler) {
  if (!image) return FALSE;
  CString markerName, footprintName;
  markerName.Format("%s_N", image->m_Name.GetString());
  footprintName.Format("%s_FootPrint", image->m_Name.GetString());
  // A second image of the same name key would share the first one's layers and map entry.
  image->m_hMarkerLayer = FindImage(image->m_Name) ? 0 : AddLockedLayer(markerName, 2);
  image->m_hFootprintLayer = image->m_hMarkerLayer ? AddLockedLayer(footprintName, 2) : 0;
  if (!image->m_hMarkerLayer || !image->m_hFootprintLayer) return FALSE;

  int w = 0, h = 0;
  image->GetFootprintSize(w, h);
  Wml::Point3<double> centre;
  double direction = 0.0;
  ImagePosition(*image, sampler, m_pWgs84ToProject, w, h, centre, direction);
  DrawImageMarks(m_hDrawing, *image, w, h, centre, direction);
  if (sampler) DrawImageFootprint(*this, *image, *sampler, w, h, centre);

  const CString name = image->m_Name;
  m_Images.SetAt(name, image.release());
  m_ImageOrder.Add(name);
  return TRUE;
}
