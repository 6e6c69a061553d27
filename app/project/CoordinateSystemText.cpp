#include "app/project/CoordinateSystemText.h"

#include <cpl_error.h>
#include <ogr_spatialref.h>

#include <cctype>
#include <cstdlib>
#include <string>

#include "platform/tools/CQuietGdalErrors.h"

namespace {

std::string Trimmed(const std::string& text) {
  const auto isSpace = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t first = 0, last = text.size();
  while (first < last && isSpace(text[first])) ++first;
  while (last > first && isSpace(text[last - 1])) --last;
  return text.substr(first, last - first);
}

bool IsWholeNumber(const std::string& text) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

}  // namespace

CString CoordinateSystemWktOf(const CString& text) {
  const std::string definition = Trimmed(text.ToStdString());
  if (definition.empty()) return CString();
  const CQuietGdalErrors quiet;
  OGRSpatialReference system;
  if (system.importFromWkt(definition.c_str()) == OGRERR_NONE) return CString(definition);
  const OGRErr read =
      IsWholeNumber(definition)
          ? system.importFromEPSG(std::stoi(definition))
          : system.SetFromUserInput(definition.c_str(),
                                    OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get());
  if (read != OGRERR_NONE) return CString();
  char* wkt = nullptr;
  bool exported = system.exportToWkt(&wkt) == OGRERR_NONE && wkt && *wkt;
  // GDAL takes some damaged definitions (a PROJ string cut after "+x_0=") and writes a WKT of
  // them that it cannot read again: such a definition defines nothing that can be kept.
  OGRSpatialReference readBack;
  exported = exported && readBack.importFromWkt(wkt) == OGRERR_NONE;
  const CString result(exported ? wkt : "");
  CPLFree(wkt);
  return result;
}

CString CoordinateSystemTitle(const CString& wkt) {
  if (wkt.IsEmpty()) return CString();
  const CQuietGdalErrors quiet;
  OGRSpatialReference system;
  if (system.importFromWkt(wkt.GetString()) != OGRERR_NONE) return CString();
  const char* name = system.GetName();
  CString title(name && *name ? name : "Unnamed coordinate system");
  const char* authority = system.GetAuthorityName(nullptr);
  if (!authority || !EQUAL(authority, "EPSG")) {
    system.AutoIdentifyEPSG();
    authority = system.GetAuthorityName(nullptr);
  }
  const char* code = system.GetAuthorityCode(nullptr);
  if (!authority || !EQUAL(authority, "EPSG") || !code || std::atoi(code) <= 0) return title;
  // A system built from a projection and a zone has no name of its own: the code's gives it one.
  OGRSpatialReference registered;
  const char* registeredName = nullptr;
  if (registered.importFromEPSG(std::atoi(code)) == OGRERR_NONE) registeredName = registered.GetName();
  if (registeredName && *registeredName) title = registeredName;
  title.AppendFormat(" (EPSG:%s)", code);
  return title;
}
