/*
 * Pins down how CString must behave where MFC code depends on it: printf formatting, searching,
 * slicing, in-place editing, tokenizing, conversion and direct buffer access. Tests build their
 * own strings and share nothing, except that one changes the process-wide numeric locale and puts
 * it back. Expected values concentrate on the edges, such as a start at or past the end, negative
 * counts, empty search texts and strings used as their own argument. Lengths and positions count
 * bytes, so a UTF-8 letter outside ASCII takes more than one.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/mfc/CString.h"
#include "testing/CommaLocale.h"
#include "testing/TemporaryFolder.h"

namespace {

TEST(CStringFormat, FollowsPrintf) {
  struct Case {
    CString expected;
    CString actual;
  };
  CString name("area 1");
  const std::string stdName = "tile";
  CString a, b, c, d, e, f, g;
  a.Format("%s_%d", name, 7);  // a CString passed for %s, as MFC code does
  b.Format("%d_%d", -3, 12);
  c.Format("%lf", 2.5);
  d.Format("%.3f km2", 1234.56789);
  e.Format("100%%");
  f.Format("%s|%s", stdName, "x");
  g.Format("%04d-%02d", 7, 3);
  const Case cases[] = {{"area 1_7", a}, {"-3_12", b},  {"2.500000", c}, {"1234.568 km2", d},
                        {"100%", e},     {"tile|x", f}, {"0007-03", g}};
  // EXPECT_STREQ takes C strings, so both sides go through CString's conversion to const char* and
  // the characters are compared, not the pointers.
  for (const Case& item : cases) EXPECT_STREQ(item.expected, item.actual);
}

TEST(CStringFormat, LongResultAndOwnArgument) {
  // 5000 characters plus the two brackets make 5002, enough to expose a formatter that cuts its
  // result at a small fixed buffer.
  const std::string longText(5000, 'x');
  CString text;
  text.Format("<%s>", longText);
  ASSERT_EQ(text.GetLength(), 5002);
  EXPECT_EQ(text.Left(2), "<x");
  EXPECT_EQ(text.Right(2), "x>");

  // A string formatted from itself: the argument is read before the string is replaced.
  CString self("abc");
  self.Format("%s-%s", self, self);
  EXPECT_EQ(self, "abc-abc");

  // The text is both source and destination while it grows, so the 5000 characters must be read
  // before the storage they live in is changed: 5000 + 5000 = 10000.
  CString doubled(longText);
  doubled.AppendFormat("%s", doubled);
  EXPECT_EQ(doubled.GetLength(), 10000);

  CString appended("n=");
  appended.AppendFormat("%d", 42);
  EXPECT_EQ(appended, "n=42");
}

TEST(CStringFormat, UsesTheCLocaleWhateverTheProgramSet) {
  quivane::testing::TemporaryFolder folder("locale");
  const std::string chosen = quivane::testing::SetCommaNumericLocale(folder.Path());
  if (chosen.empty()) GTEST_SKIP() << "no locale with a decimal comma can be had";
  CString text;
  text.Format("%.2f", 1.5);
  // The locale belongs to the whole process, so it is put back before the check and later tests do
  // not inherit the decimal comma. The text is already formatted by then; a formatter that
  // followed the locale would have produced "1,50".
  std::setlocale(LC_NUMERIC, "C");
  EXPECT_EQ(text, "1.50") << "under " << chosen;
}

TEST(CStringSearch, FindAndReverseFind) {
  const CString text("a.b.c");
  EXPECT_EQ(text.Find('.'), 1);
  EXPECT_EQ(text.Find('.', 2), 3);
  // The dots stand at 1 and 3, so a search from 4 sees only the "c".
  EXPECT_EQ(text.Find('.', 4), -1);
  EXPECT_EQ(text.Find('.', 5), -1);   // start at the end
  EXPECT_EQ(text.Find('.', -1), -1);  // negative start: not found, as in MFC
  EXPECT_EQ(text.Find("b.c"), 2);
  EXPECT_EQ(text.Find("b.c", 3), -1);
  EXPECT_EQ(text.Find(""), 0);
  EXPECT_EQ(text.Find("", 5), 5);  // an empty text is found at the end
  EXPECT_EQ(text.Find("", 6), -1);
  EXPECT_EQ(text.Find("zz"), -1);
  EXPECT_EQ(text.ReverseFind('.'), 3);
  EXPECT_EQ(text.ReverseFind('z'), -1);
  // The argument is a set of characters: "b" at 2 comes before "c" at 4 in the text, whatever
  // their order in the set.
  EXPECT_EQ(text.FindOneOf("cb"), 2);
  EXPECT_EQ(CString().Find('a'), -1);
}

TEST(CStringSearch, MidLeftRightClampLikeMfc) {
  const CString text("abcdef");
  struct Case {
    CString actual;
    const char* expected;
  };
  // A negative start becomes 0 and the count stays whole, so Mid(-3, 4) gives "abcd" and not the
  // single character left if the count were shortened by 3. Counts below zero give an empty
  // string, and counts past the end stop there.
  const Case cases[] = {
      {text.Mid(2), "cdef"}, {text.Mid(2, 2), "cd"},    {text.Mid(-3, 4), "abcd"}, {text.Mid(4, 100), "ef"},
      {text.Mid(6), ""},     {text.Mid(9, 2), ""},      {text.Mid(1, -1), ""},     {text.Left(3), "abc"},
      {text.Left(-1), ""},   {text.Left(99), "abcdef"}, {text.Right(2), "ef"},     {text.Right(99), "abcdef"},
      {text.Right(-2), ""},
  };
  for (const Case& item : cases) EXPECT_STREQ(item.actual, item.expected);
}

TEST(CStringEdit, ReplaceRemoveInsertDelete) {
  CString text("a--b--c");
  EXPECT_EQ(text.Replace("--", "-"), 2);
  EXPECT_EQ(text, "a-b-c");
  // An empty search text matches nothing here, unlike in Find, where it is found at the start
  // position.
  EXPECT_EQ(text.Replace("", "x"), 0);
  EXPECT_EQ(text.Replace('-', '\\'), 2);
  EXPECT_EQ(text, "a\\b\\c");

  CString overlap("aaa");
  EXPECT_EQ(overlap.Replace("aa", "b"), 1);  // left to right, without overlaps
  EXPECT_EQ(overlap, "ba");

  CString path("C:\\x\\y");
  EXPECT_EQ(path.Remove('\\'), 2);
  EXPECT_EQ(path, "C:xy");
  // Insert and Delete return the new length: "C:xy" has 4 characters, so one more gives 5. An
  // index past the end appends, and a count past the end removes only what is there.
  EXPECT_EQ(path.Insert(2, "/"), 5);
  EXPECT_EQ(path, "C:/xy");
  EXPECT_EQ(path.Insert(99, '!'), 6);
  EXPECT_EQ(path, "C:/xy!");
  EXPECT_EQ(path.Delete(1, 2), 4);
  EXPECT_EQ(path, "Cxy!");
  EXPECT_EQ(path.Delete(3, 10), 3);
  EXPECT_EQ(path, "Cxy");
}

TEST(CStringEdit, TrimCaseAndCompare) {
  CString text(" \t value \r\n");
  text.Trim();
  EXPECT_EQ(text, "value");
  CString dots("..name..");
  dots.TrimLeft('.');
  EXPECT_EQ(dots, "name..");
  dots.TrimRight(".");
  EXPECT_EQ(dots, "name");
  CString blank("   ");
  EXPECT_TRUE(blank.Trim().IsEmpty());

  // UTF-8 letters are left alone by the ASCII case mapping, so no character is broken.
  CString mixed("Città.TIF");
  mixed.MakeLower();
  EXPECT_EQ(mixed, "città.tif");
  mixed.MakeUpper();
  EXPECT_EQ(mixed, "CITTà.TIF");

  EXPECT_EQ(CString("Tile.R5").CompareNoCase("tile.r5"), 0);
  EXPECT_LT(CString("abc").CompareNoCase("ABD"), 0);
  EXPECT_GT(CString("b").CompareNoCase("A"), 0);
  EXPECT_LT(CString("a").Compare("b"), 0);
  // The first byte 0xc3 is 195 unsigned, above 'z' at 122; as a signed char it would be -61 and
  // sort before it.
  EXPECT_GT(CString("\xc3\xa0").Compare("z"), 0);  // bytes compare as unsigned
}

TEST(CStringEdit, TokenizeWalksTokensLikeMfc) {
  const CString line("  12.5, 7;;x ");
  // The position is carried from call to call and becomes -1 only when no token is left, so the
  // loop tests it after each call and still handles "x". Runs of delimiters count as one, which is
  // why ";;" yields no empty token.
  int position = 0;
  std::string tokens;
  for (CString token = line.Tokenize(", ;", position); position != -1;
       token = line.Tokenize(", ;", position)) {
    tokens += "[" + token.ToStdString() + "]";
  }
  EXPECT_EQ(tokens, "[12.5][7][x]");
  int negative = -4;
  EXPECT_TRUE(line.Tokenize(",", negative).IsEmpty());
  EXPECT_EQ(negative, -1);
}

TEST(CStringBasics, ConversionsConcatenationAndBuffer) {
  const CString empty(static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_STREQ(static_cast<const char*>(empty), "");

  const CString name = CString("dsm") + "_" + std::string("01") + '.' + CString("gtif");
  EXPECT_EQ(name, "dsm_01.gtif");
  EXPECT_EQ("x" + CString("y"), "xy");
  EXPECT_EQ(name.ToStdString(), std::string("dsm_01.gtif"));
  EXPECT_TRUE(CString("a") < CString("b"));
  EXPECT_TRUE(CString("a") != "b");
  EXPECT_EQ(CString('-', 3), "---");
  EXPECT_EQ(CString("abcdef", 3), "abc");
  EXPECT_EQ(name[3], '_');
  // Reading past the end gives a terminator, so callers may probe an index without checking the
  // length first.
  EXPECT_EQ(name.GetAt(99), '\0');

  // The C-function pattern: a buffer filled in place, then taken up to its terminator.
  CString buffer("old");
  char* raw = buffer.GetBuffer(64);
  std::snprintf(raw, 64, "%s", "filled in");
  // Without an argument ReleaseBuffer measures the text up to its terminator; until then the
  // length does not reflect what was written through the raw pointer.
  buffer.ReleaseBuffer();
  EXPECT_EQ(buffer, "filled in");
  EXPECT_EQ(buffer.GetLength(), 9);

  const CString utf8("\xc3\xa9t\xc3\xa9");  // "été": lengths count bytes
  EXPECT_EQ(utf8.GetLength(), 5);
}

}  // namespace
