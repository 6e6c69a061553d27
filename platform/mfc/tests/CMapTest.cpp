#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/mfc/CMap.h"
#include "platform/mfc/CString.h"

namespace {

using StringMap = CMap<CString, LPCTSTR, int, int>;

template <class Map, class Key>
std::vector<Key> KeysInOrder(const Map& map) {
  std::vector<Key> keys;
  POSITION position = map.GetStartPosition();
  while (position) {
    Key key;
    int value = 0;
    map.GetNextAssoc(position, key, value);
    keys.push_back(key);
  }
  return keys;
}

std::vector<std::string> StringKeys(const StringMap& map) {
  std::vector<std::string> keys;
  for (const CString& key : KeysInOrder<StringMap, CString>(map)) keys.push_back(key.ToStdString());
  return keys;
}

// Hashes worked out by hand (h = h * 33 + signed byte):
//   "a" 97 -> bucket 12, "b" 98 -> 13, "q" 113 -> 11, "r" 114 -> 12, "ab" 3299 -> 1,
//   "\xc3\xa9" (UTF-8 e-acute): (-61) * 33 + (-87) = -2100 = 4294965196 -> 9 (8 if the bytes
//   were taken as unsigned), with 17 buckets.
TEST(CMap, StringKeysIterateInMfcBucketOrder) {
  StringMap map;
  int n = 0;
  for (const char* key : {"a", "b", "q", "r", "ab", "\xc3\xa9"}) map[key] = n++;
  EXPECT_EQ(map.GetHashTableSize(), 17u);
  const std::vector<std::string> expected = {"ab", "\xc3\xa9", "q", "r", "a", "b"};
  EXPECT_EQ(StringKeys(map), expected);  // "r" before "a": the newer key heads the chain
}

// Area names as the application makes them: "001" 53905 -> 15 (mod 7: 5), "002" 53906 -> 16 (6),
// "003" 53907 -> 0 (0), "010" 53937 -> 13 (2), "Holes" 89496379 -> 15 (0).
TEST(CMap, AreaNamesWithDefaultAndChosenTableSizes) {
  StringMap map;
  for (const char* key : {"001", "002", "003", "010", "Holes"}) map.SetAt(key, 1);
  EXPECT_EQ(StringKeys(map), (std::vector<std::string>{"003", "010", "Holes", "001", "002"}));

  // Removing and adding again moves the key to the head of its chain.
  EXPECT_TRUE(map.RemoveKey("001"));
  EXPECT_FALSE(map.RemoveKey("001"));
  map["001"] = 2;
  EXPECT_EQ(StringKeys(map), (std::vector<std::string>{"003", "010", "001", "Holes", "002"}));

  StringMap seven;
  seven.InitHashTable(7);
  for (const char* key : {"001", "002", "003", "010", "Holes"}) seven.SetAt(key, 1);
  EXPECT_EQ(StringKeys(seven), (std::vector<std::string>{"Holes", "003", "010", "001", "002"}));
}

// Integers: 0 -> 0, 1 -> 16807 -> 11, 2 -> 33614 -> 5, -1 -> 2147466840 -> 14,
// 127773 -> (0 - 2836) + 2147483647 = 2147480811 -> 11.
TEST(CMap, IntegerKeysIterateInMfcBucketOrder) {
  CMap<int, int, int, int> map;
  for (int key : {0, 1, 2, -1, 127773}) map[key] = key;
  EXPECT_EQ((KeysInOrder<CMap<int, int, int, int>, int>(map)), (std::vector<int>{0, 2, 127773, 1, -1}));
  EXPECT_EQ(HashKey(static_cast<std::int64_t>(0x100000001LL)), 0u);  // equal halves cancel
  EXPECT_EQ(HashKey(-2147483647 - 1), 2147466840u);
}

TEST(CMap, LookupReplaceAndPairs) {
  CMap<CString, const CString&, double, double> map;
  EXPECT_EQ(map.GetStartPosition(), nullptr);
  map.SetAt("x", 1.5);
  map.SetAt("x", 2.5);       // same key: replaced
  map[CString("y")] += 1.0;  // a missing key starts at zero
  EXPECT_EQ(map.GetCount(), 2);
  double value = 0.0;
  EXPECT_TRUE(map.Lookup("x", value));
  EXPECT_EQ(value, 2.5);
  EXPECT_FALSE(map.Lookup("z", value));
  ASSERT_NE(map.PLookup("y"), nullptr);
  EXPECT_EQ(map.PLookup("y")->value, 1.0);

  int visited = 0;
  for (auto* pair = map.PGetFirstAssoc(); pair; pair = map.PGetNextAssoc(pair)) {
    pair->value *= 2.0;
    ++visited;
  }
  EXPECT_EQ(visited, 2);
  EXPECT_EQ(map.PLookup("x")->value, 5.0);

  CMap<CString, const CString&, double, double> moved(std::move(map));
  EXPECT_EQ(moved.GetCount(), 2);
  moved.RemoveAll();
  EXPECT_TRUE(moved.IsEmpty());
  EXPECT_EQ(moved.GetStartPosition(), nullptr);
}

}  // namespace
