// Wendrix, the drawing converter: wendrix input output title, or wendrix "input|output|title".
#include <cstdio>
#include <new>

#include "converter/CWendrixApp.h"
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/NetworkAccess.h"

int main(int argc, char** argv) {
  // Drawings come from other people: nothing they name may reach a server.
  TurnOffNetworkAccess();
  // A write beyond a file-size limit fails as on a full disk and is reported; it never ends the program.
  IgnoreFileSizeLimitSignal();
  // Memory may run out outside the conversion too (the window, the messages): the program says so
  // and ends with a failure, not an abort.
  try {
    return CWendrixApp::InitInstance(argc, argv);
  } catch (const std::bad_alloc&) {
    std::fputs("Wendrix: not converted: not enough memory\n", stderr);
    return 1;
  }
}
