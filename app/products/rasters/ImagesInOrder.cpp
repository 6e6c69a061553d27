// The project's images in its image order.
#include "app/products/rasters/ImagesInOrder.h"

#include "app/project/CLadrimoDoc.h"

// Looks up each name of the image order in the document's image map, so entry i of the result
// matches order position i.
std::vector<CVorlImage*> ImagesInOrder(const CLadrimoDoc& document) {
  std::vector<CVorlImage*> images;
  for (int i = 0; i < document.m_ImageOrder.GetSize(); ++i) {
    CVorlImage* image = nullptr;
    document.m_Images.Lookup(document.m_ImageOrder[i], image);
    images.push_back(image);
  }
  return images;
}
