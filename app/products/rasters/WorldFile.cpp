// World files of the raster products.
#include "app/products/rasters/WorldFile.h"

#include <cstdio>
#include <string>

#include "platform/mfc/AtomicFile.h"
#include "platform/mfc/CLocaleScope.h"

void WorldFileLines(const double gt[6], double lines[6]) {
  lines[0] = gt[1];
  // World files put the per-column terms first, so gt[4] precedes gt[2].
  lines[1] = gt[4];
  lines[2] = gt[2];
  lines[3] = gt[5];
  // Half a cell along each axis: origin 500000 with 0.5 cells gives 500000.25.
  lines[4] = gt[0] + 0.5 * gt[1] + 0.5 * gt[2];
  lines[5] = gt[3] + 0.5 * gt[4] + 0.5 * gt[5];
}

bool WriteWorldFile(const std::filesystem::path& path, const double lines[6], int decimals) {
  // Must outlive the loop, as snprintf takes its decimal character from the locale.
  const CLocaleScope decimalPoint;
  std::string text;
  char line[128];
  for (int k = 0; k < 6; ++k) {
    std::snprintf(line, sizeof(line), "%.*f\n", decimals, lines[k]);
    text += line;
  }
  return WriteFileAtomically(path.string(), text);
}
