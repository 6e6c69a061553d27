// One geodetic datum of the application's built-in list, and the list itself.
#pragma once

#include <cstdint>

#include "platform/mfc/CArray.h"

// Held by value in the project document and in the application's datum list; the name is the
// datum's key in project files and in the coordinate-system dialog.
struct EPSGDatum {
  bool flag = false;           // set on 19 datums of the built-in table (the commonly used ones)
  int32_t code = -1;           // EPSG datum code (6xxx); -1 for the not-defined record
  char name[64] = {};          // zero-terminated
  char abbreviation[32] = {};  // zero-terminated; empty for most datums
};

// The record that stands for "no datum": flag false, code -1, name and abbreviation "Non Definito".
EPSGDatum NotDefinedDatum();

// Appends the 237 datums of the built-in table, in the table's order.
void InitEpsgDatumList(CArray<EPSGDatum>& list);
