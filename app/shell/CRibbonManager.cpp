/*
 * Builds the ribbon from small button entries, each joining a command id, a text, an image index
 * and an optional tooltip. Create first makes the bar inside the frame, then loads the images, and
 * only then adds the application menu, the tabs and the visual style button, because the
 * categories take the image lists as arguments. The buttons refer to icons by index alone, so the
 * entries and the table in LoadImages must agree. No click handlers are attached here: a button
 * carries just its command id, which has to be handled elsewhere.
 */
#include "app/shell/CRibbonManager.h"

#include "app/shell/LadrimoCommands.h"
#include "platform/mfc-ui/CMDIFrameWndEx.h"
#include "platform/mfc-ui/CMFCRibbonBar.h"
#include "platform/mfc-ui/CMFCRibbonButton.h"
#include "platform/mfc-ui/CMFCRibbonMainPanel.h"
#include "platform/mfc-ui/CMFCRibbonSeparator.h"
#include "platform/mfc-ui/CWinAppEx.h"
#include "platform/mfc-ui/core/CMenu.h"
#include "platform/mfc-ui/core/WindowConstants.h"

using namespace ladrimo;

namespace {

// The data of one button. The image field is an index into the list made by LoadImages, not a
// position in its table, and a null toolTip means that no tooltip is set.
struct RibbonButtonEntry {
  UINT id;
  const char* text;
  int image;
  const char* toolTip;
};

// Gives the same index for the small and the large image, so the button can be shown in either
// size. For example, the entry for "&Open" passes 39 twice and, with a null toolTip, skips
// SetToolTipText. The button is allocated here and handed on by the caller to a panel; this code
// does not delete it.
CMFCRibbonButton* MakeButton(const RibbonButtonEntry& entry) {
  auto* button = new CMFCRibbonButton(entry.id, entry.text, entry.image, entry.image);
  if (entry.toolTip) button->SetToolTipText(entry.toolTip);
  return button;
}

// A button shown small (16-pixel icon beside its text, stacked three high): the commands added to
// the Windows design's ribbon, so that the panels keep their width.
CMFCRibbonButton* MakeSmallButton(const RibbonButtonEntry& entry) {
  // The -1 in place of the large image index is the one difference from MakeButton, and it is what
  // makes the button small.
  auto* button = new CMFCRibbonButton(entry.id, entry.text, entry.image, -1);
  if (entry.toolTip) button->SetToolTipText(entry.toolTip);
  return button;
}

// Menu 200 of the "Visual Styles" button.
CMenu VisualStylesMenu() {
  // Of the look commands 210 to 218 the menu offers just 215 to 218. The default look, 216, is
  // among them as the black style.
  CMenu menu;
  menu.AppendMenu(MF_STRING, ID_VIEW_APPLOOK_OFF_2007_BLUE, "Office 2007 (&Blue Style)");
  menu.AppendMenu(MF_STRING, ID_VIEW_APPLOOK_OFF_2007_BLACK, "Office 2007 (B&lack Style)");
  menu.AppendMenu(MF_STRING, ID_VIEW_APPLOOK_OFF_2007_SILVER, "Office 2007 (&Silver Style)");
  menu.AppendMenu(MF_STRING, ID_VIEW_APPLOOK_OFF_2007_AQUA, "Office 2007 (&Aqua Style)");
  return menu;
}

}  // namespace

// The bar exists from construction on, so GetRibbonBar gives a non-null pointer even before
// Create; until then the bar is empty and belongs to this object.
CRibbonManager::CRibbonManager() : m_pRibbonBar(new CMFCRibbonBar) {}

CRibbonManager::~CRibbonManager() {
  // A bar with a parent is left to Qt, which deletes children along with their parent. One without
  // a parent, as when Create was never called, has no other owner and is deleted here.
  if (m_pRibbonBar && !m_pRibbonBar->parent()) delete m_pRibbonBar;
}

// The icons under ":/ladrimo/" come from a static library, so InitLadrimoResources must have run
// before they can be found.
CMFCToolBarImages CRibbonManager::LoadImages() {
  const struct {
    int index;
    const char* path;
  } images[] = {
      {1, ":/mfc-ui/icons/visual-styles.svg"},
      {37, ":/mfc-ui/icons/exit.svg"},
      {38, ":/mfc-ui/icons/new.svg"},
      {39, ":/mfc-ui/icons/open.svg"},
      {40, ":/mfc-ui/icons/save.svg"},
      {43, ":/mfc-ui/icons/about.svg"},
      {61, ":/ladrimo/icons/open-gamrel.svg"},
      {69, ":/ladrimo/icons/footprints.svg"},
      {70, ":/ladrimo/icons/raster-overview.svg"},
      {72, ":/ladrimo/icons/build-area.svg"},
      {73, ":/ladrimo/icons/build-overview.svg"},
      {77, ":/ladrimo/icons/add-template.svg"},
      {78, ":/ladrimo/icons/draw-area.svg"},
      {79, ":/ladrimo/icons/draw-hole.svg"},
      {80, ":/mfc-ui/icons/measure-distance.svg"},
      {81, ":/mfc-ui/icons/measure-area.svg"},
      {82, ":/mfc-ui/icons/status-bar.svg"},
      {83, ":/mfc-ui/icons/output-log.svg"},
      {84, ":/ladrimo/icons/vorl-manager.svg"},
      {85, ":/ladrimo/icons/templates.svg"},
      {86, ":/mfc-ui/icons/properties.svg"},
      {87, ":/ladrimo/icons/build-dsm.svg"},
      {88, ":/ladrimo/icons/project-info.svg"},
      {89, ":/mfc-ui/icons/screenshot.svg"},
      {95, ":/ladrimo/icons/reference-dataset.svg"},
      {97, ":/ladrimo/icons/import-areas.svg"},
      // The project frame's commands that the Windows design reached only from its classic menus.
      {100, ":/ladrimo/icons/build-dtm.svg"},
      {101, ":/ladrimo/icons/holes-layer.svg"},
      {102, ":/ladrimo/icons/capture-start.svg"},
      {103, ":/ladrimo/icons/capture-stop.svg"},
      {104, ":/ladrimo/icons/screenshots-folder.svg"},
      {105, ":/ladrimo/icons/screenshots-dialog.svg"},
      {106, ":/ladrimo/icons/import-tiles.svg"},
      {107, ":/ladrimo/icons/tutorial.svg"},
      {108, ":/ladrimo/icons/save-as.svg"},
      {109, ":/ladrimo/icons/close-project.svg"},
      {110, ":/ladrimo/icons/raster-window.svg"},
      {111, ":/ladrimo/icons/cloud-window.svg"},
      {112, ":/ladrimo/icons/ground-filter.svg"},
  };
  CMFCToolBarImages list;
  // The indexes have gaps, so each image is stored under its own number instead of being appended.
  // Index 38 holds new.svg, for instance, although it is third in the table, and the "&New" entry
  // asks for 38. Renumbering a row here means changing the buttons that use it.
  for (const auto& image : images) list.SetImage(image.index, QString(image.path));
  return list;
}

BOOL CRibbonManager::Create(CMDIFrameWndEx* frame) {
  // The frame is tested first, so a null one never reaches the bar. Either failure returns before
  // any image is loaded or any category added.
  if (!frame || !m_pRibbonBar->Create(frame, frame)) return FALSE;
  CMFCRibbonBar& bar = *m_pRibbonBar;
  m_PanelImages = LoadImages();
  // One set of images serves both sizes: the icons are SVG drawings, which scale, so there are no
  // separate large files.
  m_PanelLargeImages = m_PanelImages;

  m_MainButton.SetImage(QIcon(":/ladrimo/icons/ladrimo.svg"));
  m_MainButton.SetText("\nf");
  m_MainButton.SetToolTipText("Main button");
  // The bar receives the address of a member here, unlike the other buttons, which are allocated
  // with new. This object must therefore stay in place while the bar uses the button, which is one
  // reason it cannot be copied.
  bar.SetApplicationButton(&m_MainButton, QSize(45, 45));

  CMFCRibbonCategory* mainCategory = bar.AddMainCategory("Main category", m_PanelImages, m_PanelLargeImages);
  CMFCRibbonMainPanel* mainPanel = mainCategory->AddMainPanel();
  const RibbonButtonEntry menuButtons[] = {
      {ID_FILE_NEW, "&New", 38, nullptr},
      {ID_FILE_OPEN, "&Open", 39, nullptr},
      {ID_OPEN_GAMREL_PROJECT, "&Open Gamrel project", 61, nullptr},
      {ID_REFERENCE_DATASET_SOURCE, "&Set Reference Dataset Source", 95, nullptr},
      {ID_FILE_SAVE, "&Save", 40, nullptr},
      {ID_FILE_SAVE_AS, "Save &As...", 108, nullptr},
      {ID_FILE_CLOSE, "&Close", 109, nullptr},
  };
  for (const RibbonButtonEntry& entry : menuButtons) mainPanel->Add(MakeButton(entry));
  mainPanel->Add(new CMFCRibbonSeparator(TRUE));
  mainPanel->AddRecentFilesList("Recent documents", 300);
  // Exit is added through AddToBottom, apart from the file commands and the recent documents
  // above.
  mainPanel->AddToBottom(MakeButton({ID_APP_EXIT, "&Exit", 37, nullptr}));

  CMFCRibbonCategory* mainTab = bar.AddCategory("Main", m_PanelImages, m_PanelLargeImages);
  CMFCRibbonPanel* workFlow = mainTab->AddPanel("WorkFlow");
  workFlow->Add(MakeButton({ID_BUILD_OVERVIEW, "&Build Overview", 73, "Build raster overview"}));
  workFlow->AddSeparator();
  workFlow->Add(MakeButton({ID_ADD_TEMPLATE, "&Add Template", 77, "Add new Template"}));
  workFlow->Add(MakeButton({ID_DRAW_AREA, "&Draw Area", 78, "Add reconstruction area"}));
  workFlow->Add(MakeButton({ID_IMPORT_AREAS, "&Import Areas", 97, "Import reconstruction areas"}));
  workFlow->Add(MakeButton({ID_DRAW_HOLE, "&Draw Hole", 79, "Add hole area"}));
  workFlow->AddSeparator();
  workFlow->Add(MakeButton({ID_BUILD_AREA, "&Build Area", 72, "Build all visible area"}));
  workFlow->AddSeparator();
  workFlow->Add(
      MakeButton({ID_BUILD_DSM, "&Build DSM", 87, "Build DSM for all visible and reconstructed area"}));
  workFlow->Add(
      MakeSmallButton({ID_BUILD_DTM, "Build DTM", 100, "Build DTM for all visible and reconstructed area"}));
  workFlow->Add(MakeSmallButton({ID_FILTER_GROUND_FROM_DSM, "Ground Filter..", 112,
                                 "Convert to DTM Grid (ground filter): filter the ground of a DSM file"}));

  CMFCRibbonPanel* tools = mainTab->AddPanel("Tools");
  tools->Add(MakeButton({ID_MEASURE_DISTANCE, "Measure Distance", 80, "Measure a distance"}));
  tools->Add(MakeButton({ID_MEASURE_AREA, "Measure Area", 81, "Measure area"}));
  tools->AddSeparator();
  tools->Add(MakeButton({ID_SCREENSHOT, "Screenshot", 89, "Capture single screenshot"}));
  tools->Add(MakeSmallButton(
      {ID_START_CAPTURING, "Start capturing", 102, "Start a timed screen capture (Ctrl+Enter)"}));
  tools->Add(MakeSmallButton(
      {ID_STOP_CAPTURING, "Stop capturing", 103, "Stop the timed screen capture (Shift+Enter)"}));
  tools->Add(MakeSmallButton(
      {ID_OPEN_SCREENSHOTS_FOLDER, "Screenshots folder", 104, "Open the screenshots folder"}));
  tools->Add(
      MakeSmallButton({ID_SCREENSHOTS_DIALOG, "Screenshots Dialog", 105, "Show the screenshot manager"}));
  tools->Add(MakeSmallButton({ID_IMPORT_TILES, "Import Tiles", 106, "Import tiles from a drawing"}));

  CMFCRibbonPanel* help = mainTab->AddPanel("Help");
  help->Add(MakeButton({ID_PROJECT_INFO, "&Project Info", 88, "Get information about current project"}));
  help->Add(MakeButton({ID_APP_ABOUT, "&About", 43, "Ladrimo Information"}));
  help->Add(MakeSmallButton({ID_TUTORIAL, "Tutorial", 107, "Open the tutorial"}));

  CMFCRibbonCategory* viewTab = bar.AddCategory("View", m_PanelImages, m_PanelLargeImages);
  CMFCRibbonPanel* layers = viewTab->AddPanel("Toggle Layers View");
  layers->Add(MakeButton({ID_TOGGLE_FOOTPRINTS, "Footprints", 69, "Toggle Footprints view"}));
  layers->Add(MakeButton({ID_TOGGLE_RASTER_OVERVIEW, "Raster Overview", 70, "Toggle Raster view"}));
  layers->Add(MakeButton({ID_TOGGLE_HOLES, "Holes", 101, "Toggle Holes view"}));
  CMFCRibbonPanel* windows = viewTab->AddPanel("Windows");
  windows->Add(MakeButton({ID_VIEW_STATUS_BAR, "Status bar", 82, "Toggle Status Bar window"}));
  // This sends ID_OUTPUT_LOG (32795), not ID_VIEW_OUTPUTWND (149). COutputList handles the latter,
  // and its handler can only hide the pane, not show it again.
  windows->Add(MakeButton({ID_OUTPUT_LOG, "Output Log", 83, "Toggle Output Log window"}));
  windows->Add(MakeButton({ID_VORL_MANAGER, "Vorl Manager", 84, "Toggle Vorl Manager window"}));
  windows->Add(MakeButton({ID_TEMPLATES_WND, "Templates", 85, "Toggle Template window"}));
  windows->Add(MakeButton({ID_PROPERTIES_WND, "Properties", 86, "Toggle Properties window"}));
  windows->Add(MakeSmallButton(
      {ID_TOGGLE_RASTER_WINDOW, "Raster window", 110, "Toggle view of raster image floating window"}));
  windows->Add(MakeSmallButton(
      {ID_TOGGLE_CLOUD_WINDOW, "3D Model window", 111, "Toggle view of 3D Model floating window"}));

  // Id 0 matches none of the application's commands: the button serves to open its menu, and the
  // menu items carry the real ids.
  auto* visualStyles = new CMFCRibbonButton(0, "Visual Styles", 1, -1);
  visualStyles->SetMenu(VisualStylesMenu(), FALSE, TRUE);
  visualStyles->SetDescription("Select application look");
  bar.AddToTabs(visualStyles);

  if (CWinApp* application = AfxGetApp()) {
    // The bar gets a function instead of a copy of the list, so each call reads the files as they
    // are at that moment. An application without a recent file list yields an empty vector. The
    // captured pointer must stay valid for as long as the bar may call the function.
    bar.SetRecentFilesProvider([application] {
      CRecentFileList* list = application->GetRecentFileList();
      return list ? list->GetFiles() : std::vector<CString>();
    });
  }
  // The layout is computed once, after the last category and the tab row button are in place.
  bar.RecalcLayout();
  return TRUE;
}
