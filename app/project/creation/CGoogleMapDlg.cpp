#include "app/project/creation/CGoogleMapDlg.h"

#include <unistd.h>

#include <QEvent>
#include <QUrl>
#include <QWebEngineView>
#include <cstdlib>
#include <vector>

#include "app/project/creation/DialogSupport.h"
#include "platform/mfc/AtomicFile.h"
#include "platform/tools/GRV_Folders.h"
#include "ui_CGoogleMapDlg.h"

namespace {

// The embeddable page of the map service; the query keys ll, z and output=embed follow it.
constexpr const char* kMapService = "https://maps.google.com/maps";

// Chromium's sandbox cannot run as root (CI runs the tests as root): the web engine then needs
// QTWEBENGINE_DISABLE_SANDBOX=1, read when the engine starts (the first web view).
void AllowWebEngineAsRoot() {
  if (geteuid() == 0 && !std::getenv("QTWEBENGINE_DISABLE_SANDBOX"))
    setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 1);
}

// The text as HTML attribute content.
CString Escaped(const CString& text) {
  CString escaped;
  for (const char c : text.ToStdString()) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      default:
        escaped += c;
    }
  }
  return escaped;
}

}  // namespace

CString MapPageHtml(const CString& longitude, const CString& latitude, const CString& zoom, int width,
                    int height) {
  CString page;
  page.Format(
      "<html>\n<head>\n<title>Hethra Server Coordinate Verify</title>\n</head>\n<body>\n"
      "<iframe width=\"%d\" height=\"%d\" frameborder=\"0\" scrolling=\"no\" marginheight=\"0\" "
      "marginwidth=\"0\" src=\"%s?ll=%s,%s&amp;z=%s&amp;output=embed\" "
      "style=\"color:#0000FF;text-align:left\">View inside Browser</iframe>\n</body>\n</html>\n",
      width, height, kMapService, Escaped(latitude).GetString(), Escaped(longitude).GetString(),
      Escaped(zoom).GetString());
  return page;
}

CGoogleMapDlg::CGoogleMapDlg(const CString& longitude, const CString& latitude, const CString& zoom,
                             QWidget* parent)
    : CDialog(parent), m_Longitude(longitude), m_Latitude(latitude), m_Zoom(zoom) {
  AllowWebEngineAsRoot();
  m_ui = std::make_unique<Ui::CGoogleMapDlg>();
  m_ui->setupUi(this);
  setMinimumSize(kMinimumWidth, kMinimumHeight);
  setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint);
  m_ui->m_WrongPosition->hide();
  connect(m_ui->m_OK, &QPushButton::clicked, this, &CGoogleMapDlg::accept);
  connect(m_ui->m_WrongPosition, &QPushButton::clicked, this, &CGoogleMapDlg::reject);
  m_ui->m_Browser->installEventFilter(this);
}

CGoogleMapDlg::~CGoogleMapDlg() = default;

QWebEngineView* CGoogleMapDlg::GetBrowser() const { return m_ui->m_Browser; }

BOOL CGoogleMapDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // The layout places the browser before the page is sized to it.
  layout()->activate();
  m_Ready = 1;
  ShowPage();
  return TRUE;
}

void CGoogleMapDlg::ShowPage() {
  if (WriteMapPage()) m_ui->m_Browser->load(QUrl::fromLocalFile(ToQString(m_PagePath)));
}

int CGoogleMapDlg::WriteMapPage() {
  if (m_Latitude.IsEmpty() || m_Longitude.IsEmpty() || m_Zoom.IsEmpty()) return 0;
  std::vector<char> folder(4096);
  if (!GRV_GetSpecialFolder(folder.data(), static_cast<int>(folder.size()), CSIDL_COMMON_APPDATA, 1, 1))
    return 0;
  m_PagePath.Format("%s/googlePage.html", folder.data());
  const QSize size = m_ui->m_Browser->size();
  // A link under the page's name in the shared data folder is replaced, never written through.
  const CString page =
      MapPageHtml(m_Longitude, m_Latitude, m_Zoom, size.width() - kFrameMargin, size.height() - kFrameMargin);
  return WriteFileAtomically(m_PagePath.GetString(), page.GetString()) ? 1 : 0;
}

bool CGoogleMapDlg::eventFilter(QObject* watched, QEvent* event) {
  // The map fills the browser: a new size needs a new page.
  if (watched == m_ui->m_Browser && event->type() == QEvent::Resize && m_Ready) ShowPage();
  return CDialog::eventFilter(watched, event);
}
