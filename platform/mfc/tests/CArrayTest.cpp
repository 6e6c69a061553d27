/*
 * Checks that CArray and CStringArray keep order, size and contents through growing, inserting,
 * removing and copying. Each test works on one small array step by step, so an expected value
 * depends on all the calls before it.
 */
#include <gtest/gtest.h>

#include "platform/mfc/CArray.h"
#include "platform/mfc/CStringArray.h"

namespace {

TEST(CArray, GrowsInsertsAndRemovesLikeMfc) {
  CArray<int> values;
  EXPECT_TRUE(values.IsEmpty());
  EXPECT_EQ(values.GetUpperBound(), -1);
  EXPECT_EQ(values.Add(10), 0);
  EXPECT_EQ(values.Add(30), 1);
  values.InsertAt(1, 20);
  // Inserts two copies of 5, giving 5, 5, 10, 20, 30.
  values.InsertAt(0, 5, 2);
  ASSERT_EQ(values.GetSize(), 5);
  EXPECT_EQ(values[0] + values[1], 10);
  EXPECT_EQ(values.GetAt(2), 10);
  EXPECT_EQ(values[4], 30);

  values.RemoveAt(0, 2);
  EXPECT_EQ(values.GetSize(), 3);
  EXPECT_EQ(values[0], 10);

  // Size 3 grows to 6: indexes 3 and 4 become 0 and index 5 gets 60.
  values.SetAtGrow(5, 60);  // the gap is value-initialised
  ASSERT_EQ(values.GetSize(), 6);
  EXPECT_EQ(values[3], 0);
  EXPECT_EQ(values[5], 60);

  values.SetAtGrow(7, values[5]);  // an element of the array itself, across a reallocation
  EXPECT_EQ(values[7], 60);

  // Cuts the array to 10 and 20, hence the sum of 30.
  values.SetSize(2);
  EXPECT_EQ(values.GetSize(), 2);
  int sum = 0;
  for (int v : values) sum += v;
  EXPECT_EQ(sum, 30);
}

TEST(CArray, AppendCopyAndInsertArray) {
  CArray<double> a;
  a.Add(1.0);
  a.Add(2.0);
  // Returns the old size, which is the index of the first appended element; the array is now 1, 2,
  // 1, 2.
  EXPECT_EQ(a.Append(a), 2);  // appending itself doubles it
  ASSERT_EQ(a.GetSize(), 4);
  EXPECT_EQ(a[3], 2.0);

  CArray<double> b;
  b.Add(9.0);
  b.InsertAt(1, &a);
  ASSERT_EQ(b.GetSize(), 5);
  EXPECT_EQ(b[1], 1.0);

  CArray<double> c;
  c.Copy(b);
  EXPECT_EQ(c.GetSize(), 5);
  // Emptying the copy must leave b with its five elements.
  c.RemoveAll();
  EXPECT_TRUE(c.IsEmpty());
  EXPECT_EQ(b.GetSize(), 5);
}

TEST(CStringArray, HoldsStrings) {
  CStringArray names;
  names.Add("b.r5");
  names.Add(CString("a.r5"));
  names.InsertAt(0, "first");
  ASSERT_EQ(names.GetCount(), 3);
  EXPECT_EQ(names[0], "first");
  EXPECT_EQ(names.GetAt(2), "a.r5");
  names.RemoveAt(1);
  EXPECT_EQ(names[1], "a.r5");
}

}  // namespace
