// A synthetic photogrammetric scene: the block of frame images, its tie points and files.
#include <cpl_string.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <system_error>

#include "platform/maths/Matrix3.h"
#include "platform/photogrammetry/CBCCCameraPassport.h"
#include "testing/synthetic/CSceneRenderer.h"
#include "testing/synthetic/CSeededRandom.h"
#include "testing/synthetic/CSyntheticScene.h"
#include "testing/synthetic/SyntheticFiles.h"

namespace quivane::testing {

namespace fs = std::filesystem;

namespace {

// Places a block of overlapping aerial images over flat reference ground, then converts between
// their pixels and the terrain, picks tie points and writes the results to disk. LayOutFrames has
// to come first, because it fills m_passport and m_frames, which the later steps read. FrameExtent
// needs nothing beyond these two and the options, whereas rendering and the visibility test also
// need m_terrain. FrameRay goes from raster to ground and FramePixel from ground to raster, both
// through the same lens distortion, so rendered images and tie points agree. WriteFrames comes
// last and saves what the other steps left in the members.
constexpr double kPi = 3.141592653589793;
constexpr double kDegree = kPi / 180.0;

Eigen::Vector3d ToEigen(const Wml::Point3<double>& p) { return {p.X(), p.Y(), p.Z()}; }

}  // namespace

// Strips run along x, alternately east and west, from south to north; images along a strip in
// flight order. One image looks obliquely along the flight, one is turned by 90 degrees; with a
// view tilt every image looks forward.
void CSyntheticScene::LayOutFrames() {
  // Expects m_frames to be empty: images are appended, and the oblique and the turned one are
  // picked by index afterwards.
  const SyntheticFrameOptions& f = m_options.frame;
  auto passport = std::make_unique<CBCCCameraPassport>();
  passport->SetName("Synthetic-S1-L1-01-01-2024");
  passport->SetCameraModel("Synthetic");
  passport->SetCameraSerialNumber("S1");
  passport->SetLensSerialNumber("L1");
  passport->SetCalibrationDate("01-01-2024");
  passport->SetRasterSize(f.width, f.height);
  passport->SetPrincipalPoint(f.width / 2, f.height / 2);
  passport->SetPixelSize(f.pixelSizeMm);
  passport->SetFocalLength(f.focalPixels * f.pixelSizeMm);
  passport->SetDistortion(f.k1, f.k2, f.k3, f.p1, f.p2);
  m_passport = std::move(passport);

  // Ground size follows from the pixel size on the ground. With 1000 columns, a gsd of 0.1 and a
  // forward overlap of 0.6, the footprint is 100 m long and neighbouring centres lie 40 m apart.
  const double footprintX = f.width * f.gsd;
  const double footprintY = f.height * f.gsd;
  const double base = (1.0 - f.forwardOverlap) * footprintX;
  const double spacing = (1.0 - f.sideOverlap) * footprintY;
  // Similar triangles: the focal length in pixels times the ground size of a pixel is the height
  // above the reference ground, so 1200 pixels at 0.1 m give 120 m.
  const double flyingHeight = f.focalPixels * f.gsd;
  // The constant gives the layout its own random stream, apart from the one ChooseTiePoints
  // derives from the same scene seed.
  CSeededRandom random(HashMix(m_options.seed ^ 0x46524D45ull));
  const auto jitter = [&](double amplitude) { return random.Uniform(-amplitude, amplitude); };
  for (int strip = 0; strip < f.strips; ++strip) {
    const bool east = strip % 2 == 0;
    for (int position = 0; position < f.imagesPerStrip; ++position) {
      // Position counts in flight order, along counts from west to east. In a westward strip of
      // five images, position 0 has along 4, the eastern end.
      const int along = east ? position : f.imagesPerStrip - 1 - position;
      SyntheticFrameImage image;
      char name[32];
      std::snprintf(name, sizeof name, "s%d_%02d", strip + 1, position + 1);
      image.name = name;
      image.strip = strip;
      image.position = position;
      // Subtracting half of the count less one centres the block on the scene: five images get
      // offsets of -2 to 2 bases.
      image.centre = Eigen::Vector3d(
          m_options.centreX + (along - 0.5 * (f.imagesPerStrip - 1)) * base + jitter(0.03 * base),
          m_options.centreY + (strip - 0.5 * (f.strips - 1)) * spacing + jitter(0.03 * base),
          m_options.terrain.baseHeight + flyingHeight * (1.0 + jitter(0.01)));
      image.omega = jitter(f.attitudeJitter) * kDegree;
      image.phi = jitter(f.attitudeJitter) * kDegree;
      if (f.viewTilt != 0.0) {
        // A positive phi turns the view west: a strip flown east looks forward with a negative one.
        const double forward = east ? 1.0 : -1.0;
        // Moving the camera back by height times tan(tilt) keeps the tilted axis aimed at about
        // the same ground spot. At 120 m and 30 degrees the shift is about 69 m, against the
        // flight direction.
        image.centre.x() -= forward * flyingHeight * std::tan(f.viewTilt * kDegree);
        image.phi -= forward * f.viewTilt * kDegree;
      }
      // Kappa 0 puts image x to the east: strips flown west are turned by half a turn.
      image.kappa = (east ? 0.0 : kPi) + jitter(f.attitudeJitter) * kDegree;
      m_frames.push_back(image);
    }
  }
  if (!m_frames.empty()) {
    // The oblique image is the second of the first strip, the turned one the last of the last strip.
    m_frames[std::min(1, f.imagesPerStrip - 1)].phi += f.obliqueTilt * kDegree;
    if (f.turnOneImage) m_frames.back().kappa += 0.5 * kPi;
  }
  // Orientations are built in a second pass because the special tilt and turn above still change
  // the angles. Built earlier, they would disagree with the phi and kappa that WriteOrientations
  // saves.
  for (SyntheticFrameImage& image : m_frames) {
    image.orientation = fenx::COrientation(1.0);
    image.orientation.SetN(Wml::Point3<double>(image.centre.x(), image.centre.y(), image.centre.z()));
    Wml::Matrix3<double> rotation;
    rotation.FromEulerAnglesXYZ(image.omega, image.phi, image.kappa);
    image.orientation.SetRotMat(rotation);
    // The orientation works in ideal, distortion-free pixels. Distortion is handled separately by
    // the passport's raw and ideal conversions, so a raw pixel must be converted before it is
    // passed to the orientation.
    image.orientation.BuildINTWithoutDistortion(m_passport.get(), 0.0);
  }
}

// The ground the frame images can see: where the rays of their borders meet the lowest and the
// highest possible surface.
SyntheticBox CSyntheticScene::FrameExtent() const {
  const SyntheticTerrainOptions& t = m_options.terrain;
  // The box starts as a single point at the scene centre, so without frames the result has no
  // area, and with frames it still contains the centre.
  SyntheticBox box{m_options.centreX, m_options.centreY, m_options.centreX, m_options.centreY};
  const int w = m_options.frame.width;
  const int h = m_options.frame.height;
  for (const SyntheticFrameImage& image : m_frames) {
    // Both heights carry a margin. With a base of 100, hills of 20 and buildings up to 30, the
    // planes lie at 78 and 160.
    for (const double height : {t.baseHeight - t.hillAmplitude - 2.0,
                                t.baseHeight + t.hillAmplitude + t.buildingMaxHeight + 10.0}) {
      for (const double fx : {0.0, 0.5, 1.0}) {
        for (const double fy : {0.0, 0.5, 1.0}) {
          // Integer coordinates are pixel centres here, so the raster's outer edges lie at -0.5
          // and at w - 0.5 or h - 0.5.
          const Wml::Point2<double> pixel = m_passport->RawToIdealPixel({fx * w - 0.5, fy * h - 0.5});
          const Eigen::Vector3d p = ToEigen(image.orientation.PixToPt3d(pixel, height));
          // A ray without a finite meeting point with the plane is left out, as it would spoil the
          // minima and maxima.
          if (!p.allFinite()) continue;
          box.xmin = std::min(box.xmin, p.x());
          box.xmax = std::max(box.xmax, p.x());
          box.ymin = std::min(box.ymin, p.y());
          box.ymax = std::max(box.ymax, p.y());
        }
      }
    }
  }
  return box;
}

// Column and row are measured from the raster's corner, so the centre of the first pixel is 0.5,
// 0.5; subtracting a half gives the passport's convention. The direction is not normalised here,
// and the terrain's ray parameter is then counted in lengths of that direction.
SyntheticRay CSyntheticScene::FrameRay(int index, double column, double row) const {
  const fenx::COrientation& orientation = m_frames[index].orientation;
  const Wml::Vector3<double> d =
      orientation.PixToVec3d(m_passport->RawToIdealPixel({column - 0.5, row - 0.5}));
  SyntheticRay ray;
  ray.origin = ToEigen(orientation.GetN());
  ray.direction = Eigen::Vector3d(d.X(), d.Y(), d.Z());
  return ray;
}

// Returns pixel-centre coordinates, a half less than the column and row FrameRay takes. The result
// can be non-finite, so callers must test it before using it as a position.
Wml::Point2<double> CSyntheticScene::FramePixel(int index, const Eigen::Vector3d& point) const {
  const Wml::Point2<double> ideal =
      m_frames[index].orientation.Pt3dToPix(Wml::Point3<double>(point.x(), point.y(), point.z()));
  if (!std::isfinite(ideal.X()) || !std::isfinite(ideal.Y())) return ideal;
  const Wml::Point2<double> raw = m_passport->IdealToRawPixel(ideal);
  const Wml::Point2<double> back = m_passport->RawToIdealPixel(raw);
  // A distortion polynomial can fold back far from the centre and map a point outside the view
  // into the raster. Converting back exposes this: a mismatch above 0.01 pixel turns the result
  // into infinity, which fails the raster test in SeesGround.
  if (std::hypot(back.X() - ideal.X(), back.Y() - ideal.Y()) > 0.01) {
    return {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
  }
  return raw;
}

// Needs m_terrain and m_shader to be set, since both are dereferenced. The renderer asks for rays
// at the positions it samples, so lens distortion enters the picture through FrameRay.
cv::Mat CSyntheticScene::RenderFrameImage(int index, long* misses) const {
  const CSceneRenderer renderer(*m_terrain, *m_shader, m_options.supersampling);
  return renderer.Render(
      m_options.frame.width, m_options.frame.height,
      [this, index](double column, double row) { return FrameRay(index, column, row); }, misses);
}

// True when the image sees the point: it projects inside the raster and the ray through it meets
// the surface there first.
bool CSyntheticScene::SeesGround(const SyntheticFrameImage& image, const Eigen::Vector3d& point) const {
  // The index comes from the address, so the argument must be an element of m_frames itself; a
  // copy would give a meaningless index.
  const Wml::Point2<double> pixel = FramePixel(static_cast<int>(&image - m_frames.data()), point);
  // Written as a negated conjunction so that NaN coordinates, which fail every comparison, are
  // rejected too.
  if (!(pixel.X() >= 0.0 && pixel.Y() >= 0.0 && pixel.X() <= m_options.frame.width - 1.0 &&
        pixel.Y() <= m_options.frame.height - 1.0)) {
    return false;
  }
  SyntheticRay ray;
  ray.origin = image.centre;
  // The unnormalised direction puts the point at ray parameter 1. Something in front of it gives a
  // hit elsewhere on the ray, and the 5 cm tolerance absorbs rounding only.
  ray.direction = point - image.centre;
  SyntheticHit hit;
  return m_terrain->Intersect(ray, hit) && (hit.point - point).norm() < 0.05;
}

// Candidates on a jittered grid over the area, in a fixed order, taken while they lie inside the
// area, at least 3 m from every building and seen by two images or more.
void CSyntheticScene::ChooseTiePoints() {
  const int wanted = m_options.frame.tiePoints;
  if (wanted <= 0 || m_frames.size() < 2) return;
  const SyntheticBox box = AreaBounds();
  // Four times as many cells as wanted points leave room for rejections: 50 points give the square
  // root of 200, rounded up to 15, hence 225 candidates. If too few pass, fewer points are kept.
  const int side = static_cast<int>(std::ceil(std::sqrt(4.0 * wanted)));
  CSeededRandom random(HashMix(m_options.seed ^ 0x54494550ull));
  for (int j = 0; j < side && static_cast<int>(m_tiePoints.size()) < wanted; ++j) {
    for (int i = 0; i < side && static_cast<int>(m_tiePoints.size()) < wanted; ++i) {
      // Both coordinates are drawn before any test, so rejecting one candidate does not shift the
      // positions of later ones. Staying within 0.2 to 0.8 of a cell keeps neighbours at least 0.4
      // of a cell apart.
      const double x = box.xmin + (i + random.Uniform(0.2, 0.8)) * box.Width() / side;
      const double y = box.ymin + (j + random.Uniform(0.2, 0.8)) * box.Height() / side;
      if (!InsideRing(m_area, x, y)) continue;
      bool nearBuilding = false;
      for (int k = 0; k < 9 && !nearBuilding; ++k) {
        // Probes a 3 by 3 pattern with 3 m steps: k = 0 is the south-west corner, k = 4 the point
        // itself and k = 8 the north-east corner.
        nearBuilding = m_terrain->BuildingAt(x + 3.0 * (k % 3 - 1), y + 3.0 * (k / 3 - 1)) >= 0;
      }
      if (nearBuilding) continue;
      const Eigen::Vector3d point(x, y, GroundHeight(x, y));
      const auto seen =
          std::count_if(m_frames.begin(), m_frames.end(),
                        [&](const SyntheticFrameImage& image) { return SeesGround(image, point); });
      if (seen >= 2) m_tiePoints.push_back(point);
    }
  }
}

// Returns true without touching files when there are no frames. Otherwise a failure does not stop
// the work, and paths are recorded even for failed writes, so the caller must check the result
// before using them.
bool CSyntheticScene::WriteFrames(const fs::path& folder, SyntheticSceneFiles& files) {
  if (m_frames.empty()) return true;
  const fs::path frameFolder = folder / "frame";
  const fs::path imageFolder = frameFolder / "images";
  const fs::path jpegFolder = frameFolder / "jpeg";
  std::error_code error;
  fs::create_directories(imageFolder, error);
  if (m_options.frame.writeJpeg) fs::create_directories(jpegFolder, error);
  bool ok = true;
  for (int i = 0; i < static_cast<int>(m_frames.size()); ++i) {
    SyntheticFrameImage& image = m_frames[i];
    const cv::Mat rgb = CSceneRenderer::To8Bit(RenderFrameImage(i));
    image.path = imageFolder / (image.name + ".tif");
    // The write stands before ok in the conjunction; the other way round, short-circuiting would
    // skip the remaining files after the first failure.
    ok = WriteTiff(image.path, rgb, nullptr, nullptr, nullptr) && ok;
    files.frameImages.push_back(image.path);
    if (m_options.frame.writeJpeg) {
      image.jpegPath = jpegFolder / (image.name + ".jpg");
      ok = WriteJpeg(image.jpegPath, rgb, m_options.frame.jpegQuality) && ok;
      files.frameJpegs.push_back(image.jpegPath);
    }
  }
  files.passport = frameFolder / "synthetic-camera.bcc";
  ok = m_passport->Save(files.passport.c_str()) == 1 && ok;
  files.orientations = frameFolder / "orientations.txt";
  ok = WriteOrientations(files.orientations) && ok;
  files.tiePoints = frameFolder / "tiepoints.ptocs";
  ok = WriteTiePoints(files.tiePoints) && ok;
  return ok;
}

bool CSyntheticScene::WriteOrientations(const fs::path& path) const {
  std::string text = CPLSPrintf(
      "# image X Y Z omega phi kappa (metres of EPSG:%d; radians, rotation Rx(omega) Ry(phi) Rz(kappa))\n",
      m_options.epsg);
  for (const SyntheticFrameImage& image : m_frames) {
    // CPLSPrintf returns a buffer that later calls reuse, so the text is appended at once instead
    // of keeping the pointer.
    text += CPLSPrintf("%s %.6f %.6f %.6f %.12f %.12f %.12f\n", image.name.c_str(), image.centre.x(),
                       image.centre.y(), image.centre.z(), image.omega, image.phi, image.kappa);
  }
  return WriteTextFile(path, text);
}

// Ids start at 1 and follow the order of m_tiePoints, so a point's id is its index plus one.
bool CSyntheticScene::WriteTiePoints(const fs::path& path) const {
  std::string text = CPLSPrintf("# id X Y Z (metres of EPSG:%d)\n", m_options.epsg);
  for (std::size_t i = 0; i < m_tiePoints.size(); ++i) {
    text += CPLSPrintf("%d %.3f %.3f %.3f\n", static_cast<int>(i + 1), m_tiePoints[i].x(), m_tiePoints[i].y(),
                       m_tiePoints[i].z());
  }
  return WriteTextFile(path, text);
}

}  // namespace quivane::testing
