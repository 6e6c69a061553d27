// The kit's set-up calls: picture readers, parameters and context menus.
#include <algorithm>
#include <string>

#include "platform/drawing/CCadRegistry.h"

namespace {

// The entry names that CadPluginImageRead accepts, compared exactly and with case. Nothing is
// loaded for them here.
const char* const kKnownReaders[] = {"ImgReadJPEG", "ImgReadTIFF", "ImgReadGIF", "ImgReadPNG", "ImgReadBMP"};

// Values that hold until CadSetParam stores one; ids not listed start at 0.
int DefaultParam(int id) {
  switch (id) {
    case kCadParamCoordinatePanel:
      return 1;
    case kCadParamPickBox:
      return 5;
    case kCadParamPanWithMiddle:
      return 1;
    default:
      return 0;
  }
}

bool IsMenu(int menu) { return menu == kCadMenuView || menu == kCadMenuCommand; }

// Uses find and not the index operator, so asking for an item never creates a menu. The pointer
// holds only until that menu is added to or cleared.
const CadMenuItem* MenuItem(int menu, int index) {
  const auto& menus = CadRegistry().m_menus;
  const auto found = menus.find(menu);
  if (found == menus.end() || index < 0 || index >= static_cast<int>(found->second.size())) return nullptr;
  return &found->second[static_cast<size_t>(index)];
}

}  // namespace

int CadPluginImageRead(const char* extension, const char*, const char* entry, int) {
  if (!extension || !*extension || !entry) return 0;
  return std::any_of(std::begin(kKnownReaders), std::end(kKnownReaders),
                     [&](const char* known) { return std::string(known) == entry; })
             ? 1
             : 0;
}

int CadSetParam(int id, int value) {
  // Must be read before the store below. The first change of kCadParamPickBox to 8 returns its
  // default 5, and the next change returns 8.
  const int previous = CadGetParam(id);
  CadRegistry().m_params[id] = value;
  return previous;
}

int CadGetParam(int id) {
  const auto& params = CadRegistry().m_params;
  const auto found = params.find(id);
  return found == params.end() ? DefaultParam(id) : found->second;
}

void CadMenuClear(int menu) { CadRegistry().m_menus[menu].clear(); }

int CadMenuAdd(int menu, const char* text, int command) {
  if (!IsMenu(menu) || text == nullptr) return 0;
  // Items stay in the order of adding, and that position is the index the getters take.
  CadRegistry().m_menus[menu].push_back({text, command});
  return 1;
}

int CadMenuGetCount(int menu) {
  const auto& menus = CadRegistry().m_menus;
  const auto found = menus.find(menu);
  return found == menus.end() ? 0 : static_cast<int>(found->second.size());
}

// The text belongs to the menu item, so the pointer must not be kept across CadMenuAdd or
// CadMenuClear on the same menu.
const char* CadMenuGetText(int menu, int index) {
  const CadMenuItem* item = MenuItem(menu, index);
  return item ? item->text.c_str() : "";
}

int CadMenuGetCommand(int menu, int index) {
  const CadMenuItem* item = MenuItem(menu, index);
  return item ? item->command : 0;
}
