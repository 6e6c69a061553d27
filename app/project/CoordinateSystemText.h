// The coordinate system that a text from the user defines, such as the content of a .prj file.
#pragma once

#include "platform/mfc/CString.h"

// The WKT of the coordinate system the text defines: the text itself (without the white space
// around it) when it is WKT (WKT 1 or 2, ESRI's dialect included), so that the user's definition
// is kept as given; otherwise the WKT of what GDAL reads from a PROJ string ("+proj=utm ..."), an
// "EPSG:n" code or URN, or a plain EPSG number. Definitions that GDAL would fetch from the network
// or read from another file are refused, and so is a definition whose WKT GDAL cannot read back
// (a PROJ string cut in a parameter). Empty when the text defines no coordinate system.
CString CoordinateSystemWktOf(const CString& text);

// How the coordinate system of the WKT is shown: its name with its EPSG code when it has one or
// GDAL identifies it ("WGS 84 / UTM zone 51N (EPSG:32651)"); empty for an empty or unreadable WKT.
CString CoordinateSystemTitle(const CString& wkt);
