// Connects the raster products to the project frame and the project tree (ProductHooks): the
// ground filter of an area ("Extract ground", "Generate DTM") and of a DSM file ("Convert to DTM
// Grid (ground filter).."), the raster-detail dialog and the overview mosaic ("Build Raster
// Overview"), and the true orthophoto of an area. Called once at start-up.
#pragma once

void InstallRasterProductHooks();
