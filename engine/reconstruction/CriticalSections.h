// Process-wide named critical sections of the tile loops and the per-tile pipelines.
//
// Every loop and pipeline variant that names a section shares its lock, so that, for example, all
// reads of GDAL datasets made by any tile thread of any loop are serialised. Take a section with
// std::lock_guard<std::mutex> lock(CriticalSections::GdalRead);
//
// Nesting rules (anything else is a deadlock waiting to happen):
// - ReferenceLookup may be held around GdalRead (entered second); no other section is held around
//   another, except MatcherAdmission around MatcherCount.
// - The sections are not recursive: a function that takes one must not be called by a caller that
//   already holds it.
// Locks private to one operation (for example the reference-mesh queries of CAreaVorler) are
// innermost and never held while a section below is entered.
#pragma once

#include <mutex>

namespace CriticalSections {

// Loop frame: the started counter, percentage state, progress report and message pump.
extern std::mutex TileStart;
// Loop frame: produced / not produced / points counters and creation of the .skip marker.
extern std::mutex TileEnd;
// Loop frame: the pending-redraw flag, the draw counter and every drawing-kit call of a loop.
extern std::mutex Drawing;
// Lookups in the reference surface and the reference mesh; entered before GdalRead.
extern std::mutex ReferenceLookup;
// Every read of a GDAL dataset shared between tile threads.
extern std::mutex GdalRead;
// The shared cache of open pair images (registration, eviction and lookups).
extern std::mutex ImageOpening;
// Pair rectification from point matches.
extern std::mutex PairRectification;
// Hole filling of disparity images.
extern std::mutex HoleFilling;
// Rasterisation of triangulated clouds.
extern std::mutex Rasterisation;
// Windows cut out of whole images held in memory for all tile threads.
extern std::mutex ImageCopy;
// Admission of census matchers by free memory; held around MatcherCount.
extern std::mutex MatcherAdmission;
// The count of running census matchers.
extern std::mutex MatcherCount;
// Shared RPC transformers of the images and the area's coordinate transformations, when a tile
// thread uses them instead of its own clones (GDAL and PROJ objects keep working state).
extern std::mutex RpcTransform;

}  // namespace CriticalSections
