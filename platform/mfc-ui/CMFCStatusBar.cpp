/*
 * Shows a row of panes and keeps their indicators current by polling command handlers.
 * SetIndicators builds one Pane record per id, with a frame and a label inside m_box; the setters
 * change a record and call ApplyPane, which writes the whole record to its widgets. Create
 * attaches the bar to a frame and starts the timer, whose ticks run UpdateIndicators against
 * m_target. Panes can be set up before or after Create, since updates do nothing while there is no
 * target.
 */
#include "platform/mfc-ui/CMFCStatusBar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QTimer>

#include "platform/mfc-ui/core/CCmdTarget.h"
#include "platform/mfc-ui/core/WindowConstants.h"

namespace {

// Gives four polls a second (1000 / 250), so a changed lock key shows within about a quarter of a
// second.
constexpr int kUpdateIntervalMs = 250;

// SetIndicators also uses the empty result as a test: a pane without built-in text starts enabled,
// one with text starts disabled.
CString IndicatorText(UINT id) {
  switch (id) {
    case ID_INDICATOR_CAPS:
      return "CAP";
    case ID_INDICATOR_NUM:
      return "NUM";
    case ID_INDICATOR_SCRL:
      return "SCRL";
    default:
      return "";
  }
}

}  // namespace

CMFCStatusBar::CMFCStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName("StatusBar");
  setSizeGripEnabled(false);
  setAttribute(Qt::WA_StyledBackground);
  m_box = new QWidget(this);
  auto* layout = new QHBoxLayout(m_box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  addWidget(m_box, 1);
  setContentsMargins(0, 0, 0, 0);
  setStyleSheet("QStatusBar::item { border: none; }");
  QFont paneFont = font();
  paneFont.setPointSize(8);
  setFont(paneFont);
  m_updateTimer = new QTimer(this);
  m_updateTimer->setInterval(kUpdateIntervalMs);
  connect(m_updateTimer, &QTimer::timeout, this, &CMFCStatusBar::UpdateIndicators);
}

CMFCStatusBar::~CMFCStatusBar() = default;

// The target is kept as a plain pointer and used on every tick, so it must outlive the bar or its
// timer. The frame takes ownership of the bar through setStatusBar. A null frame changes nothing
// and returns FALSE.
BOOL CMFCStatusBar::Create(QMainWindow* frame, CCmdTarget* target) {
  if (!frame) return FALSE;
  m_target = target;
  frame->setStatusBar(this);
  m_updateTimer->start();
  // Fills the indicators at once instead of waiting for the first tick.
  UpdateIndicators();
  return TRUE;
}

BOOL CMFCStatusBar::SetIndicators(const UINT* ids, int count) {
  QLayout* layout = m_box->layout();
  // Deleting a pane's frame also deletes its label and any widget hosted in it, so pointers from
  // GetPaneWidget end here. The records are cleared below before anything can use their frames
  // again.
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  m_panes.clear();
  // Null or empty input still leaves the bar without panes, although it returns FALSE.
  if (!ids || count <= 0) return FALSE;
  for (int i = 0; i < count; ++i) {
    Pane pane;
    pane.id = ids[i];
    // Only a separator in first place stretches; a later one is an ordinary pane that keeps width
    // 0 until a width is set.
    pane.style = (i == 0 && ids[i] == ID_SEPARATOR) ? (SBPS_NOBORDERS | SBPS_STRETCH) : SBPS_NORMAL;
    pane.text = IndicatorText(ids[i]);
    pane.frame = new QWidget(m_box);
    pane.frame->setObjectName("StatusPaneFrame");
    pane.frame->setAttribute(Qt::WA_StyledBackground);
    auto* paneLayout = new QHBoxLayout(pane.frame);
    paneLayout->setContentsMargins(0, 0, 0, 0);
    paneLayout->setSpacing(0);
    pane.label = new QLabel(pane.frame);
    pane.label->setObjectName("StatusPane");
    pane.label->setAlignment(i == 0 ? (Qt::AlignLeft | Qt::AlignVCenter) : Qt::AlignCenter);
    paneLayout->addWidget(pane.label);
    // The key indicators show only while their lock is on (the update tells).
    pane.enabled = IndicatorText(ids[i]).IsEmpty();
    if (pane.id != ID_SEPARATOR && pane.text.GetLength() > 0) {
      // The extra 12 pixels hold the style sheet's 4 pixels of padding on each side and the 1
      // pixel left border, with 3 to spare.
      pane.width = pane.label->fontMetrics().horizontalAdvance(QString::fromUtf8(pane.text.GetString())) + 12;
    }
    m_panes.push_back(pane);
    static_cast<QHBoxLayout*>(layout)->addWidget(pane.frame);
  }
  // This waits until the frames are in the layout, because setStretchFactor finds a widget only
  // among the layout's items.
  for (Pane& pane : m_panes) ApplyPane(pane);
  UpdateIndicators();
  return TRUE;
}

// With duplicate ids, such as several separators, the first index wins; -1 means no pane has the
// id.
int CMFCStatusBar::CommandToIndex(UINT id) const {
  for (int i = 0; i < GetCount(); ++i) {
    if (m_panes[static_cast<std::size_t>(i)].id == id) return i;
  }
  return -1;
}

UINT CMFCStatusBar::GetItemID(int index) const {
  return IsValid(index) ? m_panes[static_cast<std::size_t>(index)].id : 0;
}

// Text, colours and enabled state stay as they were, even when the id changes.
void CMFCStatusBar::SetPaneInfo(int index, UINT id, UINT style, int width) {
  if (!IsValid(index)) return;
  Pane& pane = m_panes[static_cast<std::size_t>(index)];
  pane.id = id;
  pane.style = style;
  pane.width = width;
  ApplyPane(pane);
}

// An index outside the row leaves the three outputs untouched, so callers should initialise them.
void CMFCStatusBar::GetPaneInfo(int index, UINT& id, UINT& style, int& width) const {
  if (!IsValid(index)) return;
  const Pane& pane = m_panes[static_cast<std::size_t>(index)];
  id = pane.id;
  style = pane.style;
  width = pane.width;
}

void CMFCStatusBar::SetPaneWidth(int index, int width) {
  if (!IsValid(index)) return;
  Pane& pane = m_panes[static_cast<std::size_t>(index)];
  pane.width = width;
  ApplyPane(pane);
}

int CMFCStatusBar::GetPaneWidth(int index) const {
  return IsValid(index) ? m_panes[static_cast<std::size_t>(index)].width : 0;
}

UINT CMFCStatusBar::GetPaneStyle(int index) const {
  return IsValid(index) ? m_panes[static_cast<std::size_t>(index)].style : 0;
}

void CMFCStatusBar::SetPaneStyle(int index, UINT style) {
  if (!IsValid(index)) return;
  m_panes[static_cast<std::size_t>(index)].style = style;
  ApplyPane(m_panes[static_cast<std::size_t>(index)]);
}

// The text is stored even while the pane is disabled and appears once it is enabled. A handler
// that supplies text replaces it at the next update.
BOOL CMFCStatusBar::SetPaneText(int index, const char* text, BOOL /*update*/) {
  if (!IsValid(index)) return FALSE;
  Pane& pane = m_panes[static_cast<std::size_t>(index)];
  pane.text = text;
  ApplyPane(pane);
  return TRUE;
}

CString CMFCStatusBar::GetPaneText(int index) const {
  return IsValid(index) ? m_panes[static_cast<std::size_t>(index)].text : CString();
}

void CMFCStatusBar::SetPaneBackgroundColor(int index, const QColor& color) {
  if (!IsValid(index)) return;
  m_panes[static_cast<std::size_t>(index)].background = color;
  ApplyPane(m_panes[static_cast<std::size_t>(index)]);
}

void CMFCStatusBar::SetPaneTextColor(int index, const QColor& color) {
  if (!IsValid(index)) return;
  m_panes[static_cast<std::size_t>(index)].textColor = color;
  ApplyPane(m_panes[static_cast<std::size_t>(index)]);
}

QRect CMFCStatusBar::GetItemRect(int index) const {
  if (!IsValid(index)) return QRect();
  const QWidget* frame = m_panes[static_cast<std::size_t>(index)].frame;
  return QRect(frame->mapTo(this, QPoint(0, 0)), frame->size());
}

QWidget* CMFCStatusBar::GetPaneWidget(int index) const {
  return IsValid(index) ? m_panes[static_cast<std::size_t>(index)].frame : nullptr;
}

void CMFCStatusBar::ApplyPane(Pane& pane) {
  auto* layout = static_cast<QHBoxLayout*>(m_box->layout());
  const bool stretch = (pane.style & SBPS_STRETCH) != 0;
  layout->setStretchFactor(pane.frame, stretch ? 1 : 0);
  if (stretch) {
    // Both limits are reset because setFixedWidth, used for a pane that did not stretch before,
    // had set them both.
    pane.frame->setMinimumWidth(0);
    pane.frame->setMaximumWidth(QWIDGETSIZE_MAX);
  } else {
    pane.frame->setFixedWidth(std::max(0, pane.width));
  }
  pane.label->setText(pane.enabled ? QString::fromUtf8(pane.text.GetString()) : QString());
  QString css;
  if (pane.background.isValid()) css += QString("background: %1;").arg(pane.background.name());
  if (!(pane.style & SBPS_NOBORDERS)) css += "border-left: 1px solid rgba(0, 0, 0, 40);";
  // The object-name selector keeps the background and border off the label and hosted widgets,
  // which would otherwise inherit the rule.
  pane.frame->setStyleSheet(css.isEmpty() ? QString() : QString("QWidget#StatusPaneFrame { %1 }").arg(css));
  QColor text = pane.textColor;
  // Without a text colour of its own, the pane picks one by the background's lightness: navy (0,
  // 0, 128) has 64 and gets light text, white has 255 and gets dark text.
  if (!text.isValid() && pane.background.isValid()) {
    text = pane.background.lightness() < 128 ? QColor(235, 235, 235) : QColor(20, 20, 20);
  }
  // An empty sheet lets the application's StatusPane rule set the colour again.
  pane.label->setStyleSheet(text.isValid() ? QString("color: %1;").arg(text.name()) : QString());
}

void CMFCStatusBar::UpdateIndicators() {
  if (!m_target) return;
  for (Pane& pane : m_panes) {
    if (pane.id == ID_SEPARATOR) continue;
    CCmdUI ui(pane.id);
    if (!m_target->OnCmdMsg(pane.id, CN_UPDATE_COMMAND_UI, &ui)) continue;  // no handler: left as set
    const bool enabled = ui.IsEnabled() != FALSE;
    if (ui.HasText()) pane.text = ui.GetText();
    // Skipping unchanged panes avoids rebuilding their style sheets on every tick.
    if (enabled != pane.enabled || ui.HasText()) {
      pane.enabled = enabled;
      ApplyPane(pane);
    }
  }
}
