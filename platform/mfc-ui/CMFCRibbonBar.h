// The ribbon of a frame, MFC's CMFCRibbonBar: the tab row (application button, category tabs,
// buttons at its right end) over the panels of the active category.
//
// The bar owns its categories and tab-row elements; a program fills it after Create. Clicks run
// the elements' command ids through the command target (the frame, which routes them further);
// four times a second, and when a menu opens, the elements ask the target's update handlers for
// their enabled and check state. User-interface thread only.
#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/mfc-ui/CMFCRibbonApplicationButton.h"
#include "platform/mfc-ui/CMFCRibbonCategory.h"
#include "platform/mfc-ui/CMFCToolBarImages.h"

class CCmdTarget;
class CMFCRibbonMainPanel;
class QMainWindow;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QTimer;

class CMFCRibbonBar : public QWidget {
  Q_OBJECT

 public:
  explicit CMFCRibbonBar(QWidget* parent = nullptr);
  ~CMFCRibbonBar() override;

  // Puts the bar at the top of the frame (in place of its menu bar); commands go to target.
  BOOL Create(QMainWindow* frame, CCmdTarget* target);

  void SetApplicationButton(CMFCRibbonApplicationButton* button, QSize size);
  CMFCRibbonApplicationButton* GetApplicationButton() const { return m_applicationButton; }

  // The category of the application button's menu; its images are also those of the tab row.
  CMFCRibbonCategory* AddMainCategory(const char* name, const CMFCToolBarImages& smallImages,
                                      const CMFCToolBarImages& largeImages);
  CMFCRibbonCategory* AddCategory(const char* name, const CMFCToolBarImages& smallImages,
                                  const CMFCToolBarImages& largeImages);
  // An element at the right end of the tab row (taken over).
  void AddToTabs(CMFCRibbonBaseElement* element);

  CMFCRibbonCategory* GetMainCategory() const { return m_mainCategory.get(); }
  CMFCRibbonMainPanel* GetMainPanel() const;
  // The categories of the tab row in order (the main category is not among them).
  int GetCategoryCount() const { return static_cast<int>(m_categories.size()); }
  CMFCRibbonCategory* GetCategory(int index) const;
  int GetTabElementCount() const { return static_cast<int>(m_tabElements.size()); }
  CMFCRibbonBaseElement* GetTabElement(int index) const;

  CMFCRibbonCategory* GetActiveCategory() const;
  BOOL SetActiveCategory(CMFCRibbonCategory* category);

  // The first element with the id: tab categories in order, then the application menu and the
  // tab row.
  CMFCRibbonBaseElement* FindByID(UINT id) const;

  const CMFCToolBarImages& GetDefaultImages(bool large) const;

  CCmdTarget* GetCommandTarget() const { return m_target; }
  void SetCommandTarget(CCmdTarget* target) { m_target = target; }
  // Runs the command through the target, then refreshes the elements' state.
  BOOL ExecuteCommand(UINT id);
  // Asks the target's update handlers for every element's state.
  void UpdateCommandStates();

  // Where the application menu's recent documents come from (the application's list).
  void SetRecentFilesProvider(std::function<std::vector<CString>()> provider) {
    m_recentFiles = std::move(provider);
  }
  std::vector<CString> GetRecentFiles() const {
    return m_recentFiles ? m_recentFiles() : std::vector<CString>();
  }

  // Opens the application menu under its button.
  void ShowApplicationMenu();

  // Builds the widgets again after the content changed (posted: many additions build once).
  void ScheduleLayout();
  void RecalcLayout();

  // Where the bar is too narrow for a page's panels side by side, panels collapse from the last
  // one on, as the Windows ribbon does: each becomes one button, named after the panel, that shows
  // the panel's controls under it; they take their place again when the bar is wide enough.
  // Whether the panel of the category is collapsed now.
  bool IsPanelCollapsed(const CMFCRibbonCategory* category, int panelIndex) const;
  // The button of a collapsed panel; null while the panel shows whole.
  QToolButton* GetCollapsedPanelButton(const CMFCRibbonCategory* category, int panelIndex) const;
  // The width at which the tab row and every page show whole with all their panels collapsed.
  // The frame keeps at least this width (a main window lays its menu widget out at the window's
  // width, whatever that widget's minimum): narrower, the controls would be drawn over each other.
  int GetRequiredWidth() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BuildTabRow();
  QWidget* BuildPage(CMFCRibbonCategory* category);
  // Gives the bar and its frame the required width as their minimum.
  void KeepRequiredWidth();
  // One panel of a page: its controls, and the button that stands for them when collapsed.
  struct PagePanel {
    QPointer<QWidget> whole;
    QPointer<QToolButton> collapsed;
  };
  QToolButton* MakeCollapsedButton(QWidget* page, QWidget* whole, const CMFCRibbonPanel* panel);
  // Collapses, from the last panel on, as many panels of each page as the bar's width needs.
  void FitPanels();
  // Shows the collapsed panel's controls in a popup under its button.
  void ShowCollapsedPanel(int page, int panel);

  QMainWindow* m_frame = nullptr;
  CCmdTarget* m_target = nullptr;
  CMFCRibbonApplicationButton* m_applicationButton = nullptr;
  QSize m_applicationButtonSize;
  std::unique_ptr<CMFCRibbonCategory> m_mainCategory;
  std::vector<std::unique_ptr<CMFCRibbonCategory>> m_categories;
  std::vector<std::unique_ptr<CMFCRibbonBaseElement>> m_tabElements;
  std::function<std::vector<CString>()> m_recentFiles;
  CMFCToolBarImages m_noImages;

  QWidget* m_tabRow = nullptr;
  QToolButton* m_appButtonWidget = nullptr;
  QTabBar* m_tabs = nullptr;
  QWidget* m_tabElementBox = nullptr;
  QStackedWidget* m_pages = nullptr;
  QTimer* m_updateTimer = nullptr;
  bool m_layoutScheduled = false;
  int m_activeIndex = 0;
  std::vector<std::vector<PagePanel>> m_pagePanels;  // by page, in the category's panel order
};
