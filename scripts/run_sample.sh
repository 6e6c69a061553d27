#!/usr/bin/env bash
# The main job. Sets up a fresh machine, builds everything, generates the sample project with the
# synthetic scene kit (15 oriented frame images of a hilly town, its reference surface, area, and
# its truth: surface, ground and colours seen from above), reconstructs the area with the census
# pipeline through the processing library as the application calls it, fuses the tiles into the
# DSM as "Build DSM" does, then builds the area's DTM by ground filtering, its point cloud, the
# overview mosaic and the true orthophoto through the application's product code, and reports
# each product against the truth.
#
# Output: $QUIVANE_BUILD_DIR (default build)/sample/output: the project file Sample.qzr and the
# overview mosaic PatchMosaic.tif; in Area/ the tile files (.r5, .dsmi, .skip), the DSM
# Area_DSM.gtif, the DTM Area_DTM.gtif, the point cloud's tiles Grid/*.cld and the true
# orthophoto Area.tif.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install_deps.sh
bash scripts/build.sh
BUILD_DIR="${QUIVANE_BUILD_DIR:-build}"
SAMPLE_DIR="$BUILD_DIR/sample"
rm -rf "$SAMPLE_DIR"
echo
"$BUILD_DIR/testing/synthetic/generate_sample_project" "$SAMPLE_DIR/project" --preset sample --no-satellite --no-jpeg
"$BUILD_DIR/examples/reconstruct_sample" "$SAMPLE_DIR/project" "$SAMPLE_DIR/output"
