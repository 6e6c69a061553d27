// Ladrimo, the desktop application of the suite.
#include "app/shell/CLadrimoApp.h"

namespace {

// The one application object, as MFC programs have it.
CLadrimoApp theApp;

}  // namespace

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
