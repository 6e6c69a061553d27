// A synthetic photogrammetric scene with known ground truth, in memory and as files.
//
// The scene is a truth surface (smooth hills with box buildings, CSyntheticTerrain) in a projected
// system, seen by a block of nadir frame images and by pushbroom satellite images whose rational
// polynomial coefficients are fitted to their physical model. Construction lays everything out and
// fits the coefficients (fast); images are rendered only when asked for or written.
//
// Files written by Write() into one folder (all names fixed; every file byte-identical for one seed
// and one set of options):
//
//   frame/images/<name>.tif       8-bit RGB TIFF, one per frame image (no georeferencing)
//   frame/jpeg/<name>.jpg         the same images as JPEG (when asked for)
//   frame/orientations.txt        exterior orientations: a '#' comment line, then one line per image
//                                 "<name> <X> <Y> <Z> <omega> <phi> <kappa>", single spaces, metres
//                                 of the scene's system and radians (FromEulerAnglesXYZ order)
//   frame/synthetic-camera.bcc    the frame camera's passport (the options' lens distortion; none by
//                                 default)
//   frame/tiepoints.ptocs         tie points: "<id> <X> <Y> <Z>" per line, '#' starts a comment
//   satellite/byte/<name>.tif     8-bit RGB GeoTIFF with RPC metadata, no geotransform
//   satellite/uint16/<name>.tif   the same, UInt16 with 12 significant bits
//   reference.tif                 Float32 reference surface in the scene's system, no-data -9999
//   support/N<lat>E<lon>.tif      Int16 SRTM-like tile of the reference surface in WGS84
//   area.shp (.shx .dbf .prj)     the area polygon, one feature with NAME "Area"
//   truth_dsm.tif                 Float32 truth heights (buildings included) over the area
//   truth_dtm.tif                 Float32 truth heights of the ground alone, on the same grid
//   truth_ortho.tif               8-bit RGB colour of the surface seen straight from above, on the
//                                 same grid (each cell the mean of n x n supersampled rays)
//
// Coordinates: metres of the scene's projected system (Epsg()), x east, y north, heights z up.
// Raster values of the GeoTIFFs stand for their cells' centres (GDAL's area convention).
// Thread safety: const methods may run concurrently, except Write(), which uses GDAL and OGR.
#pragma once

#include <gdal_alg.h>

#include <Eigen/Core>
#include <filesystem>
#include <functional>
#include <memory>
#include <opencv2/core.hpp>
#include <string>
#include <vector>

#include "platform/photogrammetry/CCameraPassport.h"
#include "platform/photogrammetry/COrientation.h"
#include "testing/synthetic/CPushbroomCamera.h"
#include "testing/synthetic/CRpcFitter.h"
#include "testing/synthetic/CSurfaceShader.h"
#include "testing/synthetic/CSyntheticTerrain.h"
#include "testing/synthetic/SyntheticSceneOptions.h"

class OGRCoordinateTransformation;

namespace quivane::testing {

// One frame image of the block: where it was taken from and how the camera was turned. The angles
// are those of the orientation file: the rotation is Wml::Matrix3::FromEulerAnglesXYZ(omega, phi,
// kappa), and `orientation` is built from them as the application builds it (projection centre,
// that rotation, the passport's interior orientation without distortion); the images are rendered
// through it and the passport's lens distortion, as the camera's raw frames.
struct SyntheticFrameImage {
  std::string name;  // file title and the orientation file's identifier
  int strip = 0;     // 0-based strip and position along the flight
  int position = 0;
  Eigen::Vector3d centre = Eigen::Vector3d::Zero();  // projection centre
  double omega = 0.0;                                // radians
  double phi = 0.0;
  double kappa = 0.0;
  fenx::COrientation orientation{1.0};
  std::filesystem::path path;      // set by Write()
  std::filesystem::path jpegPath;  // set by Write() when JPEGs are written
};

// One satellite image: its physical model and the coefficients fitted to it.
struct SyntheticSatelliteImage {
  std::string name;  // file title: "sat_fwd", "sat_nadir" or "sat_bwd"
  CPushbroomCamera camera;
  RpcFitResult fit;              // fit.rpc: the coefficients written to the file
  std::filesystem::path path8;   // set by Write()
  std::filesystem::path path16;  // set by Write()
};

// Paths of the files Write() made (empty where a part is disabled).
struct SyntheticSceneFiles {
  std::vector<std::filesystem::path> frameImages;  // TIFF, in FrameImages() order
  std::vector<std::filesystem::path> frameJpegs;   // JPEG, same order, when written
  std::filesystem::path passport;
  std::filesystem::path orientations;
  std::filesystem::path tiePoints;
  std::vector<std::filesystem::path> satellite8;  // forward, nadir, backward
  std::vector<std::filesystem::path> satellite16;
  std::filesystem::path reference;
  std::filesystem::path srtmFolder;
  std::filesystem::path srtmTile;
  std::filesystem::path area;
  std::filesystem::path truthDsm;
  std::filesystem::path truthDtm;
  std::filesystem::path truthOrtho;

  // Every file written, in a fixed order.
  std::vector<std::filesystem::path> All() const;
};

class CSyntheticScene {
 public:
  explicit CSyntheticScene(const SyntheticSceneOptions& options);
  ~CSyntheticScene();
  CSyntheticScene(const CSyntheticScene&) = delete;
  CSyntheticScene& operator=(const CSyntheticScene&) = delete;

  const SyntheticSceneOptions& Options() const { return m_options; }
  int Epsg() const { return m_options.epsg; }
  const std::string& Wkt() const { return m_wkt; }

  // Truth: the surface with buildings, and the ground alone.
  double TruthHeight(double x, double y) const { return m_terrain->Height(x, y); }
  double GroundHeight(double x, double y) const { return m_terrain->TerrainHeight(x, y); }
  const CSyntheticTerrain& Terrain() const { return *m_terrain; }

  // The area to reconstruct: a counter-clockwise ring (not closed) inside the ground that at least
  // two images of every enabled part see.
  const std::vector<Eigen::Vector2d>& AreaPolygon() const { return m_area; }
  SyntheticBox AreaBounds() const;

  // Frame images of the block, strip after strip.
  const std::vector<SyntheticFrameImage>& FrameImages() const { return m_frames; }
  // The camera of every frame image (with the lens distortion of the options).
  const CCameraPassport& Passport() const { return *m_passport; }
  // The ray that renders a frame image at a continuous raw pixel position (column, row), (0, 0)
  // being the outer corner of the first pixel; COrientation's pixels are half a pixel less.
  SyntheticRay FrameRay(int index, double column, double row) const;
  // The raw pixel (COrientation's convention) where frame image `index` shows the ground point, or
  // (+inf, +inf) where the point is not in front of the camera or lies where the lens model folds
  // back; it may lie off the raster.
  Wml::Point2<double> FramePixel(int index, const Eigen::Vector3d& point) const;
  cv::Mat RenderFrameImage(int index, long* misses = nullptr) const;

  // Tie points: ground points in the area, away from buildings, that at least two frame images see;
  // heights are truth.
  const std::vector<Eigen::Vector3d>& TiePoints() const { return m_tiePoints; }

  // The colour of the surface seen straight from above at (x, y): the shader's linear RGB in [0, 1]
  // of the first hit of a vertical ray (walls are never seen that way), black where it misses. For
  // colour checks of orthophotos: 8-bit images show it through CSceneRenderer::To8Bit.
  std::array<double, 3> TopColour(double x, double y) const;

  // Satellite images: forward, nadir and backward view of one pass. The pair is the forward and the
  // backward view; the triplet all three.
  const std::vector<SyntheticSatelliteImage>& SatelliteImages() const { return m_satellites; }
  // Linear RGB in [0, 1] (CV_32FC3); `misses` counts rays that missed the surface.
  cv::Mat RenderSatelliteImage(int index, long* misses = nullptr) const;

  // The reference surface: the ground without buildings, smoothed, at the option's cell size, over
  // the scene plus the option's margin. `geoTransform` receives the grid's geotransform.
  cv::Mat ReferenceGrid(double geoTransform[6]) const;
  // The smoothed ground the reference surfaces sample.
  double ReferenceHeight(double x, double y) const;

  // Writes every enabled part into `folder` (created when missing); false when any file fails.
  bool Write(const std::filesystem::path& folder, SyntheticSceneFiles* files = nullptr);

 private:
  void LayOutFrames();
  void LayOutArea();
  SyntheticBox FrameExtent() const;
  void ChooseTiePoints();
  bool SeesGround(const SyntheticFrameImage& image, const Eigen::Vector3d& point) const;
  bool WriteFrames(const std::filesystem::path& folder, SyntheticSceneFiles& files);
  bool WriteOrientations(const std::filesystem::path& path) const;
  bool WriteTiePoints(const std::filesystem::path& path) const;
  void LayOutSatellites();
  SyntheticBox SatelliteFootprint(const CPushbroomCamera& camera, double height) const;
  bool FitRpc(SyntheticSatelliteImage& image) const;
  bool GeographicBounds(const SyntheticBox& box, SyntheticBox& lonLat) const;
  bool WriteSatellites(const std::filesystem::path& folder, SyntheticSceneFiles& files);
  bool WriteReference(const std::filesystem::path& folder, SyntheticSceneFiles& files) const;
  bool WriteSrtmTile(const std::filesystem::path& folder, SyntheticSceneFiles& files) const;
  bool WriteTruth(const std::filesystem::path& folder, SyntheticSceneFiles& files) const;
  SyntheticGrid ReferenceLayout() const;
  // Float32 heights at the centres of the grid's cells.
  static cv::Mat SampleHeights(const SyntheticGrid& grid,
                               const std::function<double(double, double)>& height);
  // Linear RGB (CV_32FC3) of the surface seen from above: per cell the mean of n x n top colours.
  cv::Mat SampleTopColours(const SyntheticGrid& grid) const;

  SyntheticSceneOptions m_options;
  std::string m_wkt;
  struct TransformDeleter {
    void operator()(OGRCoordinateTransformation* transformation) const;
  };
  std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> m_toGeographic;
  std::unique_ptr<OGRCoordinateTransformation, TransformDeleter> m_fromGeographic;
  std::unique_ptr<CCameraPassport> m_passport;
  std::vector<SyntheticFrameImage> m_frames;
  std::vector<Eigen::Vector3d> m_tiePoints;
  std::vector<Eigen::Vector2d> m_area;
  SyntheticBox m_extent;  // ground modelled by the truth raster
  std::unique_ptr<CSyntheticTerrain> m_terrain;
  std::unique_ptr<CSurfaceShader> m_shader;
  std::vector<SyntheticSatelliteImage> m_satellites;
};

}  // namespace quivane::testing
