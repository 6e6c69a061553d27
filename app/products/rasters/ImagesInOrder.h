// The project's images in its image order, for the raster products that walk them.
#pragma once

#include <vector>

class CLadrimoDoc;
class CVorlImage;

// One entry per name in the image order: the image of that name, or null when the project holds
// none under it.
std::vector<CVorlImage*> ImagesInOrder(const CLadrimoDoc& document);
