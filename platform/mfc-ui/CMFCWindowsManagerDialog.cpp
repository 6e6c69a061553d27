/*
 * Lists the child frames of an MDI frame and lets the user bring one to the front or close
 * several. Each row carries the raw pointer of its child frame under Qt::UserRole, and both
 * actions cast it back from there, so the rows must be rebuilt when the set of frames changes.
 * Activating a window ends the dialog; closing windows refills the list and leaves the dialog
 * open.
 */
#include "platform/mfc-ui/CMFCWindowsManagerDialog.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/mfc-ui/CMDIChildWndEx.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"

CMFCWindowsManagerDialog::CMFCWindowsManagerDialog(CMDIFrameWndEx* frame) : CDialog(frame), m_frame(frame) {
  setWindowTitle(tr("Windows"));
  auto* layout = new QHBoxLayout(this);
  m_list = new QListWidget(this);
  m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
  m_list->setMinimumSize(320, 200);
  layout->addWidget(m_list, 1);
  auto* buttons = new QVBoxLayout;
  auto* activate = new QPushButton(tr("&Activate"), this);
  auto* close = new QPushButton(tr("&Close Window(s)"), this);
  auto* ok = new QPushButton(tr("OK"), this);
  ok->setDefault(true);
  buttons->addWidget(activate);
  buttons->addWidget(close);
  buttons->addStretch(1);
  buttons->addWidget(ok);
  layout->addLayout(buttons);
  connect(activate, &QPushButton::clicked, this, &CMFCWindowsManagerDialog::ActivateSelected);
  connect(close, &QPushButton::clicked, this, &CMFCWindowsManagerDialog::CloseSelected);
  connect(ok, &QPushButton::clicked, this, [this] { OnOK(); });
  connect(m_list, &QListWidget::itemDoubleClicked, this, &CMFCWindowsManagerDialog::ActivateSelected);
}

BOOL CMFCWindowsManagerDialog::OnInitDialog() {
  Fill();
  return TRUE;
}

void CMFCWindowsManagerDialog::Fill() {
  m_list->clear();
  for (CMDIChildWndEx* child : m_frame->GetChildFrames()) {
    auto* item = new QListWidgetItem(child->windowTitle(), m_list);
    // A void* keeps no type, so the readers must cast back to exactly CMDIChildWndEx*, the type
    // stored here.
    item->setData(Qt::UserRole, QVariant::fromValue(static_cast<void*>(child)));
    if (child == m_frame->MDIGetActive()) m_list->setCurrentItem(item);
  }
}

void CMFCWindowsManagerDialog::ActivateSelected() {
  const auto items = m_list->selectedItems();
  // Without a selection the dialog stays open.
  if (items.isEmpty()) return;
  m_frame->MDIActivate(static_cast<CMDIChildWndEx*>(items.front()->data(Qt::UserRole).value<void*>()));
  OnOK();
}

void CMFCWindowsManagerDialog::CloseSelected() {
  const auto items = m_list->selectedItems();
  for (QListWidgetItem* item : items) {
    static_cast<CMDIChildWndEx*>(item->data(Qt::UserRole).value<void*>())->CloseFrame();
  }
  // Reads the children anew instead of deleting the selected rows, so a child that the frame still
  // reports after CloseFrame stays listed.
  Fill();
}
