/*
 * Builds the viewer's ribbon from fixed tables and small factory helpers. BuildViewerRibbon
 * creates the bar first, then loads the pictures into the manager, and then adds the application
 * button, the application menu, the "Main" category and the look selector, in that order. Buttons
 * refer to pictures by bare index, so the numbers in the calls and those in the table of
 * ViewerImages must agree. What a click does is not decided here: elements carry only command ids.
 */
#include "viewer/frame/ViewerRibbon.h"

#include <QIcon>
#include <QSize>

#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonButton.h"
#include "platform/mfc-ui/CMFCRibbonCategory.h"
#include "platform/mfc-ui/CMFCRibbonLabel.h"
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCRibbonPanel.h"
#include "platform/mfc-ui/CMFCRibbonSlider.h"
#include "platform/mfc-ui/core/CMenu.h"
#include "platform/mfc-ui/core/WindowConstants.h"
#include "viewer/frame/CRibbonManager.h"
#include "viewer/frame/ViewerCommands.h"

namespace {

// The images of the ribbon's buttons by the indices the buttons name.
CMFCToolBarImages ViewerImages() {
  struct Image {
    int index;
    const char* path;
  };
  // The indices are sparse and must match the small and large numbers passed to Button and listed
  // in AddStandardViews. One picture may serve several buttons: 39 is used by all the buttons that
  // open something, 97 by both exports.
  static const Image images[] = {
      {1, ":/mfc-ui/icons/visual-styles.svg"},   {21, ":/ismera/icons/view-ne.svg"},
      {22, ":/ismera/icons/view-nw.svg"},        {23, ":/ismera/icons/view-sw.svg"},
      {24, ":/ismera/icons/view-se.svg"},        {25, ":/ismera/icons/view-top.svg"},
      {26, ":/ismera/icons/view-right.svg"},     {27, ":/ismera/icons/view-left.svg"},
      {28, ":/ismera/icons/view-front.svg"},     {29, ":/ismera/icons/view-bottom.svg"},
      {30, ":/ismera/icons/view-back.svg"},      {37, ":/mfc-ui/icons/exit.svg"},
      {39, ":/mfc-ui/icons/open.svg"},           {43, ":/mfc-ui/icons/about.svg"},
      {50, ":/mfc-ui/icons/close.svg"},          {80, ":/mfc-ui/icons/measure-distance.svg"},
      {81, ":/mfc-ui/icons/measure-area.svg"},   {96, ":/ismera/icons/color-elevation.svg"},
      {97, ":/ismera/icons/export.svg"},         {98, ":/ismera/icons/anaglyph.svg"},
      {99, ":/ismera/icons/color-rgb.svg"},      {100, ":/ismera/icons/color-ngb.svg"},
      {101, ":/ismera/icons/color-nrg.svg"},     {102, ":/ismera/icons/print.svg"},
      {103, ":/ismera/icons/print-preview.svg"},
  };
  CMFCToolBarImages list;
  for (const Image& image : images) list.SetImage(image.index, QString(image.path));
  return list;
}

// Allocates a button for the caller to hand to a panel at once; nothing here deletes it. `small`
// and `large` are indices into ViewerImages, and -1 names no entry there.
CMFCRibbonButton* Button(UINT id, const char* text, int small, int large, const char* toolTip = nullptr,
                         BOOL alwaysShowText = FALSE) {
  auto* button = new CMFCRibbonButton(id, text, small, large, alwaysShowText);
  // Without a tooltip the setter is not called, so the button keeps whatever its constructor gave
  // it.
  if (toolTip != nullptr) button->SetToolTipText(toolTip);
  return button;
}

// Sliders start at 1, which must therefore lie inside the range given: it does for 1 to 10 (size),
// 1 to 4 (detail) and 0 to 10 (confidence). A new slider whose range excludes 1 needs another
// start value.
CMFCRibbonSlider* Slider(UINT id, int minimum, int maximum, const char* toolTip) {
  auto* slider = new CMFCRibbonSlider(id, 100);
  // The range is set before the position, so that the position is judged against the slider's own
  // limits and not the default ones.
  slider->SetRange(minimum, maximum);
  slider->SetPageSize(1);
  slider->SetZoomButtons(TRUE);
  slider->SetPos(1);
  slider->SetToolTipText(toolTip);
  return slider;
}

// Elements are added in the order in which they should appear, with separators between the groups.
// The minimum and maximum given here bound what the user can choose for each slider.
void AddCloudManagement(CMFCRibbonPanel* panel) {
  // Opening a folder runs under ID_FILE_NEW, here and in the application menu; ID_FILE_OPEN is the
  // separate command for a single file.
  panel->Add(Button(ID_FILE_NEW, "&Open", 39, 39, "Open Cloud Folder"));
  panel->Add(Button(ID_FILE_CLOSE, "&Close", 50, 50, "Close Cloud"));
  panel->AddSeparator();
  panel->Add(new CMFCRibbonLabel("Points size"));
  panel->Add(Slider(ID_POINT_SIZE, 1, 10, "Set point size"));
  panel->AddSeparator();
  panel->Add(new CMFCRibbonLabel("Level Of Detail"));
  panel->Add(Slider(ID_LEVEL_OF_DETAIL, 1, 4, "Set cloud detail value"));
  panel->AddSeparator();
  panel->Add(new CMFCRibbonLabel("Point Confidence"));
  panel->Add(Slider(ID_CONFIDENCE, 0, 10, "Set confidence threshold level of visible points"));
  panel->AddSeparator();
  // PAN and RGB both name picture 99; the table has no picture for PAN alone.
  panel->Add(Button(ID_COLOR_PAN, "PAN", 99, 99, "Set PAN representation"));
  panel->Add(Button(ID_COLOR_RGB, "RGB", 99, 99, "Set RGB representation"));
  panel->Add(Button(ID_COLOR_NGB, "NGB", 100, 100, "Set NGB representation"));
  panel->Add(Button(ID_COLOR_NRG, "NRG", 101, 101, "Set NRG representation"));
  panel->Add(Button(ID_COLOR_ELEVATION, "Elevation", 96, 96, "Set elevation representation"));
  panel->Add(Button(ID_ANAGLYPH, "Anaglyph", 98, 98, "Toggle anaglyph view"));
  panel->AddSeparator();
  panel->Add(Button(ID_APP_ABOUT, "Info", 43, 43, "Ismera information"));
}

void AddStandardViews(CMFCRibbonPanel* panel) {
  struct View {
    UINT id;
    const char* text;
    int image;
  };
  // The order of the rows is the order of the buttons in the panel. The last number is the
  // picture's index in ViewerImages, for example 25 for the top view.
  static const View views[] = {{ID_VIEW_TOP, "Top", 25},        {ID_VIEW_BOTTOM, "Bottom", 29},
                               {ID_VIEW_FRONT, "Front", 28},    {ID_VIEW_BACK, "Back", 30},
                               {ID_VIEW_LEFT, "Left", 27},      {ID_VIEW_RIGHT, "Right", 26},
                               {ID_VIEW_NORTH_EAST, "N-E", 21}, {ID_VIEW_NORTH_WEST, "N-W", 22},
                               {ID_VIEW_SOUTH_WEST, "S-W", 23}, {ID_VIEW_SOUTH_EAST, "S-E", 24}};
  // These buttons have a small picture only (-1 for the large one) and ask for their text to be
  // shown at all times, since the text names the direction.
  for (const View& view : views) panel->Add(Button(view.id, view.text, view.image, -1, nullptr, TRUE));
}

// Menu 200 of the "Visual Styles" button.
CMenu VisualStylesMenu() {
  CMenu menu;
  // The ids are bare numbers, not constants of ViewerCommands.h, and skip 215, so a change here
  // must be matched wherever these commands are handled. The letter after & is the access key; the
  // three Office entries use l, S and A, which do not clash.
  menu.AppendMenu(MF_STRING, 214, "XP Gray");
  menu.AppendMenu(MF_STRING, 216, "Office 2007 (B&lack Style)");
  menu.AppendMenu(MF_STRING, 217, "Office 2007 (&Silver Style)");
  menu.AppendMenu(MF_STRING, 218, "Office 2007 (&Aqua Style)");
  return menu;
}

}  // namespace

// The tests run left to right, so a null frame or bar is never used. On failure the function
// returns before it has changed the manager's pictures or main button.
int BuildViewerRibbon(CRibbonManager& manager, CMDIFrameWndEx* frame) {
  if (frame == nullptr || manager.m_wndRibbonBar == nullptr ||
      !manager.m_wndRibbonBar->Create(frame, frame)) {
    return 0;
  }
  CMFCRibbonBar& bar = *manager.m_wndRibbonBar;
  // The picture lists must be filled before any category is added, because AddMainCategory and
  // AddCategory receive them as arguments.
  manager.m_PanelImages = ViewerImages();
  // Both sizes use the same list, so an index means the same picture as a small or as a large one.
  manager.m_PanelLargeImages = manager.m_PanelImages;

  manager.m_MainButton.SetImage(QIcon(":/ismera/icons/ismera.svg"));
  // By MFC's convention the text before the line break is the label, empty here, and what follows
  // is the key tip, "f".
  manager.m_MainButton.SetText("\nf");
  manager.m_MainButton.SetToolTipText("Main button");
  // The application button is a member of the manager and is passed by address, unlike the other
  // buttons, which are allocated one by one.
  bar.SetApplicationButton(&manager.m_MainButton, QSize(45, 45));

  CMFCRibbonCategory* mainCategory =
      bar.AddMainCategory("Main category", manager.m_PanelImages, manager.m_PanelLargeImages);
  CMFCRibbonMainPanel* menu = mainCategory->AddMainPanel();
  menu->Add(Button(ID_FILE_NEW, "&Open Cloud Folder", 39, 39));
  menu->Add(Button(ID_FILE_OPEN, "Open Cloud &File...", 39, 39));
  menu->Add(Button(ID_FILE_CLOSE, "&Close", 50, 50));
  menu->AddSeparator();
  menu->Add(Button(ID_EXPORT_XYZ, "Export to ASCII XYZ", 97, 97));
  menu->Add(Button(ID_EXPORT_XYZRGB, "Export to ASCII XYZRGB", 97, 97));
  menu->AddSeparator();
  menu->Add(Button(ID_FILE_PRINT, "&Print...", 102, 102));
  menu->Add(Button(ID_FILE_PRINT_PREVIEW, "Print Pre&view", 103, 103));
  // Exit is placed apart from the commands above it, at the bottom of the menu, and has no large
  // picture.
  menu->AddToBottom(Button(ID_APP_EXIT, "&Exit", 37, -1));

  CMFCRibbonCategory* main =
      bar.AddCategory(kMainCategory, manager.m_PanelImages, manager.m_PanelLargeImages);
  // This panel and its category take their names from the header's constants, while the other
  // panels use plain literals.
  AddCloudManagement(main->AddPanel(kCloudManagementPanel));
  CMFCRibbonPanel* tools = main->AddPanel("Tools");
  tools->Add(Button(ID_MEASURE_DISTANCE, "Measure Distance", 80, 80, nullptr, TRUE));
  tools->Add(Button(ID_MEASURE_AREA, "Measure Area", 81, 81, nullptr, TRUE));
  AddStandardViews(main->AddPanel("3D Views"));

  auto* visualStyles = new CMFCRibbonButton(0, "Visual Styles", 1, -1);
  // Id 0 gives the button no command of its own. In the order of MFC's parameters, FALSE says that
  // the menu has no default command and TRUE aligns it to the right.
  visualStyles->SetMenu(VisualStylesMenu(), FALSE, TRUE);
  visualStyles->SetDescription("Select application look");
  bar.AddToTabs(visualStyles);
  return 1;
}
