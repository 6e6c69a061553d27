// A height raster open for sampling: the GDAL dataset and the sampler (CCellCornerSurfaceSampler)
// that reads it, owned together so that the sampler, which keeps the dataset's pointer, is always
// released first. The reference tile and the reference surface of project creation and of the
// Gamrel import are held this way (ReferenceSurface.h fills them). User-interface thread only.
#pragma once

#include <gdal_priv.h>

#include <memory>

#include "app/project/CCellCornerSurfaceSampler.h"

struct CSampledSurface {
  GDALDatasetUniquePtr dataset;
  std::unique_ptr<CCellCornerSurfaceSampler> sampler;  // declared after the dataset: destroyed before it

  // Releases the sampler, then closes the dataset; both become null.
  void Release() {
    sampler.reset();
    dataset.reset();
  }
};
