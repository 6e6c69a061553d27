/*
 * Exercises the tree and list controls without showing them, reading back the order of items,
 * their data, check marks and selection after each kind of insertion and deletion.
 */
#include <gtest/gtest.h>

#include "platform/mfc-ui/CListCtrl.h"
#include "platform/mfc-ui/CTreeCtrl.h"

TEST(CTreeCtrl, ItemsWithDataChecksAndOrder) {
  CTreeCtrl tree;
  tree.ModifyStyle(0, TVS_CHECKBOXES);
  std::vector<CString> checked;
  tree.m_onCheckChanged = [&](HTREEITEM item) { checked.push_back(tree.GetItemText(item)); };
  HTREEITEM areas = tree.InsertItem("Areas", 1, 2);
  HTREEITEM second = tree.InsertItem("002", 3, 3, areas);
  // Inserted after 002 but placed before it; with 001b put behind 001, the siblings read 001,
  // 001b, 002.
  HTREEITEM first = tree.InsertItem("001", 3, 3, areas, TVI_FIRST);
  HTREEITEM between = tree.InsertItem("001b", 3, 3, areas, first);
  tree.SetItemData(second, 42);
  EXPECT_EQ(tree.GetChildItem(areas), first);
  EXPECT_EQ(tree.GetNextSiblingItem(first), between);
  EXPECT_EQ(tree.GetNextSiblingItem(between), second);
  EXPECT_EQ(tree.GetNextSiblingItem(second), nullptr);
  EXPECT_EQ(tree.GetParentItem(second), areas);
  EXPECT_EQ(tree.GetItemData(second), 42u);
  EXPECT_EQ(tree.GetCount(), 4u);
  EXPECT_TRUE(tree.ItemHasChildren(areas));

  EXPECT_TRUE(tree.SetCheck(first));  // set by the program: no notification
  EXPECT_TRUE(tree.GetCheck(first));
  // Goes to the Qt item directly, past SetCheck, so the change is reported. That leaves 002 as the
  // only entry, although 001 is checked too.
  second->setCheckState(0, Qt::Checked);  // as a click does
  EXPECT_EQ(checked, std::vector<CString>{"002"});

  tree.SelectItem(between);
  EXPECT_EQ(tree.GetSelectedItem(), between);
  tree.DeleteItem(between);
  EXPECT_EQ(tree.GetNextSiblingItem(first), second);
}

TEST(CListCtrl, ColumnsRowsChecksAndSelection) {
  CListCtrl list;
  list.SetExtendedStyle(LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  EXPECT_EQ(list.InsertColumn(0, "Image"), 0);
  EXPECT_EQ(list.InsertColumn(1, "Pairs", LVCFMT_RIGHT, 60), 1);
  EXPECT_EQ(list.InsertItem(0, "IMG_0002"), 0);
  // Inserting at 0 again pushes IMG_0002 down to row 1.
  EXPECT_EQ(list.InsertItem(0, "IMG_0001"), 0);
  // An index beyond the end appends: with two rows present, 9 becomes 2.
  EXPECT_EQ(list.InsertItem(9, "IMG_0003"), 2);
  EXPECT_TRUE(list.SetItemText(1, 1, "4"));
  EXPECT_FALSE(list.SetItemText(1, 2, "no such column"));
  EXPECT_EQ(list.GetItemText(1, 0), "IMG_0002");
  EXPECT_EQ(list.GetItemText(1, 1), "4");
  list.SetCheck(2);
  EXPECT_TRUE(list.GetCheck(2));
  EXPECT_FALSE(list.GetCheck(0));
  list.SetItemSelected(0);
  list.SetItemSelected(2);
  // The search begins after the given row, so -1 includes row 0, and -1 as a result means no
  // further match.
  EXPECT_EQ(list.GetNextItem(-1, LVNI_SELECTED), 0);
  EXPECT_EQ(list.GetNextItem(0, LVNI_SELECTED), 2);
  EXPECT_EQ(list.GetNextItem(2, LVNI_SELECTED), -1);
  EXPECT_EQ(list.GetSelectedCount(), 2u);
  EXPECT_TRUE(list.DeleteItem(1));
  EXPECT_EQ(list.GetItemCount(), 2);
}
