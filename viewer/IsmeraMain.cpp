// Ismera, the point-cloud viewer: ismera [<cloud file>] opens the file's folder.
#include "viewer/frame/CIsmeraApp.h"

CIsmeraApp theApp;

int main(int argc, char** argv) { return theApp.Run(argc, argv); }
