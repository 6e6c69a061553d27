/*
 * Decides whether an image or a ground sample distance is usable and says why not, as a phrase for
 * a log line. An empty string means no defect; otherwise the first one found is returned, so the
 * order of the checks decides which reason is reported. ImageSetupDefect and GsdSetupDefect are
 * independent of each other and keep no state.
 */
#include "engine/reconstruction/AreaSetupChecks.h"

#include <cmath>
#include <cstdio>

#include "platform/photogrammetry/COrientation.h"

namespace {

// Always passes three doubles, so formats may use only floating-point conversions such as %g and
// %.0f. Callers with fewer values fill up with zeros, which printf ignores. Text beyond 255
// characters is cut.
std::string Format(const char* format, double a, double b, double c) {
  char text[256];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

bool IsFinite(const Wml::Matrix3<double>& matrix) {
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      if (!std::isfinite(matrix(row, column))) return false;
    }
  }
  return true;
}

// Both limits are inclusive: 0 and 1048576 pixels pass, -1 and 1048577 do not.
std::string SizeDefect(int width, int height) {
  if (width < 0 || height < 0 || width > kMaxImageSide || height > kMaxImageSide)
    return Format("its size %.0f x %.0f pixels is out of range (0 to %.0f a side)", width, height,
                  kMaxImageSide);
  return std::string();
}

}  // namespace

std::string ImageSetupDefect(const imageStruct& image) {
  // Comes first, so an image with hRpc is judged by its size alone, whatever its pOrientation.
  if (image.hRpc) return SizeDefect(image.width, image.height);
  if (!image.pOrientation) return std::string();
  const fenx::COrientation& orientation = *image.pOrientation;
  const Wml::Point3<double>& centre = orientation.GetN();
  const double coordinates[3] = {centre.X(), centre.Y(), centre.Z()};
  for (double value : coordinates) {
    // The finite test is needed beside the limit, because a NaN compares false with it and would
    // pass.
    if (!std::isfinite(value) || std::fabs(value) > kMaxGroundCoordinate)
      return Format("its projection centre (%g, %g, %g) is not a position on or above the ground", centre.X(),
                    centre.Y(), centre.Z());
  }
  if (!IsFinite(orientation.GetRotMat())) return "its rotation is not finite";
  const double focal = orientation.GetFocalLength();
  // Written as a negated comparison so that a NaN focal length fails too; infinity needs the
  // separate test.
  if (!(focal > 0.0) || !std::isfinite(focal) || !IsFinite(orientation.GetPixToFidMatrix()) ||
      !IsFinite(orientation.GetFidToPixMatrix()))
    return Format("its interior orientation is not usable (focal length %g mm)", focal, 0, 0);
  return SizeDefect(orientation.GetRasterWidth(), orientation.GetRasterHeight());
}

std::string GsdSetupDefect(double gsd, const double bounds[4]) {
  if (!(gsd > 0.0) || !std::isfinite(gsd))
    return Format("the ground sample distance %g is not a positive finite number", gsd, 0, 0);
  const double widest = std::fmax(bounds[1] - bounds[0], bounds[3] - bounds[2]);
  // Negated so that a NaN ratio is refused. An area 2000 by 1500 at 0.5 spans 4000 cells and
  // passes; at 0.000001 it would span 2000000000, above the limit of 1073741824.
  if (!(widest / gsd <= kMaxGridCells))
    return Format("the ground sample distance %g makes the area %.0f cells wide (at most %.0f)", gsd,
                  widest / gsd, kMaxGridCells);
  return std::string();
}
