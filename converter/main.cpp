// Wendrix, the drawing converter: wendrix input output title, or wendrix "input|output|title".
#include "converter/CWendrixApp.h"
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/NetworkAccess.h"

int main(int argc, char** argv) {
  // Drawings come from other people: nothing they name may reach a server.
  TurnOffNetworkAccess();
  // A write beyond a file-size limit fails as on a full disk and is reported; it never ends the program.
  IgnoreFileSizeLimitSignal();
  return CWendrixApp::InitInstance(argc, argv);
}
