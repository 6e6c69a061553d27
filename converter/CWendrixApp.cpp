#include "converter/CWendrixApp.h"

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "converter/CWendrixDlg.h"
#include "converter/WendrixCommandLine.h"
#include "platform/drawing/DrawingConverterReport.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/WindowConstants.h"

namespace {

// Without a display (a server, a test, a hidden start) the window goes to Qt's off-screen
// platform: the conversion needs no screen, and Qt would end the program without one.
void ChooseOffscreenWithoutDisplay() {
  if (std::getenv("QT_QPA_PLATFORM") || std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// Each line of what was left out, for the reader of standard error and the application.
void PrintLeftOut(const std::string& leftOut) {
  std::istringstream lines(leftOut);
  for (std::string line; std::getline(lines, line);) std::cerr << kConverterLeftOut << line << std::endl;
}

}  // namespace

int CWendrixApp::InitInstance(int argc, char** argv) {
  // Read before Qt sees the arguments: QApplication takes away the ones it knows (-style, ...).
  WendrixCommandLine line;
  if (!ParseWendrixArguments(argc, argv, line)) {
    std::cerr << "Wendrix: " << line.refusal << "\n" << WendrixUsage();
    return 1;
  }
  if (line.help) {
    std::cout << WendrixUsage();
    return 0;
  }
  // Arguments that can never convert are refused before any window opens.
  const std::string refusal = ConversionRefusal(line.input, line.output);
  if (!refusal.empty()) {
    std::cerr << kConverterNotConverted << refusal << std::endl;
    return 1;
  }

  ChooseOffscreenWithoutDisplay();
  QApplication application(argc, argv);
  QApplication::setApplicationName("Wendrix");
  CQtMessagePump::Install();
  CWendrixDlg dialog(line.title, line.input, line.output);
  const INT_PTR result = dialog.DoModal();
  CQtMessagePump::Uninstall();
  PrintLeftOut(dialog.Result().leftOut);
  if (result != IDOK) {
    std::cerr << kConverterNotConverted
              << (dialog.Result().failure.empty() ? "the window was closed" : dialog.Result().failure) << std::endl;
    return 1;
  }
  return 0;
}
