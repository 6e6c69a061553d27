/*
 * Frees GDAL's global tables in a destructor; the null asks for all CSV tables, not one named
 * file.
 */
#include "app/shell/CGdalCleanup.h"

#include <cpl_conv.h>
#include <cpl_csv.h>

CGdalCleanup::~CGdalCleanup() {
  CSVDeaccess(nullptr);
  CPLFinderClean();
}
