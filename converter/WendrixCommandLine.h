// The converter's command line: input, output and title.
//
// Two forms are accepted:
// - three arguments, taken as they stand (input path, output path, window title), so that paths
//   holding '|' or '"' work;
// - one argument in the legacy form input|output|title: every double quote is removed, the text
//   is split at its first '|' into the input and the rest, the rest at its first '|' into the
//   output and the title ("Wendrix" when there is no second '|'; a title may hold further '|').
//   Nothing is trimmed.
// "--help" (or "-h") alone asks for the usage text. The line is refused (the program ends at
// once, without a window, with the reason and the usage text on standard error) when there are
// no arguments, two, or more than three, when the legacy form is empty or has no '|', or when
// the input or the output is empty. An empty title is accepted.
#pragma once

#include <string>

struct WendrixCommandLine {
  std::string input;
  std::string output;
  std::string title;
  bool help = false;    // the usage text was asked for
  std::string refusal;  // why the line was refused
};

// The legacy single string; false when it is refused.
bool ParseWendrixLegacyLine(const std::string& line, WendrixCommandLine& parsed);
// The program's arguments (argv[0] is the program); false when they are refused (refusal says
// why), true for a conversion or a request for help.
bool ParseWendrixArguments(int argc, const char* const* argv, WendrixCommandLine& parsed);
// How to call the program.
std::string WendrixUsage();
