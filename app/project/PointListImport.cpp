/*
 * Turns delimited text into orientations keyed by image name, in stages whose results the caller
 * holds. ReadPointListRows gives raw tokens, AssignPointFields arranges them into the seven
 * fields, the text helpers rewrite single cells, and ImportOrientationRows parses the numbers and
 * fills the map. Coordinates and angles are still text when they reach that last stage, so a bad
 * number is reported there with its row.
 */
#include "app/project/PointListImport.h"

#include <cmath>

#include "app/project/CParseField.h"
#include "app/project/CParseIt.h"
#include "app/project/ProjectNames.h"
#include "platform/photogrammetry/StringToDbl.h"

namespace {

constexpr int kListedRows = 20;
constexpr const char* kFieldNames[kPointFieldCount] = {"ID", "X", "Y", "Z", "Omega", "Phi", "Kappa"};

}  // namespace

BOOL ReadPointListRows(const char* path, const CString& comments, const CString& separators,
                       std::vector<CParsedPointRow>& rows) {
  rows.clear();
  CParseIt lines;
  if (!lines.ParseFile(path, "\n\r")) return FALSE;
  for (int number = 1; number <= lines.GetFieldCount(); ++number) {
    const CString line = lines.GetField(number).m_Text;
    // The empty test comes first, so line[0] is read only when there is a character.
    if (line.IsEmpty() || comments.Find(line[0]) >= 0) continue;
    CParseIt fields;
    fields.ParseString(line, separators);
    CParsedPointRow row;
    for (int field = 1; field <= fields.GetFieldCount(); ++field)
      row.push_back(fields.GetField(field).m_Text);
    rows.push_back(std::move(row));
  }
  return TRUE;
}

CPointRow AssignPointFields(const CParsedPointRow& parsed, const int assignment[kPointFieldCount]) {
  CPointRow row;
  for (int field = 0; field < kPointFieldCount; ++field) {
    const int column = assignment[field];
    // With four tokens, columns 0 to 3 can be taken; -1 or 4 leaves the field empty.
    if (column >= 0 && column < static_cast<int>(parsed.size())) {
      row[field] = parsed[static_cast<size_t>(column)];
      row[field].MakeLower();
    }
  }
  return row;
}

CString ProgressiveId(int row) {
  CString id;
  id.Format("ptc_%03d", row);
  return id;
}

CString NegatedText(const CString& text) {
  if (text.IsEmpty()) return text;
  CString negated;
  // Three decimals are kept: 12.3456 becomes -12.346, and negating again gives 12.346, not the
  // original text.
  negated.Format("%.3lf", -CParseField(text).AsDouble());
  return negated;
}

CString ConvertAngleText(const CString& text, EAngleConversion conversion) {
  double value = 0.0;
  if (text.IsEmpty() || !StringToDbl(text, value)) return text;
  switch (conversion) {
    case EAngleConversion::kDegreesToRadians:
      value = value / 180.0 * M_PI;
      break;
    case EAngleConversion::kGradsToRadians:
      value = value / 200.0 * M_PI;
      break;
    case EAngleConversion::kAddPi:
      value += M_PI;
      break;
  }
  CString converted;
  // Six decimals are kept: 90 degrees and 100 grads both become 1.570796.
  converted.Format("%lf", value);
  return converted;
}

void ImportOrientationRows(const std::vector<CPointRow>& rows, const std::vector<int>* rowNumbers,
                           COrientationMap& map, std::vector<CExcludedPointRow>& excluded) {
  map.RemoveAll();
  for (size_t i = 0; i < rows.size(); ++i) {
    const CPointRow& row = rows[i];
    CExcludedPointRow refusal;
    // rowNumbers leads from a position in rows back to the caller's list; without an entry the
    // position itself is reported.
    refusal.row = rowNumbers && i < rowNumbers->size() ? (*rowNumbers)[i] : static_cast<int>(i);
    refusal.id = row[0];
    CString id = row[0];
    id.MakeLower();
    // An ID may be a whole path: C:\Flight\IMG_01.TIF gives the key img_01.
    const CString key = ImageNameKey(id);
    if (key.IsEmpty()) {
      refusal.reason = "no image name";
    } else if (id.GetLength() > kMaxPointIdLength) {
      refusal.reason = "the ID is too long";
      refusal.id = id.Left(40) + "...";
    }
    double values[kPointFieldCount - 1] = {};
    // The condition on reason does two jobs: an ID refused above skips the parsing, and the first
    // bad number ends it, so a row keeps one reason.
    for (int field = 1; field < kPointFieldCount && refusal.reason.IsEmpty(); ++field) {
      if (!StringToDbl(row[field], values[field - 1]))
        refusal.reason.Format("%s is not a number", kFieldNames[field]);
    }
    if (!refusal.reason.IsEmpty()) {
      excluded.push_back(refusal);
      continue;
    }
    fenx::COrientation orientation(1.0);
    orientation.SetN(Wml::Point3<double>(values[0], values[1], values[2]));
    Wml::Matrix3<double> rotation;
    rotation.FromEulerAnglesXYZ(values[3], values[4], values[5]);
    orientation.SetRotMat(rotation);
    map.SetAt(key, orientation);
  }
}

CString FormatExcludedRows(const std::vector<CExcludedPointRow>& excluded) {
  CString text;
  text.Format("%d rows cannot be imported:", static_cast<int>(excluded.size()));
  for (size_t i = 0; i < excluded.size() && i < static_cast<size_t>(kListedRows); ++i) {
    text.AppendFormat("\n- row %d \"%s\": %s", excluded[i].row + 1, excluded[i].id.GetString(),
                      excluded[i].reason.GetString());
  }
  if (excluded.size() > static_cast<size_t>(kListedRows)) {
    // With 23 excluded rows, 20 are listed and this line says 3 more.
    text.AppendFormat("\n- and %d more", static_cast<int>(excluded.size()) - kListedRows);
  }
  return text;
}
