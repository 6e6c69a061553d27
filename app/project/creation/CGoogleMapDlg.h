// "Coordinate verification": shows the project's position on an online map, so that the user can
// check the coordinate system. The dialog writes the page googlePage.html into the common
// application-data folder, an iframe of the map service centred on the latitude and longitude at
// the zoom, sized to the browser less 40 pixels each way, and shows it in a web view; the page is
// rewritten and reloaded when the window is resized. Without a network the page still opens (the
// iframe then shows the browser's own error).
//
// DoModal returns IDOK for "OK" and IDCANCEL for closing the window; no caller uses the result.
#pragma once

#include <memory>

#include "platform/mfc-ui/CDialog.h"
#include "platform/mfc/CString.h"

namespace Ui {
class CGoogleMapDlg;
}

class QWebEngineView;

// The page's HTML: the title "Hethra Server Coordinate Verify" and one iframe of width x height
// pixels whose source is the map service with "?ll=<latitude>,<longitude>&z=<zoom>&output=embed".
CString MapPageHtml(const CString& longitude, const CString& latitude, const CString& zoom, int width,
                    int height);

class CGoogleMapDlg : public CDialog {
  Q_OBJECT

 public:
  static constexpr int kMinimumWidth = 600;
  static constexpr int kMinimumHeight = 480;
  static constexpr int kFrameMargin = 40;  // the iframe is this much smaller than the browser

  CGoogleMapDlg(const CString& longitude, const CString& latitude, const CString& zoom,
                QWidget* parent = nullptr);
  ~CGoogleMapDlg() override;

  // Writes the page for the browser's present size; 1 when written, 0 when the latitude, the
  // longitude or the zoom is empty, or the folder or the file cannot be had.
  int WriteMapPage();
  const CString& GetPagePath() const { return m_PagePath; }
  QWebEngineView* GetBrowser() const;

 protected:
  BOOL OnInitDialog() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowPage();

  CString m_Longitude;
  CString m_Latitude;
  CString m_Zoom;
  CString m_PagePath;
  int m_Ready = 0;
  std::unique_ptr<Ui::CGoogleMapDlg> m_ui;
};
