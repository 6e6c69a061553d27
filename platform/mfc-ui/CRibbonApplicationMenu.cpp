/*
 * Builds the popup of the ribbon's application button from its main panel: large command buttons,
 * optionally the recent files beside them, and a row of small buttons below. The contents are read
 * once, in the constructor, so later changes to the panel or the file list do not reach an
 * existing menu. Every button carries only a command id and ends in Run, which closes the popup
 * and lets the ribbon bar execute the command from the event loop.
 */
#include "platform/mfc-ui/CRibbonApplicationMenu.h"

#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonButton.h"
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCVisualManager.h"
#include "platform/mfc-ui/core/WindowConstants.h"

// Qt::Popup makes the window close by itself when the user clicks outside it.
CRibbonApplicationMenu::CRibbonApplicationMenu(CMFCRibbonBar* bar, CMFCRibbonMainPanel* panel)
    : QFrame(bar, Qt::Popup), m_bar(bar), m_panel(panel) {
  setObjectName("RibbonApplicationMenu");
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(6, 6, 6, 6);
  outer->setSpacing(4);
  auto* body = new QHBoxLayout;
  body->setSpacing(6);
  outer->addLayout(body, 1);

  auto* commandsBox = new QFrame(this);
  commandsBox->setObjectName("RibbonMenuCommands");
  // The selector names this one frame; a rule without it would also put the border on the child
  // widgets, such as the separator lines.
  commandsBox->setStyleSheet(
      "QFrame#RibbonMenuCommands { background: palette(base); border: 1px solid palette(mid); }");
  auto* commands = new QVBoxLayout(commandsBox);
  commands->setContentsMargins(2, 2, 2, 2);
  commands->setSpacing(0);
  for (const auto& element : panel->Elements()) {
    if (element->IsSeparator()) {
      auto* line = new QFrame(commandsBox);
      line->setFrameShape(QFrame::HLine);
      line->setFrameShadow(QFrame::Sunken);
      commands->addWidget(line);
    } else {
      commands->addWidget(MakeCommandButton(element.get(), true));
    }
  }
  // Takes up the spare height, so the commands stay together at the top when the recent files
  // column is taller.
  commands->addStretch(1);
  body->addWidget(commandsBox);
  if (panel->HasRecentFilesList()) body->addWidget(BuildRecentFiles(), 1);

  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  for (int i = 0; i < panel->GetBottomCount(); ++i)
    bottom->addWidget(MakeCommandButton(panel->GetBottomElement(i), false));
  outer->addLayout(bottom);
}

// Used for both areas: large gives 32-pixel icons and buttons that fill the column, otherwise the
// icons have 16 pixels and the buttons their natural width.
QWidget* CRibbonApplicationMenu::MakeCommandButton(CMFCRibbonBaseElement* element, bool large) {
  auto* button = new QToolButton(this);
  button->setObjectName("RibbonButton");
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setSizePolicy(large ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  const int iconSize = large ? 32 : 16;
  button->setIconSize(QSize(iconSize, iconSize));
  if (auto* ribbonButton = dynamic_cast<CMFCRibbonButton*>(element)) {
    // A negative index means that the element has no large image; the index of its small one is
    // used instead.
    const int index = ribbonButton->GetImageIndex(TRUE) >= 0 ? ribbonButton->GetImageIndex(TRUE)
                                                             : ribbonButton->GetImageIndex(FALSE);
    button->setIcon(m_bar->GetDefaultImages(large).GetIcon(index));
  }
  button->setText(CMFCRibbonBaseElement::DisplayText(element->GetText()));
  button->setToolTip(QString::fromUtf8(element->GetToolTip().GetString()));
  button->setEnabled(!element->IsDisabled());
  if (large) button->setMinimumWidth(220);
  // Copied out of the element, so the click handler holds a number and not a pointer into the
  // panel.
  const UINT id = element->GetID();
  connect(button, &QToolButton::clicked, this, [this, id] { Run(id); });
  return button;
}

QWidget* CRibbonApplicationMenu::BuildRecentFiles() {
  auto* box = new QWidget(this);
  // The width is fixed by the panel, so long file names do not widen the menu.
  box->setFixedWidth(m_panel->GetRecentFilesWidth());
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(4, 2, 2, 2);
  layout->setSpacing(1);
  auto* title = new QLabel(CMFCRibbonBaseElement::DisplayText(m_panel->GetRecentFilesLabel()), box);
  title->setStyleSheet("font-weight: bold; padding: 4px 2px;");
  layout->addWidget(title);
  auto* line = new QFrame(box);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  layout->addWidget(line);
  const std::vector<CString> files = m_bar->GetRecentFiles();
  if (files.empty()) {
    auto* none = new QLabel(tr("No recent documents"), box);
    none->setEnabled(false);
    none->setContentsMargins(6, 4, 2, 2);
    layout->addWidget(none);
  }
  for (std::size_t i = 0; i < files.size(); ++i) {
    const QString path = QString::fromUtf8(files[i].GetString());
    auto* button = new QToolButton(box);
    button->setObjectName("RibbonButton");
    button->setAutoRaise(true);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // The first file, say C:/work/plan.txt, reads "&1  plan.txt", with 1 as its access key; the
    // full path is shown only in the tool tip.
    button->setText(QString("&%1  %2").arg(i + 1).arg(QFileInfo(path).fileName()));
    button->setToolTip(path);
    button->setStyleSheet("text-align: left;");
    // The ids run on from ID_FILE_MRU_FILE1 in the order of GetRecentFiles, so the third file gets
    // ID_FILE_MRU_FILE1 + 2. Reordering the buttons alone would make them open the wrong files.
    const UINT id = ID_FILE_MRU_FILE1 + static_cast<UINT>(i);
    connect(button, &QToolButton::clicked, this, [this, id] { Run(id); });
    layout->addWidget(button);
  }
  layout->addStretch(1);
  return box;
}

void CRibbonApplicationMenu::Run(unsigned int id) {
  close();
  // The timer's function captures the bar and not this menu, so it does not depend on the menu
  // still existing. With the bar as context object, Qt drops the call if the bar is destroyed
  // first.
  CMFCRibbonBar* bar = m_bar;
  // After the menu is gone: the command may open a modal dialog.
  QTimer::singleShot(0, bar, [bar, id] { bar->ExecuteCommand(id); });
}

void CRibbonApplicationMenu::Popup(const QPoint& globalPosition) {
  // The layout's size is applied before the window is placed and shown.
  adjustSize();
  move(globalPosition);
  show();
}

void CRibbonApplicationMenu::paintEvent(QPaintEvent* /*event*/) {
  // Read at every paint, so a changed look takes effect with the next repaint.
  const CVisualStyleColors& colors = CMFCVisualManager::Instance().Colors();
  QPainter painter(this);
  painter.fillRect(rect(), colors.panelBottom);
  painter.setPen(colors.panelBorder);
  // The outline of drawRect lies one pixel beyond the given width and height, so without the -1
  // the right and bottom edges would fall outside the widget.
  painter.drawRect(rect().adjusted(0, 0, -1, -1));
}
