// The library's own per-tile pipelines and image openers, by algorithm, for the tile loops
// of the area reconstructor (CAreaVorler::BuiltInPipeline and CAreaVorler::NewImageOpener).
#pragma once

#include <memory>

#include "engine/reconstruction/CAreaVorler.h"

class CPairImageOpener;

// kSgbm: ReconstructTileSgbm; kParallelRpc: ReconstructTileParallelRpc; kCensus:
// ReconstructTileCensus; kRpc: ReconstructTileRpc; null for kNone. Each reads the area, and what it
// uses of the loop, through the context it is handed.
TilePipeline LibraryTilePipeline(TileAlgorithm algorithm);

// kParallelRpc: the pair-parallel pipeline of the DSM-tile variants for rational polynomial
// images (CAreaVorler::ProcessTile_Jurla_Parallel_5_3_RPC) on the tile's thread. Defined by the
// variants (engine/variants/VariantTilePipelines.cpp).
TileOutcome ReconstructTileParallelRpc(const TileContext& context, TileTask& task);

// kCensus: CCensusImageOpener (whole images, chosen bands, the run's matcher admission); any other
// algorithm: CGdalImageOpener (window reads from the datasets). `images` is borrowed for the run.
std::unique_ptr<CPairImageOpener> NewLibraryImageOpener(TileAlgorithm algorithm,
                                                        const CArray<imageStruct*>& images);
