// Wendrix, the drawing converter: wendrix input output title, or wendrix "input|output|title".
#include "converter/CWendrixApp.h"

int main(int argc, char** argv) { return CWendrixApp::InitInstance(argc, argv); }
