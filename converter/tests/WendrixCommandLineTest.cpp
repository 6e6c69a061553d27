// The converter's command line, in its legacy single-string form and as three arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "converter/WendrixCommandLine.h"

namespace {

// One legacy line and its expected parse. For a refused line the last three fields are
// placeholders that the loop does not compare.
struct LineCase {
  const char* name;
  std::string line;
  bool accepted;
  std::string input, output, title;
};

// Shows the order of the two steps: quotes are removed everywhere first, then the line is cut at
// the first and second bar. In "a.dxf|b.vec|Convert | north | 2" the later bars therefore stay in
// the title. A missing second bar gives the default title, while a bar with nothing after it gives
// an empty one.
TEST(WendrixCommandLine, TheLegacyLineIsUnquotedAndSplitAtItsFirstTwoBars) {
  const LineCase cases[] = {
      {"quoted, as the application writes it", R"("C:\a.dwg"|"C:\b.vec"|"Convert..")", true, R"(C:\a.dwg)",
       R"(C:\b.vec)", "Convert.."},
      {"the same without quotes", R"(C:\a.dwg|C:\b.vec|Convert..)", true, R"(C:\a.dwg)", R"(C:\b.vec)",
       "Convert.."},
      {"a quote inside a path goes too", R"(/d/my"plan.dxf|/t/x.vec|t)", true, "/d/myplan.dxf", "/t/x.vec",
       "t"},
      {"no second bar: the program's title", "a.dxf|b.vec", true, "a.dxf", "b.vec", "Wendrix"},
      {"a title holding bars stays whole", "a.dxf|b.vec|Convert | north | 2", true, "a.dxf", "b.vec",
       "Convert | north | 2"},
      {"blanks around the bars are kept", " a.dxf | b.vec | t ", true, " a.dxf ", " b.vec ", " t "},
      {"an empty title is accepted", "a.dxf|b.vec|", true, "a.dxf", "b.vec", ""},
      {"empty line", "", false, "", "", ""},
      {"only quotes", "\"\"\"\"", false, "", "", ""},
      {"no bar", "a.dxf b.vec", false, "", "", ""},
      {"empty input", "|b.vec|t", false, "", "", ""},
      {"empty output", "a.dxf||t", false, "", "", ""},
      {"empty output at the end", "a.dxf|", false, "", "", ""},
  };
  for (const LineCase& c : cases) {
    // A new object for each line, so no value from an earlier parse can satisfy a comparison.
    WendrixCommandLine parsed;
    ASSERT_EQ(ParseWendrixLegacyLine(c.line, parsed), c.accepted) << c.name;
    if (!c.accepted) continue;
    EXPECT_EQ(parsed.input, c.input) << c.name;
    EXPECT_EQ(parsed.output, c.output) << c.name;
    EXPECT_EQ(parsed.title, c.title) << c.name;
  }
}

// With separate arguments nothing is unquoted or split, so bars and quotes remain part of the
// paths and the title. The count passed includes the program name: three arguments make 4.
TEST(WendrixCommandLine, ThreeArgumentsAreTakenAsTheyStand) {
  const char* argv[] = {"wendrix", "/d/north|south \"1\".dwg", "/t/out|1.vec", "Convert | \"x\""};
  WendrixCommandLine parsed;
  ASSERT_TRUE(ParseWendrixArguments(4, argv, parsed));
  EXPECT_EQ(parsed.input, "/d/north|south \"1\".dwg");
  EXPECT_EQ(parsed.output, "/t/out|1.vec");
  EXPECT_EQ(parsed.title, "Convert | \"x\"");

  // One argument is the legacy line; any other count, or an empty path, is refused.
  const char* legacy[] = {"wendrix", "\"a.dxf\"|\"b.vec\"|\"t\""};
  ASSERT_TRUE(ParseWendrixArguments(2, legacy, parsed));
  EXPECT_EQ(parsed.input, "a.dxf");
  const char* two[] = {"wendrix", "a.dxf", "b.vec"};
  EXPECT_FALSE(ParseWendrixArguments(3, two, parsed));
  // Reuses the array above; the count of 1 tells the parser that only the program name is there.
  EXPECT_FALSE(ParseWendrixArguments(1, two, parsed));
  const char* emptyInput[] = {"wendrix", "", "b.vec", "t"};
  EXPECT_FALSE(ParseWendrixArguments(4, emptyInput, parsed));
  const char* emptyOutput[] = {"wendrix", "a.dxf", "", "t"};
  EXPECT_FALSE(ParseWendrixArguments(4, emptyOutput, parsed));
}

// Checks the flags and the exact refusal text. Help counts as accepted although no paths were
// given, so a caller has to look at `help` before it uses them.
TEST(WendrixCommandLine, HelpIsAnsweredAndRefusalsSayWhy) {
  struct Case {
    const char* name;
    std::vector<const char*> arguments;
    bool accepted;
    bool help;
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"no arguments", {}, false, false, "an input, an output and a title are needed (0 given)"},
      {"two arguments",
       {"a.dxf", "b.vec"},
       false,
       false,
       "an input, an output and a title are needed (2 given)"},
      {"four arguments",
       {"a.dxf", "b.vec", "t", "x"},
       false,
       false,
       "an input, an output and a title are needed (4 given)"},
      {"--help", {"--help"}, true, true, ""},
      {"-h", {"-h"}, true, true, ""},
      {"a legacy line without a bar",
       {"a.dxf"},
       false,
       false,
       "one argument must be input|output|title, with an input and an output"},
      {"an empty input", {"", "b.vec", "t"}, false, false, "the input path is empty"},
      {"an empty output", {"a.dxf", "", "t"}, false, false, "the output path is empty"},
  };
  for (const Case& c : cases) {
    // The cases list only what follows the program name, so it is put in front here. The refusal
    // leaves it out of its number: two arguments give a count of 3 but the text "(2 given)".
    std::vector<const char*> argv = {"wendrix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    WendrixCommandLine parsed;
    EXPECT_EQ(ParseWendrixArguments(static_cast<int>(argv.size()), argv.data(), parsed), c.accepted)
        << c.name;
    EXPECT_EQ(parsed.help, c.help) << c.name;
    EXPECT_EQ(parsed.refusal, c.refusal) << c.name;
  }
  // Requires the usage text to start with this line and leaves the rest of it free.
  EXPECT_EQ(WendrixUsage().rfind("Usage: wendrix INPUT OUTPUT TITLE\n", 0), 0u);
}

}  // namespace
