// Band kinds of an image sensor, and the (band kind, band number) pairs that select colour bands.
#pragma once

// The kind of bands an image holds, in band order (N = near infrared). The numbers are stored in
// cloud files and passport files and never change; 3 to 5 are not assigned.
enum SensorType {
  SENSOR_UNKNOWN = -1,  // band layout not known
  SENSOR_RGB = 0,       // R, G, B
  SENSOR_NGB = 1,       // N, G, B
  SENSOR_RGN = 2,       // R, G, N
  SENSOR_PAN = 6,       // one panchromatic band
  SENSOR_RGBN = 7,      // R, G, B, N
  SENSOR_BGRN = 8,      // B, G, R, N
  SENSOR_NRGB = 9,      // N, R, G, B
  SENSOR_NBGR = 10,     // N, B, G, R
};

// One band of one band kind: a colour source when a version-200 cloud file is read (the band-th
// component of the array named after sensorType).
struct SensorTypeBandIndex {
  SensorType sensorType;
  int band;  // 0-based component within that kind's bands

  bool operator==(const SensorTypeBandIndex& other) const {
    return sensorType == other.sensorType && band == other.band;
  }
  bool operator!=(const SensorTypeBandIndex& other) const { return !(*this == other); }
};

// The text form of a band kind ("RGB", "NGB", "RGN", "PAN", "RGBN", "BGRN", "NRGB", "NBGR"; "UNKNOWN"
// for SENSOR_UNKNOWN and for numbers that are not a kind). These texts name the colour arrays of
// cloud files; CCameraPassport::SensorTypeToString gives the same texts.
const char* SensorTypeName(SensorType type);

// The band kind named by a text form (case-insensitive, surrounding blanks ignored); SENSOR_UNKNOWN
// for null and for any other text.
SensorType SensorTypeFromName(const char* name);

// The number of bands of a kind: 3, 1 for SENSOR_PAN, 4 for the four-band kinds, 0 for
// SENSOR_UNKNOWN and numbers that are not a kind.
int SensorTypeBandCount(SensorType type);

// The band kind stored as `number` (a kind or SENSOR_UNKNOWN); false, leaving `type` unchanged,
// for any other number, which no enumerator names.
bool SensorTypeFromNumber(int number, SensorType& type);
