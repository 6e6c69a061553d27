// Ismera, the point-cloud viewer: ismera [<cloud file>] opens the file's folder.
#include "platform/tools/FileSizeLimit.h"
#include "platform/tools/NetworkAccess.h"
#include "viewer/frame/CIsmeraApp.h"

CIsmeraApp theApp;

int main(int argc, char** argv) {
  // A cloud folder may come from someone else: nothing it names may reach a server.
  TurnOffNetworkAccess();
  // A write beyond a file-size limit fails as on a full disk and is reported; it never ends the program.
  IgnoreFileSizeLimitSignal();
  return theApp.Run(argc, argv);
}
