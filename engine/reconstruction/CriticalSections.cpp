// The one definition of each named critical section.
#include "engine/reconstruction/CriticalSections.h"

namespace CriticalSections {

std::mutex TileStart;
std::mutex TileEnd;
std::mutex Drawing;
std::mutex ReferenceLookup;
std::mutex GdalRead;
std::mutex ImageOpening;
std::mutex PairRectification;
std::mutex HoleFilling;
std::mutex Rasterisation;
std::mutex ImageCopy;
std::mutex MatcherAdmission;
std::mutex MatcherCount;
std::mutex RpcTransform;

}  // namespace CriticalSections
