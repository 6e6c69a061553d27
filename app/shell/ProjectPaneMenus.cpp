#include "app/shell/ProjectPaneMenus.h"

#include <initializer_list>

#include "platform/mfc-ui/CContextMenuManager.h"
#include "platform/mfc-ui/core/CMenu.h"

namespace {

struct Entry {
  unsigned int id;  // 0: a separator
  const char* text;
};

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
  menus.AddMenu("OutputRoot", MenuOf({{32879, "Draw &Area"},
                                      {0, nullptr},
                                      {32877, "&Show All Items"},
                                      {32878, "Hi&de All Items"},
                                      {0, nullptr},
                                      {32794, "&Build Area (All visible items)"},
                                      {32911, "Build DSM (All visible Items)"},
                                      {0, nullptr},
                                      {32886, "View &Report"}}));
  menus.AddMenu("OutputArea", MenuOf({{32941, "&Build Area"},
                                      {32940, "&Reset Area"},
                                      {32921, "View build report"},
                                      {0, nullptr},
                                      {32882, "Change &Template"},
                                      {0, nullptr},
                                      {32884, "Generate &DSM"},
                                      {32936, "Generate D&TM"},
                                      {0, nullptr},
                                      {32885, "Re&move Area"}}));
  CMenu exports = MenuOf({{32923, "ASCII - XYZ"}, {32924, "ASCII - XYZRGB"}});
  CMenu cloud = MenuOf({{32883, "&View Point Cloud"}, {32908, "&Remove Point Cloud"}, {0, nullptr}});
  cloud.AppendSubMenu(exports, "&Export Point Cloud");
  cloud.AppendMenu(MF_SEPARATOR);
  cloud.AppendMenu(MF_STRING, 32944, "View build report");
  menus.AddMenu("OutputCloud", cloud);
  menus.AddMenu("OutputOverview", MenuOf({{32890, "&Build Raster Overview"}}));
  menus.AddMenu(
      "OutputHoleRoot",
      MenuOf({{32888, "Draw &Hole"}, {0, nullptr}, {32905, "Show All Items"}, {32906, "Hide All Items"}}));
  menus.AddMenu("OutputHoleNode", MenuOf({{32903, "Remove &Hole"}}));
  menus.AddMenu("OutputDSMNode", MenuOf({{32927, "&Build point cloud"},
                                         {32928, "Build True-&OrthoPhoto"},
                                         {32910, "&Remove DSM"},
                                         {0, nullptr},
                                         {32942, "Export as GTiff"},
                                         {32963, "Export as Arc/Info ASCII Grid"}}));
  menus.AddMenu("OutputGroundNode", MenuOf({{32942, "Export as GTiff"},
                                            {32963, "Export as Arc/Info ASCII Grid"},
                                            {0, nullptr},
                                            {32943, "Remove DTM"}}));
}
