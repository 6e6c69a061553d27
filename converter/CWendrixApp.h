// The converter program Wendrix: reads its command line, converts one drawing under its progress
// window and ends. Started by the application (hidden) with input, output and title; success is
// the output file's existence, and the exit status (0 converted, 1 not) says the same.
#pragma once

class CWendrixApp {
 public:
  // The whole run; argv as main receives it. A refused command line ends at once, without a
  // window or message. A failed conversion is told on standard error only (the program may run
  // hidden, and no one would answer a message box).
  static int InitInstance(int argc, char** argv);
};
