// The menu that the ribbon's application button opens: the main panel's commands in a column of
// large buttons, the recent documents beside them (numbered, the newest first) and the bottom
// buttons under both. Choosing an entry closes the menu and runs its command (a recent document:
// ID_FILE_MRU_FILE1 + its index). Internal to the ribbon bar.
#pragma once

#include <QFrame>

class CMFCRibbonBar;
class CMFCRibbonMainPanel;
class CMFCRibbonBaseElement;
class QLayout;

class CRibbonApplicationMenu : public QFrame {
  Q_OBJECT

 public:
  CRibbonApplicationMenu(CMFCRibbonBar* bar, CMFCRibbonMainPanel* panel);

  // Shows the menu with its top-left corner at the global position.
  void Popup(const QPoint& globalPosition);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QWidget* MakeCommandButton(CMFCRibbonBaseElement* element, bool large);
  QWidget* BuildRecentFiles();
  void Run(unsigned int id);

  CMFCRibbonBar* m_bar;
  CMFCRibbonMainPanel* m_panel;
};
