/*
 * Compares the name and the palette of nine looks with a table of expected values. A list of
 * member pointers fixes which colour field each column means, and the rows give their colours in
 * that same order, so two nested loops cover 9 x 22 = 198 colours. The expected colours are kept
 * as text and become QColor objects only when compared. A second test asks for names just outside
 * the range of ids.
 */
#include <gtest/gtest.h>

#include <QColor>
#include <array>

#include "platform/mfc-ui/CMFCVisualManager.h"

namespace {

// Joins a field's name, used in failure messages, to a pointer to that field, so that a loop can
// pick the field at run time.
struct Role {
  const char* name;
  QColor CVisualStyleColors::*member;
};

// Every colour a look sets, in the order of the rows below.
constexpr std::array<Role, 22> kRoles = {{
    {"frame", &CVisualStyleColors::frame},
    {"frameText", &CVisualStyleColors::frameText},
    {"panelTop", &CVisualStyleColors::panelTop},
    {"panelBottom", &CVisualStyleColors::panelBottom},
    {"panelBorder", &CVisualStyleColors::panelBorder},
    {"panelCaption", &CVisualStyleColors::panelCaption},
    {"panelCaptionText", &CVisualStyleColors::panelCaptionText},
    {"buttonText", &CVisualStyleColors::buttonText},
    {"hover", &CVisualStyleColors::hover},
    {"hoverBorder", &CVisualStyleColors::hoverBorder},
    {"pressed", &CVisualStyleColors::pressed},
    {"pressedBorder", &CVisualStyleColors::pressedBorder},
    {"accent", &CVisualStyleColors::accent},
    {"accentText", &CVisualStyleColors::accentText},
    {"selection", &CVisualStyleColors::selection},
    {"paneCaption", &CVisualStyleColors::paneCaption},
    {"paneCaptionText", &CVisualStyleColors::paneCaptionText},
    {"mdiBackground", &CVisualStyleColors::mdiBackground},
    {"statusBar", &CVisualStyleColors::statusBar},
    {"statusBarText", &CVisualStyleColors::statusBarText},
    {"window", &CVisualStyleColors::window},
    {"base", &CVisualStyleColors::base},
}};

// The array takes its size from kRoles. A row with too many colours does not compile, but a short
// row compiles and ends in null pointers, so a new role needs a colour at the same position in
// every row.
struct LookRow {
  int id;
  const char* name;  // as the menus show it
  std::array<const char*, kRoles.size()> colours;
};

// The name and the colours each look has always had; the application's screens and their tests were
// made against them.
// clang-format off
constexpr LookRow kLooks[] = {
    {210, "Windows 2000",
     {"#d4d0c8", "#1e1e1e", "#e0ddd6", "#d4d0c8", "#a09c94", "#c8c4bc", "#3c3c3c", "#141414", "#e8e6e1", "#808080", "#bebab2", "#606060", "#0a246a", "#ffffff", "#337ecc", "#0a246a", "#ffffff", "#808080", "#d4d0c8", "#141414", "#d4d0c8", "#ffffff"}},
    {211, "Office XP",
     {"#ece9e2", "#1e1e1e", "#faf9f6", "#ece9e2", "#aca899", "#dedbd2", "#3c3c3c", "#141414", "#c1d2ee", "#316ac5", "#98b5e2", "#316ac5", "#316ac5", "#ffffff", "#337ecc", "#dedbd2", "#1e1e1e", "#ababab", "#ece9e2", "#141414", "#f0eee9", "#ffffff"}},
    {212, "Windows XP",
     {"#ece9d8", "#1e1e1e", "#faf9f0", "#ece9d8", "#aca899", "#dcd8c4", "#3c3c3c", "#141414", "#fff4cc", "#e59700", "#fbe1a0", "#e59700", "#0054e3", "#ffffff", "#337ecc", "#0054e3", "#ffffff", "#808080", "#ece9d8", "#141414", "#ece9d8", "#ffffff"}},
    {213, "Office 2003",
     {"#9ebef5", "#1e1e1e", "#ddecfe", "#9ebef5", "#3b619c", "#81a9e2", "#002d96", "#141414", "#ffeec2", "#000080", "#fe803e", "#000080", "#002d96", "#ffffff", "#337ecc", "#81a9e2", "#1e1e1e", "#6e8cbe", "#9ebef5", "#141414", "#e3efff", "#ffffff"}},
    {214, "Visual Studio.NET 2005",
     {"#e0dfe3", "#1e1e1e", "#fafaf9", "#e5e5e8", "#a5a5ac", "#d6d6dc", "#3c3c3c", "#141414", "#c1d2ee", "#316ac5", "#98b5e2", "#316ac5", "#316ac5", "#ffffff", "#337ecc", "#ccc7ba", "#1e1e1e", "#8c8c94", "#e0dfe3", "#141414", "#f0f0f2", "#ffffff"}},
    {215, "Office 2007 (Blue Style)",
     {"#bfdbff", "#15428b", "#eaf2fc", "#c7daf2", "#8db2e3", "#c2d9f1", "#3e6aaa", "#141414", "#ffe8a6", "#dbb353", "#ffc46e", "#c28a30", "#2b579a", "#ffffff", "#337ecc", "#c2d9f1", "#15428b", "#abc7ec", "#bfdbff", "#15428b", "#e9f1fb", "#ffffff"}},
    {216, "Office 2007 (Black Style)",
     {"#454545", "#ebebeb", "#f4f4f4", "#d8dade", "#a0a3a8", "#c8cbd0", "#464646", "#141414", "#ffe8a6", "#dbb353", "#ffc46e", "#c28a30", "#303030", "#ffffff", "#337ecc", "#565656", "#f0f0f0", "#626262", "#454545", "#ebebeb", "#ebecee", "#ffffff"}},
    {217, "Office 2007 (Silver Style)",
     {"#d0d4dd", "#1e1e1e", "#f6f7f9", "#dfe2e8", "#a4aab6", "#cdd2da", "#4c535c", "#141414", "#ffe8a6", "#dbb353", "#ffc46e", "#c28a30", "#5d6779", "#ffffff", "#337ecc", "#cdd2da", "#1e1e1e", "#a0a6b2", "#d0d4dd", "#141414", "#eff1f5", "#ffffff"}},
    {218, "Office 2007 (Aqua Style)",
     {"#c4d6e4", "#1e1e1e", "#f0f6fa", "#cfdeea", "#8caac2", "#b7cfe0", "#2c506c", "#141414", "#ffe8a6", "#dbb353", "#ffc46e", "#c28a30", "#207096", "#ffffff", "#337ecc", "#b7cfe0", "#1e1e1e", "#80a0ba", "#c4d6e4", "#141414", "#ecf2f7", "#ffffff"}},
};
// clang-format on

}  // namespace

TEST(CMFCVisualManager, EveryLookHasItsNameAndPaintsWithItsOwnOpaqueColours) {
  for (const LookRow& look : kLooks) {
    // Adds the look's name to each failure in this pass of the loop; the field name alone would
    // not tell which of the nine rows differs.
    SCOPED_TRACE(look.name);
    EXPECT_EQ(CMFCVisualManager::NameOf(look.id).toStdString(), look.name);
    // The palette is asked for by id, so the test makes no call to select a look first.
    const CVisualStyleColors colours = CMFCVisualManager::Instance().ColorsOf(look.id);
    for (size_t i = 0; i < kRoles.size(); ++i) {
      // Column i of the row belongs to role i. For look 210, i = 12 is accent, and the row holds
      // "#0a246a" there.
      const QColor shown = colours.*kRoles[i].member;
      // HexArgb puts the alpha value in front, so "#0a246a" is compared as "#ff0a246a". A colour
      // with the right red, green and blue but some transparency therefore fails.
      EXPECT_EQ(shown.name(QColor::HexArgb).toStdString(),
                QColor(look.colours[i]).name(QColor::HexArgb).toStdString())
          << kRoles[i].name;
    }
  }
}

TEST(CMFCVisualManager, IdsOutsideTheLooksHaveNoName) {
  // The limits come from the class, so the upper check moves along when a look is added at the
  // end. The new look's own name and colours are compared only once it has a row in kLooks.
  for (int id : {0, CMFCVisualManager::kFirstLook - 1, CMFCVisualManager::kLastLook + 1}) {
    EXPECT_TRUE(CMFCVisualManager::NameOf(id).isEmpty()) << id;
  }
}
