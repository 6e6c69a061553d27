// Connects the raster products to the project frame and the project tree (ProductHooks): the
// ground filter of an area ("Extract ground", "Generate DTM") and of a DSM file ("Convert to DTM
// Grid (ground filter).."), the raster-detail dialog and the overview mosaic ("Build Raster
// Overview"), and the true orthophoto of an area. Called once at start-up.
#pragma once

#include "platform/mfc/MfcTypes.h"

class CLadrimoDoc;
class QWidget;

void InstallRasterProductHooks();

// The question before the overview mosaic: a project whose mosaic cannot be built (no reference
// surface, satellite images or images without passports, no footprints) is told why and asked
// nothing (FALSE); otherwise the raster-detail dialog (TRUE on OK). document may be null.
BOOL AskRasterDetail(QWidget* parent, const CLadrimoDoc* document);
