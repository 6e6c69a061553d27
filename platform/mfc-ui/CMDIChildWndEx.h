// A document's window inside the MDI frame, MFC's CMDIChildWndEx, on QMainWindow (so that it can
// hold docking panes of its own) inside a QMdiSubWindow tab. Its view is the central widget.
//
// Commands go to the active view, then the document, then the frame itself. Closing the last
// frame of a document asks to save it (SaveModified) and then closes the document; closing is
// refused when the user cancels.
// User-interface thread only.
#pragma once

#include <QMainWindow>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc/CString.h"

class CDocument;
class CView;
class QMdiSubWindow;

class CMDIChildWndEx : public QMainWindow, public CCmdTarget {
  Q_OBJECT

 public:
  CMDIChildWndEx();
  ~CMDIChildWndEx() override;

  // Puts the view in the frame (the frame owns it) and makes it active; OnCreate then builds
  // the frame's own parts. FALSE when OnCreate returns -1.
  BOOL LoadFrame(CView* view);

  CView* GetActiveView() const { return m_pView; }
  CDocument* GetActiveDocument() const;

  // The frame's title from its document (or the text given).
  void OnUpdateFrameTitle();
  void SetWindowText(const char* text);

  // Removes the frame from the MDI area and deletes it (later, once its events are done).
  void DestroyFrame();
  // Asks to close (as the tab's close button does); FALSE when refused.
  BOOL CloseFrame();

  BOOL OnCmdMsg(UINT id, int code, CCmdUI* ui) override;

  // Print preview of the docking manager: this port has none, so the handlers of the print
  // commands (ID_FILE_PRINT, ID_FILE_PRINT_DIRECT, ID_FILE_PRINT_PREVIEW) do nothing.
  BOOL IsPrintPreviewValid() const { return FALSE; }
  void OnFilePrint();
  void OnFilePrintPreview();
  void OnUpdateFilePrintPreview(CCmdUI* ui);

  QMdiSubWindow* GetSubWindow() const;

 protected:
  virtual int OnCreate() { return 0; }
  // The close request (the tab's close button, Ctrl+F4, closing the document).
  virtual BOOL OnClose();
  void closeEvent(QCloseEvent* event) override;

 private:
  CView* m_pView = nullptr;
  bool m_destroying = false;
};
