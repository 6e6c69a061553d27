// The tokenizer CParseIt and the window-free share of the point-list import: splitting, comments,
// line ends, column counts, the column operations and the orientations keyed by image name.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <fstream>
#include <vector>

#include "app/project/CParseIt.h"
#include "app/project/PointListImport.h"
#include "testing/CommaLocale.h"
#include "testing/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace {

// Covers the way from text to orientations: the tokenizer splits a text into fields, the row
// reader applies it to the lines of a file, columns are assigned to point fields, and the import
// turns these into orientations keyed by image name. Each stage is tested separately, with small
// literal inputs or files in a temporary folder. The tokenizer holds one text at a time and must
// be reset before it takes another, so the tests use a new parser or reset it. One test changes
// the numeric locale of the whole process and sets it back at its end.
std::vector<std::string> Fields(const char* text, const char* separators) {
  CParseIt parser;
  EXPECT_EQ(parser.ParseString(text, separators), 1);
  std::vector<std::string> fields;
  // Fields are numbered from 1, so the loop includes the count itself.
  for (int i = 1; i <= parser.GetFieldCount(); ++i) fields.push_back(parser.GetField(i).m_Text.ToStdString());
  return fields;
}

// Binary mode keeps "\r\n" and NUL bytes exactly as given, and taking a std::string rather than a
// char pointer lets the content run past a NUL.
fs::path WriteFile(const quivane::testing::TemporaryFolder& folder, const char* name,
                   const std::string& content) {
  const fs::path path = folder / name;
  std::ofstream(path, std::ios::binary) << content;
  return path;
}

struct SplitCase {
  const char* text;
  const char* separators;
  std::vector<std::string> fields;
};

TEST(ParseIt, SplitsAtSeparatorsWithTheSpaceRules) {
  // In "a, b" the comma ends "a" and the blank ends an empty field before "b", which gives three
  // fields. Blanks merge only with other blanks, not with a comma beside them.
  const SplitCase cases[] = {
      {"a  b", ", ", {"a", "b"}},          // a run of spaces is one separator
      {"a,,b", ", ", {"a", "", "b"}},      // two commas enclose an empty field
      {"a, b", ", ", {"a", "", "b"}},      // comma then space
      {"a ,b", ", ", {"a", "", "b"}},      // space then comma
      {"a ", ", ", {"a", ""}},             // the last token is a field even when empty
      {"   a", ", ", {"a"}},               // leading spaces make nothing
      {"", ",", {""}},                     // every text has a field
      {"x;y\tz", ";\t", {"x", "y", "z"}},  // any separator characters
      {"a b", ",", {"a b"}},               // a space that is not a separator is text
      {"1,2,3", "", {"1,2,3"}},            // an empty set separates nothing
  };
  for (const SplitCase& c : cases) EXPECT_EQ(Fields(c.text, c.separators), c.fields) << '"' << c.text << '"';
}

TEST(ParseIt, KeepsNineSeparatorsAndOneTextAtATime) {
  CParseIt parser;
  // Eleven characters are given and the first nine are kept.
  parser.SetSeparators("abcdefghij\t");
  EXPECT_EQ(parser.GetSeparators(), "abcdefghi");
  EXPECT_EQ(parser.IsSeparator('i'), 1);
  EXPECT_EQ(parser.IsSeparator('\t'), 0);  // the tenth character no longer counts
  // The text contains 'a', a separator in the set above, yet it stays one field: a null set does
  // not mean keeping the earlier one.
  EXPECT_EQ(parser.ParseString("1a2", nullptr), 1);
  EXPECT_EQ(parser.GetFieldCount(), 1);
  EXPECT_EQ(parser.ParseString("again", ","), 0);  // a text is loaded
  // Reset drops the text and also puts the separators back to a single comma.
  parser.Reset();
  EXPECT_EQ(parser.GetSeparators(), ",");
  EXPECT_EQ(parser.GetFieldCount(), 0);
  // With no text loaded there is nothing to parse, and the call reports failure.
  EXPECT_EQ(parser.Parse(), 0);
  EXPECT_EQ(parser.ParseString("again", ","), 1);
}

TEST(ParseIt, FieldsConvertInTheCLocaleAndCopyOnlyIntoBuffersThatHoldThem) {
  // With a decimal comma, atof would read "2.5" as 2.
  quivane::testing::TemporaryFolder locale("locale");
  quivane::testing::SetCommaNumericLocale(locale.Path());
  CParseIt parser;
  // The fields are "2.5", " -7x", "word" and "+3". The second keeps its leading blank because only
  // the semicolon separates.
  ASSERT_EQ(parser.ParseString("2.5; -7x;word;+3", ";"), 1);
  double number = 0.0;
  EXPECT_EQ(parser.GetFieldDouble(1, &number), 1);
  EXPECT_EQ(number, 2.5);
  int integer = 0;
  long wide = 0;
  // Conversion skips the leading blank and stops at the 'x', so " -7x" reads as -7 and still
  // succeeds.
  EXPECT_EQ(parser.GetFieldInt(2, &integer), 1);
  EXPECT_EQ(integer, -7);
  EXPECT_EQ(parser.GetFieldLong(4, &wide), 1);
  EXPECT_EQ(wide, 3);
  EXPECT_EQ(parser.GetField(3).AsDouble(), 0.0);
  // There are four fields, so 5 is past the end, and 0 is before the start because counting begins
  // at 1. Neither is an error for the program: the first returns 0, the second an empty field.
  EXPECT_EQ(parser.GetFieldInt(5, &integer), 0);
  EXPECT_EQ(parser.GetField(0).m_Text, "");

  // Filled beforehand, so the check below shows that a failed copy empties the buffer instead of
  // leaving old text or a cut-off word.
  char small[4] = "xyz";
  EXPECT_EQ(parser.GetFieldChars(3, small, sizeof small), 0);  // "word" needs five bytes
  EXPECT_STREQ(small, "");
  char enough[5];
  EXPECT_EQ(parser.GetFieldChars(3, enough, sizeof enough), 1);
  EXPECT_STREQ(enough, "word");
  CString text = "old";
  // A missing field clears the target too, so the old value cannot be mistaken for a result.
  EXPECT_EQ(parser.GetFieldString(9, text), 0);
  EXPECT_EQ(text, "");
  // The locale belongs to the whole process, and later tests would otherwise read numbers with a
  // decimal comma.
  setlocale(LC_NUMERIC, "C");
}

TEST(ParseIt, LoadsWholeFilesUpToANulByte) {
  quivane::testing::TemporaryFolder folder("parseit");
  CParseIt parser;
  EXPECT_EQ(parser.ParseFile((folder / "missing.txt").c_str(), ","), 0);
  // An empty file is refused, unlike an empty string, which parses into one empty field.
  EXPECT_EQ(parser.ParseFile(WriteFile(folder, "empty.txt", "").c_str(), ","), 0);
  // The explicit length 6 keeps the NUL and what follows it. Only "a,b" is parsed; reading on
  // would give a third field.
  ASSERT_EQ(parser.ParseFile(WriteFile(folder, "nul.txt", std::string("a,b\0,c", 6)).c_str(), ","), 1);
  EXPECT_EQ(parser.GetFieldCount(), 2);
  EXPECT_EQ(parser.LoadFile(WriteFile(folder, "more.txt", "x").c_str()), 0);  // one text at a time
}

TEST(PointListRows, SkipCommentsAndEmptyLinesAndReadCrLfAsLf) {
  quivane::testing::TemporaryFolder folder("points");
  const std::string lines[] = {"# image X Y Z omega phi kappa",
                               "img_1 10 20 30 0.1 0.2 0.3",
                               " # not a comment",
                               "",
                               "@img_2 1 2 3 4 5 6",
                               "img_3 1 2 3 4 5 6"};
  // The same lines with both kinds of line end. A carriage return left in place would stick to the
  // last column and make the two results differ.
  std::string lf, crlf;
  for (const std::string& line : lines) {
    lf += line + "\n";
    crlf += line + "\r\n";
  }
  std::vector<CParsedPointRow> fromLf, fromCrLf;
  ASSERT_TRUE(ReadPointListRows(WriteFile(folder, "lf.txt", lf).c_str(), kDefaultPointComments,
                                kDefaultPointSeparators, fromLf));
  ASSERT_TRUE(ReadPointListRows(WriteFile(folder, "crlf.txt", crlf).c_str(), kDefaultPointComments,
                                kDefaultPointSeparators, fromCrLf));
  ASSERT_EQ(fromLf.size(), 3u);  // "#" and "@" lines and the empty line are skipped
  EXPECT_EQ(fromLf[0].size(), 7u);
  EXPECT_EQ(fromLf[1][0], "#");  // a blank before '#' makes the line data
  EXPECT_EQ(fromLf[2][0], "img_3");
  EXPECT_EQ(fromCrLf, fromLf);

  std::vector<CParsedPointRow> rows;
  EXPECT_FALSE(ReadPointListRows((folder / "missing.txt").c_str(), "#", ",", rows));
}

TEST(PointListRows, ColumnCountsFollowTheSeparators) {
  quivane::testing::TemporaryFolder folder("points");
  const fs::path file = WriteFile(folder, "comma.txt", "img_1, 1, 2, 3, 4, 5, 6\n");
  std::vector<CParsedPointRow> rows;
  ASSERT_TRUE(ReadPointListRows(file.c_str(), "#", kDefaultPointSeparators, rows));
  ASSERT_EQ(rows.size(), 1u);
  // Seven values and six commas: with comma and blank both separating, each ", " adds one empty
  // column, so 7 + 6 = 13.
  EXPECT_EQ(rows[0].size(), 13u);  // an empty column after each comma
  // The same vector is passed again without clearing, and its first row is the new one, so earlier
  // rows do not stay in front.
  ASSERT_TRUE(ReadPointListRows(file.c_str(), "#", ",", rows));
  EXPECT_EQ(rows[0].size(), 7u);
  EXPECT_EQ(rows[0][1], " 1");

  // Gives the zero-based column for each point field. The even columns hold the values and the odd
  // ones are the empty columns after the commas, so field 6 takes column 12.
  const int assignment[kPointFieldCount] = {0, 2, 4, 6, 8, 10, 12};
  ASSERT_TRUE(ReadPointListRows(file.c_str(), "#", kDefaultPointSeparators, rows));
  const CPointRow point = AssignPointFields(rows[0], assignment);
  EXPECT_EQ(point[0], "img_1");
  EXPECT_EQ(point[6], "6");
  // Column 20 does not exist in a row of 13, and the field is left empty.
  const int beyond[kPointFieldCount] = {0, 1, 2, 3, 20, 21, 22};
  EXPECT_EQ(AssignPointFields(rows[0], beyond)[4], "");
}

TEST(PointListColumns, AngleConversionsSignChangeAndProgressiveIds) {
  struct AngleCase {
    const char* text;
    EAngleConversion conversion;
    const char* expected;
  };
  // 180 degrees and 200 grads are both half a turn, pi, written with six decimals. Text that is
  // empty or not a number comes back unchanged.
  const AngleCase cases[] = {
      {"180", EAngleConversion::kDegreesToRadians, "3.141593"},
      {"-90", EAngleConversion::kDegreesToRadians, "-1.570796"},
      {"200", EAngleConversion::kGradsToRadians, "3.141593"},
      {"0", EAngleConversion::kAddPi, "3.141593"},
      {"", EAngleConversion::kDegreesToRadians, ""},
      {"abc", EAngleConversion::kAddPi, "abc"},  // not a number: left alone
  };
  for (const AngleCase& c : cases) EXPECT_EQ(ConvertAngleText(c.text, c.conversion), c.expected) << c.text;
  // Negated values are written with three decimals, whatever the input had.
  EXPECT_EQ(NegatedText("12.5"), "-12.500");
  EXPECT_EQ(NegatedText("-3"), "3.000");
  EXPECT_EQ(NegatedText(""), "");
  EXPECT_EQ(ProgressiveId(7), "ptc_007");
  // Three digits are a minimum width, so larger numbers are not cut.
  EXPECT_EQ(ProgressiveId(1234), "ptc_1234");
}

TEST(PointListImport, KeysAreLowerCaseFileTitlesAndTheLaterRowWins) {
  // Each row holds the name, X, Y, Z and then omega, phi and kappa in radians. Path and extension
  // are dropped for either kind of slash, so the first two rows share the key "img_0001".
  const std::vector<CPointRow> rows = {
      {"C:\\Flight\\IMG_0001.JPG", "1", "2", "3", "0", "0", "0"},
      {"img_0001", "4", "5", "6", "0", "0", "1.5707963267948966"},
      {"/data/b.tif", "7", "8", "9", "0.1", "0.2", "0.3"},
  };
  COrientationMap map;
  std::vector<CExcludedPointRow> excluded;
  ImportOrientationRows(rows, nullptr, map, excluded);
  EXPECT_TRUE(excluded.empty());
  ASSERT_EQ(map.GetCount(), 2);
  fenx::COrientation first, second;
  ASSERT_TRUE(map.Lookup("img_0001", first));
  // X is 4 and not 1, so the second row has replaced the first.
  EXPECT_EQ(first.GetN().X(), 4.0);
  // For a turn about Z alone this element is minus the sine of kappa, so the sign also fixes the
  // direction of rotation.
  EXPECT_NEAR(first.GetRotMat()(0, 1), -1.0, 1e-12);  // kappa of 90 degrees
  ASSERT_TRUE(map.Lookup("b", second));
  Wml::Matrix3<double> expected;
  expected.FromEulerAnglesXYZ(0.1, 0.2, 0.3);
  EXPECT_EQ(second.GetRotMat(), expected);
}

TEST(PointListImport, RowsWithUnreadableNumbersOrIdsAreExcludedAndListed) {
  // One character over the limit, the shortest ID that must be refused.
  const std::string longId(kMaxPointIdLength + 1, 'a');
  // One good row and five with a single defect each. "1,5" must not be read as 1, and "nan" is
  // refused although the C library's number parsing accepts it.
  const std::vector<CPointRow> rows = {
      {"good", "1", "2", "3", "0", "0", "0"},         {"bad_x", "1,5", "2", "3", "0", "0", "0"},
      {"empty_kappa", "1", "2", "3", "0", "0", ""},   {"", "1", "2", "3", "0", "0", "0"},
      {longId.c_str(), "1", "2", "3", "0", "0", "0"}, {"nan", "1", "nan", "3", "0", "0", "0"},
  };
  const std::vector<int> numbers = {10, 11, 12, 13, 14, 15};
  COrientationMap map;
  // An entry from before the import. The count of 1 below shows that the map is emptied first and
  // not added to.
  map.SetAt("stale", fenx::COrientation(1.0));
  std::vector<CExcludedPointRow> excluded;
  ImportOrientationRows(rows, &numbers, map, excluded);
  EXPECT_EQ(map.GetCount(), 1);
  fenx::COrientation kept;
  EXPECT_TRUE(map.Lookup("good", kept));
  ASSERT_EQ(excluded.size(), 5u);
  // The numbers run parallel to the rows, so the second row reports 11. Exclusions are listed in
  // input order.
  EXPECT_EQ(excluded[0].row, 11);
  EXPECT_EQ(excluded[0].reason, "X is not a number");
  EXPECT_EQ(excluded[1].reason, "Kappa is not a number");
  EXPECT_EQ(excluded[2].reason, "no image name");
  EXPECT_EQ(excluded[3].reason, "the ID is too long");
  EXPECT_EQ(excluded[4].reason, "Y is not a number");
  const CString message = FormatExcludedRows(excluded);
  EXPECT_EQ(message.Left(29), "5 rows cannot be imported:\n- ");
  // Stored row numbers start at 0 and the message counts from 1, so 11 is shown as row 12.
  EXPECT_GE(message.Find("row 12 \"bad_x\": X is not a number"), 0);
}

}  // namespace
