// Sets the hooks of the imports and the screenshots (ProductHooks.h) at start-up: the area and tile
// imports of the project window, the Gamrel import of the main frame and the screenshot manager of
// each project frame.
#pragma once

void RegisterImportHooks();
