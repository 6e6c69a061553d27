// The viewer's application object: start-up, the document template of cloud folders, the About
// box and the question the main frame asks before closing.
#pragma once

#include "platform/mfc-ui/CWinAppEx.h"

class CIsmeraView;
class CMultiDocTemplate;

class CIsmeraApp : public CWinAppEx {
 public:
  CIsmeraApp();

  // Crash reporter, splash screen, profile key "Ismera", the document template, the main frame,
  // then the file of the command line (a file opens its folder; no file, or "/restart", gives an
  // empty main window). FALSE ends the program.
  BOOL InitInstance() override;
  void PreLoadState() override;

  void OnAppAbout();

  // 1 when the first view of an open document is loading or rebuilding, else 0.
  int IsAnyViewBusy() const;
  // The first view of an open document whose operation is on the call stack; null when none.
  CIsmeraView* FindViewInOperation() const;

  CMultiDocTemplate* m_pDocTemplate = nullptr;  // owned by the application's template list

 private:
  BOOL InstallCrashReporter(const CString& version);
  template <class Test>
  CIsmeraView* FindFirstView(Test test) const;
};
