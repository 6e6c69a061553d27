/*
 * Builds the context menus of the project tree and hands each to the shared menu manager under a
 * fixed name. Flat menus are written as tables of entries that MenuOf turns into a menu; the point
 * cloud menu, which holds a submenu, is finished by hand. The names are the keys by which a menu
 * is looked up, so a change here needs the same change where it is shown.
 */
#include "app/shell/ProjectPaneMenus.h"

#include <initializer_list>

#include "app/shell/LadrimoCommands.h"
#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/core/CMenu.h"

using namespace ladrimo;

namespace {

// One row of a menu table. There is no field for a submenu, so a nested menu has to be attached to
// the result of MenuOf.
struct Entry {
  unsigned int id;  // 0: a separator
  const char* text;
};

// Appends the entries in table order, which is the order on screen. An id of 0 makes a separator
// and its text is not read, which is why the tables can give nullptr there; any other entry needs
// a text.
CMenu MenuOf(std::initializer_list<Entry> entries) {
  CMenu menu;
  for (const Entry& entry : entries) {
    if (entry.id == 0) {
      menu.AppendMenu(MF_SEPARATOR);
    } else {
      menu.AppendMenu(MF_STRING, entry.id, entry.text);
    }
  }
  return menu;
}

}  // namespace

void RegisterProjectPaneMenus() {
  CContextMenuManager& menus = CContextMenuManager::Instance();
  menus.AddMenu("OutputRoot", MenuOf({{ID_DRAW_AREA, "Draw &Area"},
                                      {0, nullptr},
                                      {ID_SHOW_ALL_ITEMS, "&Show All Items"},
                                      {ID_HIDE_ALL_ITEMS, "Hi&de All Items"},
                                      {0, nullptr},
                                      {ID_BUILD_AREA, "&Build Area (All visible items)"},
                                      {ID_BUILD_DSM, "Build DSM (All visible Items)"},
                                      {0, nullptr},
                                      {ID_VIEW_REPORT, "View &Report"}}));
  // The ampersand marks the access key: R belongs to "&Reset Area", so "Re&move Area" answers to
  // M.
  menus.AddMenu("OutputArea", MenuOf({{ID_BUILD_ONE_AREA, "&Build Area"},
                                      {ID_RESET_AREA, "&Reset Area"},
                                      {ID_VIEW_AREA_BUILD_REPORT, "View build report"},
                                      {0, nullptr},
                                      {ID_CHANGE_TEMPLATE, "Change &Template"},
                                      {0, nullptr},
                                      {ID_GENERATE_DSM, "Generate &DSM"},
                                      {ID_GENERATE_DTM, "Generate D&TM"},
                                      {0, nullptr},
                                      {ID_REMOVE_AREA, "Re&move Area"}}));
  // The submenu is built first because AppendSubMenu takes a finished menu.
  CMenu exports = MenuOf({{ID_EXPORT_XYZ, "ASCII - XYZ"}, {ID_EXPORT_XYZRGB, "ASCII - XYZRGB"}});
  CMenu cloud = MenuOf({{ID_VIEW_POINT_CLOUD, "&View Point Cloud"},
                        {ID_REMOVE_POINT_CLOUD, "&Remove Point Cloud"},
                        {0, nullptr}});
  // The order of these calls is the order on screen: the export submenu lands below the separator
  // that ends the table, then come a second separator and the report command.
  cloud.AppendSubMenu(exports, "&Export Point Cloud");
  cloud.AppendMenu(MF_SEPARATOR);
  cloud.AppendMenu(MF_STRING, ID_VIEW_CLOUD_BUILD_REPORT, "View build report");
  menus.AddMenu("OutputCloud", cloud);
  menus.AddMenu("OutputOverview", MenuOf({{ID_BUILD_RASTER_OVERVIEW, "&Build Raster Overview"}}));
  menus.AddMenu("OutputHoleRoot", MenuOf({{ID_DRAW_HOLE, "Draw &Hole"},
                                          {0, nullptr},
                                          {ID_SHOW_ALL_HOLES, "Show All Items"},
                                          {ID_HIDE_ALL_HOLES, "Hide All Items"}}));
  menus.AddMenu("OutputHoleNode", MenuOf({{ID_REMOVE_HOLE, "Remove &Hole"}}));
  menus.AddMenu("OutputDSMNode", MenuOf({{ID_BUILD_POINT_CLOUD, "&Build point cloud"},
                                         {ID_TRUE_ORTHOPHOTO, "Build True-&OrthoPhoto"},
                                         {ID_REMOVE_DSM, "&Remove DSM"},
                                         {0, nullptr},
                                         {ID_EXPORT_GTIFF, "Export as GTiff"},
                                         {ID_EXPORT_ASCII_GRID, "Export as Arc/Info ASCII Grid"}}));
  // Both export ids also stand in "OutputDSMNode", so the command id alone does not tell which
  // kind of grid was clicked; the handler needs the node as well.
  menus.AddMenu("OutputGroundNode", MenuOf({{ID_EXPORT_GTIFF, "Export as GTiff"},
                                            {ID_EXPORT_ASCII_GRID, "Export as Arc/Info ASCII Grid"},
                                            {0, nullptr},
                                            {ID_REMOVE_DTM, "Remove DTM"}}));
}
