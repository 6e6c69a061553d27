#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>

#include "platform/mfc-ui/CMFCPropertyGridColorProperty.h"
#include "platform/mfc-ui/CMFCPropertyGridCtrl.h"
#include "platform/mfc-ui/CPropertyGridDelegate.h"

namespace {

// A grid shaped like the template grid: groups, a read-only name, options, a colour.
struct CTemplateLikeGrid {
  CTemplateLikeGrid() {
    grid.resize(360, 420);
    auto* general = new CMFCPropertyGridProperty("General");
    general->AddSubItem(
        step = new CMFCPropertyGridProperty("Reconstruction Step", "1.00", "DSM reconstruction step (d.u.)"));
    general->AddSubItem(level = new CMFCPropertyGridProperty("Raster Level", "0",
                                                             "0 - Full resolution\n1 - Half resolution"));
    level->AddOption("0");
    level->AddOption("1");
    level->AllowEdit(FALSE);
    general->AddSubItem(name = new CMFCPropertyGridProperty("Template Name", "Urban"));
    name->AllowEdit(FALSE);
    general->AddSubItem(color = new CMFCPropertyGridColorProperty("Color", 0x00FF00));
    color->EnableOtherButton("Other...");
    auto* matching = new CMFCPropertyGridProperty("Matching");
    matching->AddSubItem(
        window = new CMFCPropertyGridProperty("Matching window size", "5", "Correlation window size [5-15]"));
    grid.AddProperty(general);
    grid.AddProperty(matching);
    grid.EnableDescriptionArea();
    grid.EnableToolBar();
    grid.MarkModifiedProperties();
  }

  CMFCPropertyGridCtrl grid;
  CMFCPropertyGridProperty* step = nullptr;
  CMFCPropertyGridProperty* level = nullptr;
  CMFCPropertyGridProperty* name = nullptr;
  CMFCPropertyGridColorProperty* color = nullptr;
  CMFCPropertyGridProperty* window = nullptr;
};

QTreeWidgetItem* RowNamed(QTreeWidget* tree, const char* name) {
  const auto found = tree->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
  return found.isEmpty() ? nullptr : found.front();
}

// Opens the value's editor as a click on it does; the editor, or null for a read-only value.
template <class Editor>
Editor* OpenEditor(QTreeWidget* tree, const char* name) {
  tree->setCurrentItem(RowNamed(tree, name), 1);
  tree->editItem(RowNamed(tree, name), 1);
  QApplication::processEvents();
  for (Editor* editor : tree->viewport()->findChildren<Editor*>()) {
    if (editor->isVisible()) return editor;
  }
  return nullptr;
}

void CloseEditor(QTreeWidget* tree) {
  tree->setCurrentItem(nullptr);
  QApplication::processEvents();
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

}  // namespace

TEST(CMFCPropertyGridCtrl, RefusedValuesStayShownAndTheHandlerSeesEveryEdit) {
  CTemplateLikeGrid shown;
  std::vector<CString> changes;
  shown.grid.SetPropertyChangedHandler([&](CMFCPropertyGridProperty* property) -> LRESULT {
    changes.push_back(property->GetName() + "=" + property->GetValue());
    if (property == shown.window && std::atoi(property->GetValue()) % 2 == 0) return -1;
    return 0;
  });
  EXPECT_EQ(shown.grid.EditValue(shown.window, "7"), 0);
  EXPECT_EQ(shown.grid.EditValue(shown.window, "6"), -1);
  EXPECT_EQ(shown.window->GetValue(), "6");  // shown as typed
  EXPECT_TRUE(shown.window->IsModified());
  EXPECT_EQ(RowNamed(shown.grid.GetTree(), "Matching window size")->text(1), "6");
  EXPECT_TRUE(RowNamed(shown.grid.GetTree(), "Matching window size")->font(1).bold());

  shown.window->Enable(FALSE);
  EXPECT_EQ(shown.grid.EditValue(shown.window, "9"), 0);
  EXPECT_EQ(shown.window->GetValue(), "6");
  EXPECT_EQ(changes, (std::vector<CString>{"Matching window size=7", "Matching window size=6"}));
  EXPECT_EQ(shown.grid.FindItemByName("Raster Level"), shown.level);
}

TEST(CMFCPropertyGridCtrl, EditorsFollowTheKindOfProperty) {
  CTemplateLikeGrid shown;
  shown.grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&shown.grid));
  QTreeWidget* tree = shown.grid.GetTree();
  int calls = 0;
  shown.grid.SetPropertyChangedHandler([&](CMFCPropertyGridProperty*) -> LRESULT {
    ++calls;
    return 0;
  });

  // A free value: a line edit opens on its row; Enter commits.
  auto* line = OpenEditor<QLineEdit>(tree, "Reconstruction Step");
  ASSERT_NE(line, nullptr);
  line->selectAll();
  QTest::keyClicks(line, "2.5");
  QTest::keyClick(line, Qt::Key_Return);
  QApplication::processEvents();  // the delegate commits from the event loop
  EXPECT_EQ(shown.step->GetValue(), "2.5");
  EXPECT_EQ(calls, 1);
  EXPECT_NE(shown.grid.GetDescriptionText().indexOf("DSM reconstruction step"), -1);
  CloseEditor(tree);

  // Options without free text: a fixed choice.
  auto* combo = OpenEditor<QComboBox>(tree, "Raster Level");
  ASSERT_NE(combo, nullptr);
  EXPECT_FALSE(combo->isEditable());
  EXPECT_EQ(combo->count(), 2);
  CloseEditor(tree);

  // Read-only: no editor at all.
  EXPECT_EQ(OpenEditor<QLineEdit>(tree, "Template Name"), nullptr);
  EXPECT_EQ(OpenEditor<QComboBox>(tree, "Template Name"), nullptr);
  CloseEditor(tree);

  // The colour offers the standard colours and "Other...".
  auto* colors = OpenEditor<QComboBox>(tree, "Color");
  ASSERT_NE(colors, nullptr);
  EXPECT_EQ(colors->itemText(colors->count() - 1), "Other...");
  CloseEditor(tree);
  EXPECT_EQ(shown.color->GetValue(), "0, 255, 0");
  shown.color->SetValue("255, 0, 0");
  EXPECT_EQ(shown.color->GetColor(), 0x0000FFu);
}

TEST(CMFCPropertyGridCtrl, AlphabeticalOrderHidesTheGroups) {
  CTemplateLikeGrid shown;
  QTreeWidget* tree = shown.grid.GetTree();
  ASSERT_EQ(tree->topLevelItemCount(), 2);
  shown.grid.SetAlphabeticMode(TRUE);
  ASSERT_EQ(tree->topLevelItemCount(), 5);
  QStringList names;
  for (int i = 0; i < tree->topLevelItemCount(); ++i) names << tree->topLevelItem(i)->text(0);
  EXPECT_EQ(names, (QStringList{"Color", "Matching window size", "Raster Level", "Reconstruction Step",
                                "Template Name"}));
  shown.grid.SetAlphabeticMode(FALSE);
  EXPECT_EQ(tree->topLevelItemCount(), 2);

  shown.grid.ExpandAll(FALSE);
  EXPECT_FALSE(tree->topLevelItem(0)->isExpanded());
  shown.grid.ExpandAll(TRUE);
  EXPECT_TRUE(tree->topLevelItem(1)->isExpanded());

  shown.level->Show(FALSE);
  EXPECT_TRUE(RowNamed(tree, "Raster Level")->isHidden());
  if (const char* folder = std::getenv("QUIVANE_SCREENSHOT_DIR")) {
    shown.level->Show(TRUE);
    shown.grid.show();
    shown.grid.SetCurSel(shown.step);
    QTest::qWait(50);
    shown.grid.grab().save(QString("%1/property-grid.png").arg(folder));
  }
}

// The name column fits the longest name, within half and three quarters of the grid; every name
// shows whole in its tool tip.
TEST(CMFCPropertyGridCtrl, TheNameColumnFitsTheNames) {
  CTemplateLikeGrid sample;
  QTreeWidget* tree = sample.grid.GetTree();
  sample.grid.show();
  QApplication::processEvents();
  const int fitted = tree->columnWidth(0);
  EXPECT_GE(fitted, tree->fontMetrics().horizontalAdvance("Matching window size"));
  EXPECT_LE(fitted, tree->viewport()->width() * 3 / 4);

  auto* matching = sample.grid.GetProperty(1);
  matching->AddSubItem(new CMFCPropertyGridProperty(
      "Minimum number of correlated points kept around a pixel before it is trusted", "9"));
  QApplication::processEvents();
  EXPECT_GE(tree->columnWidth(0), tree->viewport()->width() / 2);  // as wide as the values let it be
  EXPECT_LE(tree->columnWidth(0), tree->viewport()->width() * 3 / 4);
  QTreeWidgetItem* row =
      RowNamed(tree, "Minimum number of correlated points kept around a pixel before it is trusted");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->toolTip(0), row->text(0));
}

// Names too long for their column are shortened in the middle, so that names that begin alike
// still read apart.
TEST(CMFCPropertyGridCtrl, NamesThatBeginAlikeReadApartWhenShortened) {
  CMFCPropertyGridCtrl grid;
  grid.resize(300, 200);
  auto* matching = new CMFCPropertyGridProperty("Matching");
  matching->AddSubItem(new CMFCPropertyGridProperty("Clean outliers minimum allowed point count", "-2"));
  matching->AddSubItem(new CMFCPropertyGridProperty("Clean outliers minimum allowed area", "0"));
  grid.AddProperty(matching);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QTreeWidget* tree = grid.GetTree();
  // The texts as the view shortens them to the room of the name column (its indentation taken).
  const int room = tree->columnWidth(0) - 2 * tree->indentation();
  const auto shown = [&](const char* name) {
    return tree->fontMetrics().elidedText(name, tree->textElideMode(), room);
  };
  const QString count = shown("Clean outliers minimum allowed point count");
  const QString area = shown("Clean outliers minimum allowed area");
  ASSERT_NE(area, "Clean outliers minimum allowed area");  // shortened
  EXPECT_NE(count, area);
  EXPECT_TRUE(count.endsWith("count")) << count.toStdString();
  EXPECT_TRUE(area.endsWith("area")) << area.toStdString();
}

// Beside long names, in a pane as narrow as the properties pane, a colour's text may be cut: it
// keeps its first components ("255, 255, 255" cut in the middle read as a range, "25...55"), and
// its swatch is framed, so that white shows on the grid's light ground.
TEST(CMFCPropertyGridCtrl, AColourCutBesideLongNamesStillReads) {
  CMFCPropertyGridCtrl grid;
  grid.resize(310, 300);
  auto* general = new CMFCPropertyGridProperty("General");
  general->AddSubItem(new CMFCPropertyGridColorProperty("Color", 0xFFFFFF));
  auto* matching = new CMFCPropertyGridProperty("Matching");
  matching->AddSubItem(new CMFCPropertyGridProperty("Clean outliers minimum allowed point count", "-2"));
  matching->AddSubItem(new CMFCPropertyGridProperty("Clean outliers minimum allowed area", "0"));
  grid.AddProperty(general);
  grid.AddProperty(matching);
  grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
  QTreeWidget* tree = grid.GetTree();
  QTreeWidgetItem* color = RowNamed(tree, "Color");
  ASSERT_NE(color, nullptr);

  struct CShownDelegate : CPropertyGridDelegate {
    using CPropertyGridDelegate::CPropertyGridDelegate;
    using CPropertyGridDelegate::initStyleOption;
  } delegate(&grid, nullptr);
  const QModelIndex value = tree->model()->index(0, 1, tree->model()->index(0, 0));
  ASSERT_EQ(value.data().toString(), "255, 255, 255");
  QStyleOptionViewItem option;
  option.textElideMode = tree->textElideMode();
  delegate.initStyleOption(&option, value);
  EXPECT_EQ(option.textElideMode, Qt::ElideRight);

  const QImage swatch = color->icon(1).pixmap(14, 14).toImage();
  ASSERT_FALSE(swatch.isNull());
  EXPECT_EQ(swatch.pixelColor(7, 7), QColor(Qt::white));
  EXPECT_LT(swatch.pixelColor(0, 0).lightness(), 160);  // the frame
}
