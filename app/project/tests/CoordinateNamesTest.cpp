/*
 * Pins the application model's conversions between names and codes for zones, projections, units
 * and datums. The conversions are static, while the search for a datum needs an application
 * object, whose list it goes through. What an unknown input gives differs by kind: 0 for a zone
 * name, -1 for a projection name, a placeholder text for a code and a whole placeholder record for
 * a datum.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "app/project/CLadrimoAppModel.h"

namespace {

TEST(CoordinateNames, ZoneNamesAndCodes) {
  // North zones are positive and south zones negative, so "33 S" is -33. The space is required:
  // "32N" gives 0, which is also the code of "Appartenenza", so a caller cannot tell the two apart
  // by the code.
  const struct {
    const char* name;
    int code;
  } fromName[] = {{"Appartenenza", 0}, {"W", 361},  {"E", 362},  {"32 N", 32}, {"33 S", -33},      {"32N", 0},
                  {"61 N", 0},         {"-5 N", 5}, {"12 X", 0}, {"abc N", 0}, {"NonDefinito", 0}, {"", 0}};
  for (const auto& c : fromName) EXPECT_EQ(CLadrimoAppModel::ZoneNameToCode(c.name), c.code) << c.name;
  // Numbers count as zones from 1 to 60 on either side of zero. Code 61 becomes "NonDefinito", and
  // that name converts back to 0, so a round trip does not keep an invalid code.
  const struct {
    int code;
    const char* name;
  } fromCode[] = {{0, "Appartenenza"},  {1, "1 N"},          {60, "60 N"}, {-33, "33 S"},
                  {-60, "60 S"},        {361, "W"},          {362, "E"},   {61, "NonDefinito"},
                  {-61, "NonDefinito"}, {363, "NonDefinito"}};
  for (const auto& c : fromCode) EXPECT_STREQ(CLadrimoAppModel::ZoneCodeToName(c.code), c.name) << c.code;
}

TEST(CoordinateNames, ProjectionAndUnitNames) {
  // Going to the name and back also proves that the twelve names differ, as two equal ones could
  // not return both codes.
  for (int code = 0; code < 12; ++code) {
    EXPECT_EQ(CLadrimoAppModel::ProjectionNameToCode(CLadrimoAppModel::ProjectionCodeToName(code)), code);
  }
  EXPECT_STREQ(CLadrimoAppModel::ProjectionCodeToName(4), "Transvers Mercator");
  EXPECT_STREQ(CLadrimoAppModel::ProjectionCodeToName(12), "Not Defined");
  EXPECT_STREQ(CLadrimoAppModel::ProjectionCodeToName(-1), "Not Defined");
  EXPECT_EQ(CLadrimoAppModel::ProjectionNameToCode("utm"), -1);  // exact, case-sensitive
  EXPECT_EQ(CLadrimoAppModel::ProjectionNameToCode("Not Defined"), -1);
  EXPECT_STREQ(CLadrimoAppModel::UnitCodeToName(0), "Meters");
  EXPECT_STREQ(CLadrimoAppModel::UnitCodeToName(-1), "Not Defined");
}

TEST(CoordinateNames, DatumTableAndSearchByName) {
  CLadrimoAppModel app;
  ASSERT_EQ(app.m_DatumList.GetSize(), 237);
  int flagged = 0;
  for (const EPSGDatum& datum : app.m_DatumList) flagged += datum.flag ? 1 : 0;
  EXPECT_EQ(flagged, 19);
  EXPECT_EQ(app.m_DatumList[0].code, 6120);
  EXPECT_EQ(app.m_DatumList[236].code, 6904);

  EXPECT_EQ(app.FindDatumByName("Garoua").code, 6197);  // the first of two rows of that name
  const EPSGDatum wgs84 = app.FindDatumByName("World Geodetic System 1984");
  EXPECT_EQ(wgs84.code, 6326);
  EXPECT_TRUE(wgs84.flag);
  EXPECT_STREQ(wgs84.abbreviation, "WGS84");
  EXPECT_EQ(app.FindDatumByName("Monte Mario (Rome)").code, 6806);
  // The search is case-sensitive, so "garoua" misses the row found above. A miss returns a filled
  // record, to be recognised by its code -1.
  for (const char* unknown : {"", "garoua", "Nowhere 2000"}) {
    const EPSGDatum none = app.FindDatumByName(unknown);
    EXPECT_EQ(none.code, -1) << unknown;
    EXPECT_FALSE(none.flag);
    EXPECT_STREQ(none.name, "Non Definito");
    EXPECT_STREQ(none.abbreviation, "Non Definito");
  }
  EXPECT_STREQ(CLadrimoAppModel::DatumToName(wgs84), "World Geodetic System 1984");
}

TEST(CoordinateNames, DatumCodesToWellKnownGeographicSystems) {
  // A datum code of the 6000 range gives the geographic system 2000 below it: 6326 becomes
  // EPSG:4326. The -1 of a failed search gives WGS84.
  const struct {
    int code;
    const char* text;
  } cases[] = {{-1, "WGS84"},       {0, "EPSG:4201"},    {5, "WGS84"},       {13, "NAD27"},
               {14, "NAD83"},       {22, "WGS72"},       {23, "WGS84"},      {24, "EPSG:-1976"},
               {6326, "EPSG:4326"}, {6265, "EPSG:4265"}, {6806, "EPSG:4806"}};
  for (const auto& c : cases) EXPECT_STREQ(CLadrimoAppModel::DatumCodeToWellKnown(c.code), c.text) << c.code;
}

}  // namespace
