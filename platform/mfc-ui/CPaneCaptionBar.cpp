/*
 * Lays out an icon, a stretching title and a close button in one strip, and turns clicks into
 * closing, floating or docking of the pane it was made for.
 */
#include "platform/mfc-ui/CPaneCaptionBar.h"

#include <QDockWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

CPaneCaptionBar::CPaneCaptionBar(QDockWidget* pane) : QWidget(pane), m_pane(pane) {
  setObjectName("PaneCaption");
  // Without this attribute a QWidget subclass does not paint the background that a style sheet
  // gives it.
  setAttribute(Qt::WA_StyledBackground);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(6, 2, 3, 2);
  layout->setSpacing(5);
  m_icon = new QLabel(this);
  m_icon->setFixedSize(16, 16);
  m_icon->hide();
  layout->addWidget(m_icon);
  m_title = new QLabel(this);
  m_title->setObjectName("PaneCaptionText");
  layout->addWidget(m_title, 1);
  m_close = new QToolButton(this);
  m_close->setObjectName("PaneCaptionButton");
  m_close->setText(QString::fromUtf8("\u2715"));
  m_close->setToolTip(tr("Close"));
  // A click on the button leaves the keyboard focus where it was.
  m_close->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(m_close);
  connect(m_close, &QToolButton::clicked, pane, &QDockWidget::close);
}

void CPaneCaptionBar::SetIcon(const QIcon& icon) {
  m_icon->setPixmap(icon.pixmap(16, 16));
  // A hidden label takes no room in the layout, so without an icon the title starts at the left
  // margin.
  m_icon->setVisible(!icon.isNull());
}

void CPaneCaptionBar::SetTitle(const QString& title) { m_title->setText(title); }

QSize CPaneCaptionBar::sizeHint() const { return QSize(100, fontMetrics().height() + 8); }

void CPaneCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
  m_pane->setFloating(!m_pane->isFloating());
  QWidget::mouseDoubleClickEvent(event);
}
