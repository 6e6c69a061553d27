/*
 * Builds a dock widget from a caption bar, set as its title bar, and a client widget for the
 * content, both made in the constructor. Create names the pane, calls OnCreate to fill the client,
 * and only then docks it in the frame and sets its visibility. The CBRS_ALIGN bits are read in two
 * ways: as the set of sides allowed, and as the one side to dock at first.
 */
#include "platform/mfc-ui/CDockablePane.h"

#include <QMainWindow>
#include <QResizeEvent>

#include "platform/mfc-ui/CPaneCaptionBar.h"

namespace {

Qt::DockWidgetAreas AreasOf(DWORD alignment) {
  Qt::DockWidgetAreas areas;
  if (alignment & CBRS_ALIGN_LEFT) areas |= Qt::LeftDockWidgetArea;
  if (alignment & CBRS_ALIGN_TOP) areas |= Qt::TopDockWidgetArea;
  if (alignment & CBRS_ALIGN_RIGHT) areas |= Qt::RightDockWidgetArea;
  if (alignment & CBRS_ALIGN_BOTTOM) areas |= Qt::BottomDockWidgetArea;
  return areas;
}

// With several sides set the first test that matches wins, so CBRS_ALIGN_ANY gives the bottom;
// with none the pane goes left.
Qt::DockWidgetArea FirstAreaOf(DWORD style) {
  if (style & CBRS_ALIGN_BOTTOM) return Qt::BottomDockWidgetArea;
  if (style & CBRS_ALIGN_LEFT) return Qt::LeftDockWidgetArea;
  if (style & CBRS_ALIGN_RIGHT) return Qt::RightDockWidgetArea;
  if (style & CBRS_ALIGN_TOP) return Qt::TopDockWidgetArea;
  return Qt::LeftDockWidgetArea;
}

}  // namespace

CDockablePane::CDockablePane(QWidget* parent) : QDockWidget(parent) {
  m_caption = new CPaneCaptionBar(this);
  setTitleBarWidget(m_caption);
  m_client = new QWidget(this);
  setWidget(m_client);
  setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable |
              QDockWidget::DockWidgetFloatable);
}

CDockablePane::~CDockablePane() = default;

BOOL CDockablePane::Create(const char* caption, QMainWindow* frame, const QRect& rect, BOOL /*hasGripper*/,
                           UINT id, DWORD style) {
  if (!frame) return FALSE;
  m_id = id;
  setParent(frame);
  // QMainWindow's saveState and restoreState know a dock widget by its object name, so ids must
  // differ within a frame; id 7 gives Pane7.
  setObjectName(QString("Pane%1").arg(id));
  SetWindowText(caption);
  if (rect.isValid()) resize(rect.size());
  if (OnCreate() == -1) return FALSE;
  frame->addDockWidget(FirstAreaOf(style), this);
  setVisible((style & WS_VISIBLE) != 0);
  return TRUE;
}

void CDockablePane::EnableDocking(DWORD alignment) { setAllowedAreas(AreasOf(alignment)); }

void CDockablePane::ShowPane(BOOL show, BOOL /*delay*/, BOOL activate) {
  setVisible(show != FALSE);
  if (show && activate) {
    raise();
    m_client->setFocus();
  }
}

void CDockablePane::SetIcon(const QIcon& icon, BOOL /*big*/) {
  setWindowIcon(icon);
  m_caption->SetIcon(icon);
}

void CDockablePane::SetWindowText(const char* text) {
  setWindowTitle(QString::fromUtf8(text));
  m_caption->SetTitle(windowTitle());
}

void CDockablePane::OnSize(int /*cx*/, int /*cy*/) {}

void CDockablePane::resizeEvent(QResizeEvent* event) {
  QDockWidget::resizeEvent(event);
  // The client's size leaves out the caption, which the dock widget's own size includes.
  OnSize(m_client->width(), m_client->height());
}
