// The converter program Wendrix: reads its command line, converts one drawing under its progress
// window and ends. Started by the application (hidden) with input, output and title; success is
// the output file's existence, and the exit status (0 converted, 1 not) says the same.
//
// Standard error carries, in these words, what the application reads back: one line
// "Wendrix: left out: <count> <kind>" for each kind the output could not hold (after a DWG
// drawing also one line without a count: what the DWG reader does not read), and
// "Wendrix: not converted: <reason>" when nothing was written.
#pragma once

class CWendrixApp {
 public:
  // The whole run; argv as main receives it. A refused command line ends at once, without a
  // window, with the reason and the usage text on standard error; "--help" prints the usage text
  // and ends with 0. Arguments that cannot convert (an extension pair not accepted, a DWG output,
  // an input that is no file) are refused before any window, with the usage text too. Without a
  // display (none named, or one that does not answer) the window goes off screen. A failed
  // conversion is told on standard error only (the program may run hidden, and no one would
  // answer a message box).
  static int InitInstance(int argc, char** argv);
};
