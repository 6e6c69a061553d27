// How images of a multi-spectral camera are read: through the band chosen for reconstruction.
#pragma once

#include <string>
#include <vector>

class CCameraPassport;

// The band lists of GDALExtractROI for an image of `passport`'s camera. For a multi-spectral
// passport: bandNames "0" to "n-1" (one per band passport, in band order) and channelNames three
// times the chosen band's index (0 when none is chosen), so the chosen band fills all three
// channels; returns the chosen band's passport (the passport that then stands for the image's), or
// `passport` itself when it has no chosen band. For any other passport (or null) the lists are left
// empty and `passport` is returned.
const CCameraPassport* MultispectralBands(const CCameraPassport* passport,
                                          std::vector<std::string>& bandNames,
                                          std::vector<std::string>& channelNames);
