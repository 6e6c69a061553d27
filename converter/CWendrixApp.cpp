#include "converter/CWendrixApp.h"

#include <QApplication>
#include <iostream>

#include "converter/CWendrixDlg.h"
#include "converter/WendrixCommandLine.h"
#include "platform/mfc-ui/CQtMessagePump.h"
#include "platform/mfc-ui/core/WindowConstants.h"

int CWendrixApp::InitInstance(int argc, char** argv) {
  // Read before Qt sees the arguments: QApplication takes away the ones it knows (-style, ...).
  WendrixCommandLine line;
  if (!ParseWendrixArguments(argc, argv, line)) return 1;

  QApplication application(argc, argv);
  QApplication::setApplicationName("Wendrix");
  CQtMessagePump::Install();
  CWendrixDlg dialog(line.title, line.input, line.output);
  const INT_PTR result = dialog.DoModal();
  CQtMessagePump::Uninstall();
  if (result != IDOK) {
    std::cerr << "Wendrix: " << (dialog.Result().failure.empty() ? "not converted" : dialog.Result().failure)
              << std::endl;
    return 1;
  }
  return 0;
}
