// The library's own per-tile pipelines and image openers, by algorithm number, for the tile loops
// of the area reconstructor (CAreaVorler::BuiltInPipeline and CAreaVorler::NewImageOpener).
#pragma once

#include <memory>

#include "engine/reconstruction/CAreaVorler.h"

class CPairImageOpener;

// 5: ReconstructTileSgbm; 6: ReconstructTileParallelRpc; 8: ReconstructTileCensus; 9:
// ReconstructTileRpc; null for any other number.
TilePipeline LibraryTilePipeline(int mode);

// Algorithm number 6: the pair-parallel pipeline of the DSM-tile variants for rational polynomial
// images (CAreaVorler::ProcessTile_Jurla_Parallel_5_3_RPC) on the tile's thread. Defined by the
// variants (engine/variants/VariantTilePipelines.cpp).
TileOutcome ReconstructTileParallelRpc(CAreaVorler& area, TileTask& task);

// 8: CCensusImageOpener (whole images, chosen bands, the run's matcher admission); any other
// number: CGdalImageOpener (window reads from the datasets). `images` is borrowed for the run.
std::unique_ptr<CPairImageOpener> NewLibraryImageOpener(int mode, const CArray<imageStruct*>& images);
