// Text reports: one report at a time is assembled row by row and written as a text file.
//
//   GRV_ReportReset();
//   GRV_ReportAddTitle("AREA RECONSTRUCTION");
//   GRV_ReportAddValue("Area Name", name);
//   GRV_ReportAddValue("Extension (km^2)", squareKm, 2);
//   GRV_ReportSetTXTPath(path);
//   if (!GRV_ReportBuild()) ...;
//
// The file: a title is its own line, underlined with '-', after a blank line; each row is
// "label : value" with the labels of the rows under one title padded to one width; a list puts
// its first text after the label and each further one on its own line under it ("(none)" for an
// empty list). Rows keep the order in which they were added.
// Thread-safe (the one report is shared by all threads; build it from one thread at a time).
#pragma once

#include "platform/mfc/CStringArray.h"
#include "platform/mfc/MfcTypes.h"

// Starts an empty report (the path is kept).
void GRV_ReportReset();

// Adds the opening block (program, version, date, time, computer) and the closing block
// (operating system, memory, processors).
void GRV_ReportFillCommonHeader();
void GRV_ReportFillCommonData();

void GRV_ReportAddTitle(const char* title);
void GRV_ReportAddValue(const char* label, const char* text);
void GRV_ReportAddValue(const char* label, int value);
// The value with the given number of decimals (0 to 15).
void GRV_ReportAddValue(const char* label, double value, int decimals);
void GRV_ReportAddValue(const char* label, const CStringArray& texts);

void GRV_ReportSetTXTPath(const char* path);

// Writes the report to the path (replacing the file in one rename); FALSE when no path was set or
// the file could not be written. The report stays as it is.
BOOL GRV_ReportBuild();
