/*
 * Answers questions about band kinds from one constant table, scanned from the top. Name and band
 * count go through Find, while parsing a name or a stored number walks the table itself.
 * SENSOR_UNKNOWN has no row, so each public function supplies its own answer for it.
 */
#include "platform/photogrammetry/SensorType.h"

#include <strings.h>

#include <cctype>
#include <string>

namespace {

struct SensorTypeEntry {
  SensorType type;
  const char* name;
  int bands;
};

constexpr SensorTypeEntry kSensorTypes[] = {
    {SENSOR_RGB, "RGB", 3},   {SENSOR_NGB, "NGB", 3},   {SENSOR_RGN, "RGN", 3},   {SENSOR_PAN, "PAN", 1},
    {SENSOR_RGBN, "RGBN", 4}, {SENSOR_BGRN, "BGRN", 4}, {SENSOR_NRGB, "NRGB", 4}, {SENSOR_NBGR, "NBGR", 4},
};

const SensorTypeEntry* Find(SensorType type) {
  for (const SensorTypeEntry& entry : kSensorTypes) {
    if (entry.type == type) return &entry;
  }
  return nullptr;
}

std::string Trimmed(const char* text) {
  std::string s(text);
  // isspace needs a value in the range of unsigned char; the parameter type converts a negative
  // char before the call.
  const auto blank = [](unsigned char c) { return std::isspace(c) != 0; };
  while (!s.empty() && blank(s.back())) s.pop_back();
  size_t first = 0;
  while (first < s.size() && blank(s[first])) ++first;
  return s.substr(first);
}

}  // namespace

const char* SensorTypeName(SensorType type) {
  const SensorTypeEntry* entry = Find(type);
  return entry != nullptr ? entry->name : "UNKNOWN";
}

SensorType SensorTypeFromName(const char* name) {
  if (name == nullptr) return SENSOR_UNKNOWN;
  const std::string trimmed = Trimmed(name);
  for (const SensorTypeEntry& entry : kSensorTypes) {
    if (strcasecmp(trimmed.c_str(), entry.name) == 0) return entry.type;
  }
  return SENSOR_UNKNOWN;
}

int SensorTypeBandCount(SensorType type) {
  const SensorTypeEntry* entry = Find(type);
  return entry != nullptr ? entry->bands : 0;
}

bool SensorTypeFromNumber(int number, SensorType& type) {
  // The table has no row for -1, so without this test a stored -1 would be refused like 3 or 1000.
  if (number == SENSOR_UNKNOWN) {
    type = SENSOR_UNKNOWN;
    return true;
  }
  for (const SensorTypeEntry& entry : kSensorTypes) {
    if (entry.type == number) {
      type = entry.type;
      return true;
    }
  }
  return false;
}
