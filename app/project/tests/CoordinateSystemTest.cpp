/*
 * Checks how a document's projection code, zone code, datum and user definition turn into WKT, and
 * how that text turns into coordinate transformations. The tests set the fields of a CLadrimoDoc,
 * call BuildCoordinateSystemWkt and let GDAL parse the result, so texts are compared by meaning
 * and not by spelling. Documents share the fixture's application model, which looks up datums by
 * name. The last test needs no document and passes free text straight to CoordinateSystemWktOf.
 */
#include <gtest/gtest.h>
#include <ogr_spatialref.h>

#include "app/project/CLadrimoAppModel.h"
#include "app/project/CLadrimoDoc.h"
#include "app/project/CoordinateSystemText.h"
#include "app/project/tests/ArchiveBytes.h"
#include "platform/drawing/Cad.h"
#include "testing/TemporaryFolder.h"

namespace {

// Members are destroyed in reverse order, so the folder outlives the model whose template path
// refers to it.
class CoordinateSystemTest : public ::testing::Test {
 protected:
  // Runs before the test body makes a document, so the documents are built against this test's own
  // folder and not one on the machine.
  CoordinateSystemTest() { m_App.m_TemplateFolder = m_Folder.Path().c_str(); }
  quivane::testing::TemporaryFolder m_Folder{"crs"};
  CLadrimoAppModel m_App;
};

// Uses EXPECT because a gtest ASSERT cannot be used in a function that returns a value. After a
// failed import the caller still gets a reference, and its own comparison then fails too.
OGRSpatialReference Parse(const CString& wkt) {
  OGRSpatialReference reference;
  EXPECT_EQ(reference.importFromWkt(wkt.GetString()), OGRERR_NONE) << wkt.GetString();
  return reference;
}

// The sign of a UTM zone selects the hemisphere: 32 must give EPSG:32632 (north) and -33 must give
// EPSG:32733 (south).
TEST_F(CoordinateSystemTest, WellKnownTextsPerProjection) {
  CLadrimoDoc document(&m_App);
  const EPSGDatum wgs84 = m_App.FindDatumByName("World Geodetic System 1984");
  const struct {
    int projection;
    int zone;
    const char* datum;
    int epsg;  // the EPSG code the text must be equivalent to; 0: empty text
  } cases[] = {
      {1, 32, "World Geodetic System 1984", 32632},
      {1, -33, "World Geodetic System 1984", 32733},
      {5, 0, "World Geodetic System 1984", 4326},
      {7, 0, "", 31300},
      {8, 0, "", 31370},
      {9, 0, "", 2154},
      {4, 5, "World Geodetic System 1984", 0},  // a Transverse Mercator zone other than W and E
      {0, 0, "", 0},
      {2, 0, "World Geodetic System 1984", 0},
      {3, 0, "World Geodetic System 1984", 0},
      {-1, 0, "", 0},
      {12, 0, "", 0},
  };
  for (const auto& c : cases) {
    // One document serves all rows, so the three fields are set afresh each round and nothing
    // carries over from the row before.
    document.m_ProjectionCode = c.projection;
    document.m_ZoneCode = c.zone;
    document.m_Datum = m_App.FindDatumByName(c.datum);
    const CString wkt = document.BuildCoordinateSystemWkt();
    // An empty text cannot be parsed, so these rows must stop here before Parse would report a
    // failure.
    if (c.epsg == 0) {
      EXPECT_TRUE(wkt.IsEmpty()) << c.projection << " " << wkt.GetString();
      continue;
    }
    OGRSpatialReference expected;
    expected.importFromEPSG(c.epsg);
    EXPECT_TRUE(Parse(wkt).IsSame(&expected)) << c.projection << " " << wkt.GetString();
  }
  (void)wgs84;
}

// With projection code 4 the zone code selects the strip: 362 gives central meridian 15 and false
// easting 2520000, 361 gives central meridian 9.
TEST_F(CoordinateSystemTest, GaussBoagaZonesAndMonteMario) {
  CLadrimoDoc document(&m_App);
  document.m_ProjectionCode = 4;
  document.m_ZoneCode = 362;
  document.m_Datum = m_App.FindDatumByName("Monte Mario");
  const OGRSpatialReference east = Parse(document.BuildCoordinateSystemWkt());
  EXPECT_DOUBLE_EQ(east.GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 15.0);
  EXPECT_DOUBLE_EQ(east.GetProjParm(SRS_PP_FALSE_EASTING), 2520000.0);
  EXPECT_DOUBLE_EQ(east.GetProjParm(SRS_PP_SCALE_FACTOR), 0.9996);
  // By the TOWGS84 convention the first three values are shifts in metres, the next three
  // rotations in arc seconds, and the last a scale difference in parts per million.
  double toWgs84[7] = {};
  ASSERT_EQ(east.GetTOWGS84(toWgs84, 7), OGRERR_NONE);
  const double expected[7] = {-104.1, -49.1, -9.9, 0.971, -2.917, 0.714, -11.68};
  for (int i = 0; i < 7; ++i) EXPECT_DOUBLE_EQ(toWgs84[i], expected[i]) << i;

  // The projection code stays 4 from above; zone and datum change, and the text is built from the
  // new values.
  document.m_ZoneCode = 361;
  document.m_Datum = m_App.FindDatumByName("Monte Mario (Rome)");  // EPSG:4806: no parameters
  const OGRSpatialReference west = Parse(document.BuildCoordinateSystemWkt());
  EXPECT_DOUBLE_EQ(west.GetProjParm(SRS_PP_CENTRAL_MERIDIAN), 9.0);
  EXPECT_NE(west.GetTOWGS84(toWgs84, 7), OGRERR_NONE);
}

TEST_F(CoordinateSystemTest, UserWktAndEpsgCode) {
  CLadrimoDoc document(&m_App);
  // Starts from a complete UTM system so that the resets made by SetUserWkt can be seen: the
  // projection goes from 1 to 10 and the zone from 32 to 0.
  document.m_ProjectionCode = 1;
  document.m_ZoneCode = 32;
  document.m_Datum = m_App.FindDatumByName("World Geodetic System 1984");
  OGRSpatialReference lambert;
  lambert.importFromEPSG(3035);
  char* text = nullptr;
  lambert.exportToWkt(&text);
  // The blanks add length but no meaning, so the comparison with the plain definition still holds.
  // CString makes its own copy, which allows CPLFree on the next line.
  const CString longWkt = CString(text) + CString(' ', 6000);  // longer than any fixed buffer of old
  CPLFree(text);
  document.SetUserWkt(longWkt);
  EXPECT_EQ(document.m_ProjectionCode, 10);
  EXPECT_EQ(document.m_Datum.code, -1);
  EXPECT_EQ(document.m_ZoneCode, 0);
  EXPECT_TRUE(Parse(document.BuildCoordinateSystemWkt()).IsSame(&lambert));
  EXPECT_TRUE(document.RebuildTransformations());
  // The transformations take x = longitude, y = latitude.
  double x = 10.0, y = 52.0;
  ASSERT_TRUE(document.m_pWgs84ToProject->Transform(1, &x, &y));
  // 10 E, 52 N is the natural origin of EPSG:3035, so the result must be its false easting and
  // false northing. Swapped axes would miss these values widely.
  EXPECT_NEAR(x, 4321000.0, 1.0);
  EXPECT_NEAR(y, 3210000.0, 1.0);

  // The names the project file stores for it.
  EXPECT_STREQ(CLadrimoAppModel::ProjectionCodeToName(document.m_ProjectionCode), "User WKT String");
  EXPECT_STREQ(CLadrimoAppModel::DatumToName(document.m_Datum), "Non Definito");
  EXPECT_STREQ(CLadrimoAppModel::ZoneCodeToName(document.m_ZoneCode), "Appartenenza");

  document.SetUserWkt("");  // changes nothing else
  EXPECT_EQ(document.m_ProjectionCode, 10);
  // The number goes in first, then SelectUserEpsg switches the projection code from 10 to 11.
  document.m_UserEpsgCode = 3035;
  document.SelectUserEpsg();
  EXPECT_EQ(document.m_ProjectionCode, 11);
  EXPECT_TRUE(Parse(document.BuildCoordinateSystemWkt()).IsSame(&lambert));
  // The text is worked out from the field when asked for, so changing the number is enough and no
  // second SelectUserEpsg is needed.
  document.m_UserEpsgCode = 99999999;
  EXPECT_TRUE(document.BuildCoordinateSystemWkt().IsEmpty());
  EXPECT_FALSE(document.RebuildTransformations());
  // A failed rebuild leaves a null pointer and not a transformation for the earlier system, so
  // callers must test it before use.
  EXPECT_EQ(document.m_pWgs84ToProject, nullptr);
}

TEST_F(CoordinateSystemTest, ANewDocumentHasNoCoordinateSystem) {
  CLadrimoDoc document(&m_App);
  EXPECT_EQ(document.m_ProjectionCode, -1);
  EXPECT_EQ(document.GetDatum().code, -1);
  EXPECT_STREQ(document.GetDatum().name, "Non Definito");
  EXPECT_EQ(document.m_ZoneCode, 0);
  EXPECT_EQ(document.m_UnitCode, 0);
  EXPECT_TRUE(document.BuildCoordinateSystemWkt().IsEmpty());
  EXPECT_EQ(document.m_CurrentVersion, 108);
  EXPECT_EQ(document.m_MaxHeight, 4000.0);
  // The drawing and its RawDEM layer exist as soon as the document is constructed, before a file
  // is opened.
  EXPECT_NE(CadGetLayerByName(document.m_hDrawing, "RawDEM"), 0u);
}

}  // namespace

// A definition is taken only when GDAL reads back the WKT made of it: PROJ strings cut off in
// the middle of a parameter are accepted by GDAL's reading of user input but give a WKT that it
// then refuses.
TEST(CoordinateSystemText, WhatIsTakenReadsBackAndCutProjStringsAreRefused) {
  const struct {
    const char* text;
    bool taken;
  } cases[] = {
      {"+proj=utm +zone=33 +datum=WGS84 +units=m +no_defs", true},
      {"+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=500000 +y_0=0 +ellps=WGS84 +units=m", true},
      {"EPSG:32633", true},
      {"+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=,", false},
      {"+proj=tmerc +lat_0=0 +lon_0=15 +k=0.9996 +x_0=, +y_0=0 +ellps=WGS84", false},
      {"+proj=utm +zone=33 +datum=WGS84 +x_0=,", false},
      {"+proj=lcc +lat_1=49 +lat_2=46 +lat_0=47 +lon_0=13 +x_0=,", false},
  };
  for (const auto& c : cases) {
    const CString wkt = CoordinateSystemWktOf(c.text);
    EXPECT_EQ(!wkt.IsEmpty(), c.taken) << c.text << " gives " << wkt.GetString();
    // Declared inside the loop so that each row is read into a fresh object.
    OGRSpatialReference readBack;
    if (!wkt.IsEmpty()) {
      EXPECT_EQ(readBack.importFromWkt(wkt.GetString()), OGRERR_NONE) << c.text;
    }
  }
}
