// The names of the coordinate-system codes, as the coordinate-system dialog shows them and as
// project files store them.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/project/CLadrimoAppModel.h"

namespace {

// The index is the projection code, so "UTM" is code 1. Project files store these exact texts:
// reordering changes the codes, and correcting a spelling stops stored names from matching.
constexpr const char* kProjectionNames[] = {"None (Local Coordinate System)",
                                            "UTM",
                                            "Albers Equivalent",
                                            "Lambert Conical Conformal",
                                            "Transvers Mercator",
                                            "Geographic",
                                            "State Plane",
                                            "Belge Lambert 72",
                                            "Belgian Lambert 72",
                                            "French Lambert 93",
                                            "User WKT String",
                                            "User EPSG Code"};
constexpr int kProjectionCount = static_cast<int>(sizeof(kProjectionNames) / sizeof(kProjectionNames[0]));

// Geographic systems of the datum codes of an older numbering (0 to 23).
constexpr const char* kOldDatumWellKnown[] = {
    "EPSG:4201", "EPSG:4209", "EPSG:4210", "EPSG:4202", "EPSG:4203", "WGS84",     "EPSG:4222", "EPSG:4230",
    "WGS84",     "EPSG:4272", "WGS84",     "EPSG:4236", "WGS84",     "NAD27",     "NAD83",     "EPSG:4135",
    "EPSG:4232", "EPSG:4277", "EPSG:4139", "EPSG:4284", "EPSG:4248", "EPSG:4301", "WGS72",     "WGS84"};

}  // namespace

CString CLadrimoAppModel::ProjectionCodeToName(int code) {
  // "Not Defined" is not in the table, so ProjectionNameToCode turns it back into -1, not into the
  // code it came from.
  return code >= 0 && code < kProjectionCount ? CString(kProjectionNames[code]) : CString("Not Defined");
}

int CLadrimoAppModel::ProjectionNameToCode(const char* name) {
  // A null name ends the loop at once and gives -1.
  for (int code = 0; name && code < kProjectionCount; ++code) {
    if (std::strcmp(name, kProjectionNames[code]) == 0) return code;
  }
  return -1;
}

CString CLadrimoAppModel::DatumToName(const EPSGDatum& datum) { return CString(datum.name); }

EPSGDatum CLadrimoAppModel::FindDatumByName(const char* name) const {
  for (const EPSGDatum& datum : m_DatumList) {
    if (name && std::strcmp(datum.name, name) == 0) return datum;
  }
  // Reached for a null name too, so the caller gets a usable record in either case.
  return NotDefinedDatum();
}

CString CLadrimoAppModel::DatumCodeToWellKnown(int code) {
  if (code < 0) return "WGS84";
  // The bound must equal the number of entries in kOldDatumWellKnown, 24.
  if (code < 24) return kOldDatumWellKnown[code];
  CString text;
  // Larger codes are datum codes lying 2000 above their geographic system: 6326 gives "EPSG:4326".
  text.Format("EPSG:%d", code - 2000);
  return text;
}

// The sign carries the hemisphere: 32 gives "32 N" and -5 gives "5 S". 361 and 362 lie outside the
// zone range and stand for the bare letters.
CString CLadrimoAppModel::ZoneCodeToName(int code) {
  CString name;
  if (code == 0) {
    name = "Appartenenza";
  } else if (code >= 1 && code <= 60) {
    name.Format("%d N", code);
  } else if (code >= -60 && code <= -1) {
    name.Format("%d S", -code);
  } else if (code == 361) {
    name = "W";
  } else if (code == 362) {
    name = "E";
  } else {
    name = "NonDefinito";
  }
  return name;
}

// Reverses ZoneCodeToName for the codes that have a name of their own. Anything unreadable gives
// 0, the code of "Appartenenza", so "NonDefinito" comes back as 0 as well.
int CLadrimoAppModel::ZoneNameToCode(const char* name) {
  if (!name) return 0;
  if (std::strcmp(name, "Appartenenza") == 0) return 0;
  if (std::strcmp(name, "W") == 0) return 361;
  if (std::strcmp(name, "E") == 0) return 362;
  // The number stands before the first blank ("32 N"); without a blank there is none.
  const char* blank = std::strchr(name, ' ');
  if (!blank) return 0;
  int number = 0;
  // Only the text before the blank is parsed: "32 S" yields 32 here, and the letter test below
  // makes it -32.
  if (std::sscanf(CString(name, static_cast<int>(blank - name)).GetString(), "%d", &number) != 1) return 0;
  if (number < -60 || number > 60) return 0;
  // The whole name is searched for the letter, W or S before E or N, so a name with letters of
  // both groups becomes negative. abs keeps the result's sign dependent on the letter alone.
  if (std::strpbrk(name, "WS")) return -std::abs(number);
  if (std::strpbrk(name, "EN")) return std::abs(number);
  return 0;
}

CString CLadrimoAppModel::UnitCodeToName(int code) {
  return code == 0 ? CString("Meters") : CString("Not Defined");
}
