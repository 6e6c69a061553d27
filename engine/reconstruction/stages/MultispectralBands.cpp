// How images of a multi-spectral camera are read: through the band chosen for reconstruction.
#include "engine/reconstruction/stages/MultispectralBands.h"

#include "platform/photogrammetry/CCVCMSPCameraPassport.h"

// Tells the image reader which bands to load and which camera passport applies: a runtime cast
// singles out multi-spectral passports, and anything else, null included, is handed back as it
// came.
const CCameraPassport* MultispectralBands(const CCameraPassport* passport,
                                          std::vector<std::string>& bandNames,
                                          std::vector<std::string>& channelNames) {
  // Clearing comes before the cast, so entries from a caller's earlier image do not survive the
  // early return.
  bandNames.clear();
  channelNames.clear();
  const auto* multispectral = dynamic_cast<const CCVCMSPCameraPassport*>(passport);
  if (!multispectral) return passport;
  for (int b = 0; b < multispectral->GetBandCount(); ++b) bandNames.push_back(std::to_string(b));
  const int chosen = multispectral->GetChosenBand() >= 0 ? multispectral->GetChosenBand() : 0;
  channelNames.assign(3, std::to_string(chosen));
  const CCameraPassport* band = multispectral->GetChosenBandPassport();
  return band ? band : passport;
}
