// The share of the point-list import (CPointsImportDlg) that needs no window: reading a delimited
// text file of exterior orientations into rows of texts, the column operations offered on the
// "Points to Import" list, and turning the chosen rows into orientations keyed by image name.
//
// A point row has seven texts, the fields ID, X, Y, Z, Omega, Phi and Kappa in that order:
// metres (or the units of the project system) for the projection centre, radians for the angles
// of the rotation Wml::Matrix3::FromEulerAnglesXYZ(omega, phi, kappa).
#pragma once

#include <array>
#include <vector>

#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"
#include "platform/photogrammetry/COrientation.h"

// Orientations keyed by image name key (ImageNameKey).
using COrientationMap = CMap<CString, LPCSTR, fenx::COrientation, const fenx::COrientation&>;

// The tokens of one data line of the file ("Parsed Data").
using CParsedPointRow = std::vector<CString>;
// ID, X, Y, Z, Omega, Phi, Kappa.
constexpr int kPointFieldCount = 7;
using CPointRow = std::array<CString, kPointFieldCount>;

// The settings of the import (profile section "PointFile") and their defaults.
constexpr const char* kPointFileSection = "PointFile";
constexpr const char* kDefaultPointComments = "#%@+";
constexpr const char* kDefaultPointSeparators = ", ;";

// An identifier longer than this is refused: no image file is named by a longer text.
constexpr int kMaxPointIdLength = 1023;

// Reads the file's data lines: the text is split into lines at LF and CR (a CR LF pair gives an
// empty line between), empty lines and lines whose first character is one of comments are
// skipped, and each other line is split with separators (CParseIt; its first nine characters
// count). FALSE when the file cannot be read or is empty.
BOOL ReadPointListRows(const char* path, const CString& comments, const CString& separators,
                       std::vector<CParsedPointRow>& rows);

// The point row of a parsed row: field k takes the parsed column assignment[k] (0-based), lower
// case; a column the row does not have gives an empty text.
CPointRow AssignPointFields(const CParsedPointRow& parsed, const int assignment[kPointFieldCount]);

// "Assign progressive ID": "ptc_%03d" of the 0-based row index.
CString ProgressiveId(int row);
// "Change sign to column": "%.3lf" of minus the number that the text begins with; an empty text
// stays empty.
CString NegatedText(const CString& text);

enum class EAngleConversion {
  kDegreesToRadians,  // "DEG to RAD": value / 180 x pi
  kGradsToRadians,    // "GRAD to RAD": value / 200 x pi
  kAddPi,             // "Add pi": value + pi
};
// The converted angle written "%lf"; a text that is empty or not a number stays as it is.
CString ConvertAngleText(const CString& text, EAngleConversion conversion);

// A row that the import refused, with the reason ("X is not a number", ...).
struct CExcludedPointRow {
  int row = 0;  // 0-based index in the list
  CString id;
  CString reason;
};

// Builds one orientation per row (projection centre X, Y, Z; rotation from omega, phi, kappa)
// keyed by ImageNameKey of the ID; a later row with the same key replaces an earlier one. Rows
// whose ID gives an empty key or is longer than kMaxPointIdLength, or whose six numbers do not all
// read as finite decimal numbers, are not imported and are listed in excluded. rowNumbers (may be
// null) gives each row's index for that list. map is emptied first.
void ImportOrientationRows(const std::vector<CPointRow>& rows, const std::vector<int>* rowNumbers,
                           COrientationMap& map, std::vector<CExcludedPointRow>& excluded);

// The message that lists excluded rows (at most 20 named, then how many more).
CString FormatExcludedRows(const std::vector<CExcludedPointRow>& excluded);
