#include "converter/CWendrixApp.h"

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "converter/CWendrixDlg.h"
#include "converter/WendrixCommandLine.h"
#include "converter/XDisplayAnswers.h"
#include "platform/drawing/DrawingConverterReport.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/WindowConstants.h"

namespace {

// How long a live X server may take to accept the window's connection.
constexpr std::chrono::seconds kDisplayAnswerTime{3};

// Without a display (a server, a test, a hidden start) the window goes to Qt's off-screen
// platform: the conversion needs no screen, and Qt aborts the program when it cannot connect to
// one. A DISPLAY whose X server is gone or frozen counts as none, and is dropped: nothing of Qt
// may try it later.
void ChooseOffscreenWithoutDisplay() {
  if (std::getenv("QT_QPA_PLATFORM")) return;
  if (std::getenv("DISPLAY")) {
    if (XDisplayAnswers(kDisplayAnswerTime)) return;
    unsetenv("DISPLAY");
  } else if (std::getenv("WAYLAND_DISPLAY")) {
    return;
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
}

// The program shows no message, and its standard error is the report that the application reads
// back: Qt's own notes (a runtime folder it had to make up, what the off-screen platform cannot
// do) stay off it. Only the reason of a fatal end, after which Qt aborts, is let through.
void KeepQtNotesOffStandardError(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg) std::cerr << message.toStdString() << std::endl;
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
  // Arguments that can never convert are refused before any window opens, with the usage: they
  // are mistakes in the call.
  const std::string refusal = ConversionRefusal(line.input, line.output);
  if (!refusal.empty()) {
    std::cerr << kConverterNotConverted << refusal << "\n" << WendrixUsage();
    return 1;
  }

  ChooseOffscreenWithoutDisplay();
  qInstallMessageHandler(KeepQtNotesOffStandardError);
  QApplication application(argc, argv);
  QApplication::setApplicationName("Wendrix");
  CQtMessagePump::Install();
  CWendrixDlg dialog(line.title, line.input, line.output);
  const INT_PTR result = dialog.DoModal();
  CQtMessagePump::Uninstall();
  PrintLeftOut(dialog.Result().leftOut);
  if (result != IDOK) {
    std::cerr << kConverterNotConverted
              << (dialog.Result().failure.empty() ? "the window was closed" : dialog.Result().failure)
              << std::endl;
    return 1;
  }
  return 0;
}
