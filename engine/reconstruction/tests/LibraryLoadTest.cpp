// The library's start-up as a program that links the shared library sees it: GDAL's raster and
// OGR's vector drivers are registered when the library is loaded, before main runs and before any
// call into the library. Nothing in this program registers drivers itself.
#include <gdal.h>
#include <gtest/gtest.h>

#include "engine/reconstruction/CQuivaneApp.h"

TEST(LibraryLoad, RegistersTheGdalAndOgrDriversBeforeAnyCall) {
  EXPECT_NE(GDALGetDriverByName("GTiff"), nullptr);
  EXPECT_NE(GDALGetDriverByName("MEM"), nullptr);
  EXPECT_NE(GDALGetDriverByName("ESRI Shapefile"), nullptr);
  EXPECT_NE(GDALGetDriverByName("DXF"), nullptr);
  // Keeps the program linked to the library: the application object is only looked at here.
  EXPECT_NE(&QuivaneApp(), nullptr);
}
