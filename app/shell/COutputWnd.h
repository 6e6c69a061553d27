// The docking pane "Output log" of the main frame: one tab, "Process Log   ", that lists the
// session log (LogSessionMessage) for the whole session. Lives as long as the main frame.
#pragma once

#include "platform/mfc-ui/CDockablePane.h"

class CMFCTabCtrl;
class COutputList;

class COutputWnd : public CDockablePane {
  Q_OBJECT

 public:
  COutputWnd();

  // Appends a line to the log (nothing before the pane is created).
  void AddLine(const char* line);

  COutputList* GetList() const { return m_list; }

 protected:
  int OnCreate() override;

 private:
  CMFCTabCtrl* m_tabs = nullptr;
  COutputList* m_list = nullptr;
};
