// The image records (imageStruct) that a reconstruction run hands to the library: one per entry
// of the project's image order whose image exists, as the library reads them field by field.
// The records live for one run and point into the project's images (orientation, passport, RPC
// transformer), which must outlive them.
#pragma once

#include <memory>
#include <vector>

#include "engine/reconstruction/CAreaVorler.h"

class CLadrimoDoc;

class CReconstructionImages {
 public:
  explicit CReconstructionImages(const CLadrimoDoc& document);
  ~CReconstructionImages();
  CReconstructionImages(const CReconstructionImages&) = delete;
  CReconstructionImages& operator=(const CReconstructionImages&) = delete;

  // The records, in image order; the library receives this array's address.
  CArray<imageStruct*>& Records() { return m_Pointers; }

 private:
  std::vector<std::unique_ptr<imageStruct>> m_Records;
  CArray<imageStruct*> m_Pointers;
};
