// What a drawing file held that the kit's drawing could not keep, by kind and count, in the order
// the kinds were first met (for example "35 empty texts"), so that the reader can say what it
// left out instead of dropping it without a word. What a reader leaves out without being able to
// count it is said in a line of its own, after the counted kinds.
#pragma once

#include <string>
#include <utility>
#include <vector>

// One kind of what is left out, named for one and for many.
struct CadLeftOutKind {
  std::string one;
  std::string many;
};

class CCadLeftOut {
 public:
  void Add(const CadLeftOutKind& kind, long count = 1);
  // A line said as it stands.
  void AddUncounted(const std::string& line);
  bool Empty() const { return m_kinds.empty() && m_uncounted.empty(); }
  // The number left out over all counted kinds.
  long Total() const;
  // One line per kind, "<count> <kind>", then the uncounted lines, joined by newlines; "" when
  // nothing was left out.
  std::string Text() const;

 private:
  std::vector<std::pair<CadLeftOutKind, long>> m_kinds;
  std::vector<std::string> m_uncounted;
};

// The kinds that the kit's file readers and writers leave out.
namespace CadLeftOutKinds {
inline const CadLeftOutKind kPaperSpace{"paper-space entity", "paper-space entities"};
inline const CadLeftOutKind kNotFinite{"entity with a number that is not finite",
                                       "entities with a number that is not finite"};
inline const CadLeftOutKind kEmptyTexts{"empty text", "empty texts"};
inline const CadLeftOutKind kFaces{"3-D face", "3-D faces"};
inline const CadLeftOutKind kMeshes{"mesh", "meshes"};
inline const CadLeftOutKind kFillsWithHoles{"fill with holes (its rings kept as outlines)",
                                            "fills with holes (their rings kept as outlines)"};
inline const CadLeftOutKind kSinglePoint{"polyline of fewer than two points",
                                         "polylines of fewer than two points"};
inline const CadLeftOutKind kNoGeometry{"entity without geometry", "entities without geometry"};
inline const CadLeftOutKind kOtherKinds{"entity of another kind", "entities of other kinds"};
inline const CadLeftOutKind kUndefinedBlocks{"reference to a block that the drawing does not define",
                                             "references to blocks that the drawing does not define"};
inline const CadLeftOutKind kRecursiveInsertions{"insertion of a block within itself",
                                                 "insertions of blocks within themselves"};
inline const CadLeftOutKind kNotReadFromDwg{"entity that the DWG reader reads without its geometry",
                                            "entities that the DWG reader reads without their geometry"};
// Said on every DWG read: GDAL's DWG reader drops these kinds without a word, and it ends its walk
// through the model at the first trace or entity of a kind it does not know, so it cannot count
// them.
inline const std::string kDwgReaderBlindSpots =
    "an unknown number of entities that the DWG reader does not read: hatches, 2-D polylines of the old "
    "form, 3-D solids, tolerances, and every entity from the first trace, dimension, leader, region, table "
    "or other entity of a kind it does not know to the end of the drawing; the drawing saved as DXF holds "
    "them all";
inline const CadLeftOutKind kRasters{"placed raster (DXF has no form for it)",
                                     "placed rasters (DXF has no form for them)"};
inline const CadLeftOutKind kPictures{"picture (DXF has no form for it)",
                                      "pictures (DXF has no form for them)"};
inline const CadLeftOutKind kFills{"fill (written as its outline)", "fills (written as their outlines)"};
inline const CadLeftOutKind kRenamedLayers{"layer name that DXF cannot hold (written changed)",
                                           "layer names that DXF cannot hold (written changed)"};
}  // namespace CadLeftOutKinds
