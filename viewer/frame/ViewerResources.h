// The viewer's pictures (icons, splash screen) and those of the windows layer, loaded once.
#pragma once

void InitViewerResources();
