// The LAS header that the tests and the fuzz driver of the LAS files write: UTM 32 N coordinates
// around (500000, 5000000) with a projection record.
#pragma once

#include <string>

#include "platform/las/LasFormat.h"

namespace quivane::testing {

inline const std::string kSampleLasWkt = "PROJCS[\"WGS 84 / UTM zone 32N\",GEOGCS[\"WGS 84\"]]";

inline LasHeader SampleLasHeader() {
  LasHeader header;
  LasHeader::SetText(header.systemIdentifier, "Jurla - Tavrel Software");
  LasHeader::SetText(header.generatingSoftware, "Jurla - Tavrel Software");
  header.offset[0] = 500000.0;
  header.offset[1] = 5000000.0;
  header.minX = 500000.0, header.maxX = 500010.0;
  header.minY = 4999990.0, header.maxY = 5000000.0;
  header.minZ = 240.0, header.maxZ = 260.5;
  LasVariableRecord projection;
  projection.userId = kLasProjectionUserId;
  projection.recordId = kLasOgcWktRecordId;
  projection.data.assign(kSampleLasWkt.begin(), kSampleLasWkt.end());
  header.variableRecords.push_back(projection);
  return header;
}

}  // namespace quivane::testing
