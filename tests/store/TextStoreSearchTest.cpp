// The Latin-1 comparison, the sort index with its samples, and the searches of the text store.
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/ScriptedMachine.h"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Builds a store from single lines through Add, so line i of the list is line i of the store and
// an empty string becomes an empty line.
std::unique_ptr<THdStrings> StoreWith(const Lines& lines) {
  auto store = std::make_unique<THdStrings>();
  for (const std::string& line : lines) store->Add(line);
  return store;
}

std::vector<std::int32_t> SortedLines(const THdStrings& store) {
  std::vector<std::int32_t> order;
  for (const recSortIdx& r : store.aSortIndex) order.push_back(r.LineIndex);
  return order;
}

// The case of each character in the first text decides how its partner is folded, so swapping the
// arguments can change more than the sign. "B" against "_" compares 0x42 with 0x5F and gives -1;
// "_" against "B" takes the B as b, 0x62, and gives -1 again. Such a comparison is no valid
// ordering for std::sort.
TEST(CompareLatin1, FoldsTheSecondTextIntoTheCaseOfTheFirst) {
  struct Case {
    std::string a, b;
    std::uint8_t options;
    int result;
  };
  const Case cases[] = {
      {"abc", "ABC", 0, 0},
      {"abc", "ABC", 0x20, 1},
      {"ABC", "abc", 0x20, -1},
      {"abc", "ABC", 0x1F, 0},  // only 0x20 compares exact bytes
      {"ab", "abc", 0, -1},
      {"abc", "ab", 0, 1},
      {"", "", 0, 0},
      {"", "x", 0, -1},
      {"x", "", 0, 1},
      {"\xC9", "\xE9", 0, 0},
      {"\xE9", "\xC9", 0, 0},
      {"\xDD", "\xFD", 0, 0},
      {"\xD7", "\xF7", 0, -1},  // no case pair
      {"\xF7", "\xD7", 0, 1},
      {"\x7B", "\x5B", 0, 1},  // only letters fold
      {"\x5B", "\x7B", 0, -1},
      {"B", "_", 0, -1},  // no strict order: both directions give -1
      {"_", "B", 0, -1},
      {"\xDE", "\xFE", 0, -1},  // 0xDE is a lowercase letter here and folds nothing
      {"apple", "Banana", 0, -1},
      {"Zebra", "apple", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.a) + " against " + testing::PrintToString(c.b));
    EXPECT_EQ(CompareLatin1(c.a, c.b, c.options), c.result);
  }
}

// Lines are placed one at a time. For "b", "", "A", "a", "c" the equal lines A and a keep their
// text order, 2 before 3, whereas an empty line always goes to the front, ahead of earlier empty
// ones.
TEST(BuildSortIndex, PlacesEmptyLinesFirstAndEqualLinesInTextOrder) {
  struct Case {
    Lines lines;
    std::vector<std::int32_t> order;
  };
  const Case cases[] = {
      {{"b", "", "A", "a", "c"}, {1, 2, 3, 0, 4}},
      {{"", "x", "y"}, {0, 1, 2}},
      {{"x", "", "y", ""}, {3, 1, 0, 2}},  // the most recent empty line first
      {{"b", "a", "B"}, {1, 0, 2}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.lines));
    auto store = StoreWith(c.lines);
    store->BuildSortIndexAll();
    EXPECT_EQ(SortedLines(*store), c.order);
    ASSERT_TRUE(store->oSamples);
    // The first line is always sampled, so any text this short has one sample, and an empty text
    // has none.
    EXPECT_EQ(store->oSamples->Count(), c.lines.empty() ? 0 : 1);
  }
}

TEST(BuildSortIndex, RecordsWhereEachLineWasPlacedAndWhichWasSampled) {
  auto store = StoreWith({"b", "", "A", "a", "c"});
  // The text and the range passed here have no effect: all five lines are indexed.
  store->BuildSortIndex("ignored", 3, 4);
  const std::vector<recSortIdx>& index = store->aSortIndex;
  ASSERT_EQ(index.size(), 5u);
  // Placed in turn: b at 0, "" at 0, A at 1, a at 2, c at 4; b moved up by later insertions.
  const std::int32_t insertPos[] = {0, 1, 2, 0, 4};  // in the final order: lines 1, 2, 3, 0, 4
  for (std::size_t i = 0; i < index.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(index[i].InsertPos, insertPos[i]);
    EXPECT_EQ(index[i].SampleIndex, index[i].LineIndex == 0 ? 0 : -1);
  }
  ASSERT_EQ(store->oSamples->Count(), 1);
  EXPECT_EQ(store->oSamples->Get(0), "b");
  // A sample carries its line number as the object beside its text.
  EXPECT_EQ(TStrings::ObjectToInt(store->oSamples->GetObject(0)), 0);
}

TEST(BuildSortIndex, SamplesEveryFiftiethLineInTextOrderAndStartsAfreshEachTime) {
  Lines lines;
  for (int i = 0; i < 120; ++i) lines.push_back(std::string(1, static_cast<char>('z' - i % 26)) + std::to_string(i));
  auto store = StoreWith(lines);
  // The second round would find six samples and 240 entries if the build added to the earlier
  // result.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    store->BuildSortIndexAll();
    ASSERT_EQ(store->oSamples->Count(), 3);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(store->oSamples->Get(s), lines[s * 50]);
      EXPECT_EQ(TStrings::ObjectToInt(store->oSamples->GetObject(s)), s * 50);
    }
    int sampled = 0;
    for (std::size_t i = 0; i < store->aSortIndex.size(); ++i) {
      const recSortIdx& r = store->aSortIndex[i];
      if (r.SampleIndex < 0) continue;
      ++sampled;
      EXPECT_EQ(r.LineIndex, r.SampleIndex * 50);
    }
    EXPECT_EQ(sampled, 3);
    for (std::size_t i = 1; i < store->aSortIndex.size(); ++i)
      EXPECT_LE(CompareLatin1(lines[store->aSortIndex[i - 1].LineIndex], lines[store->aSortIndex[i].LineIndex], 0), 0);
  }
  auto empty = StoreWith({});
  empty->BuildSortIndexAll();
  // A stale entry is planted so that clearing shows even for an empty text, where the build itself
  // places nothing.
  empty->aSortIndex.push_back({});
  empty->BuildSortIndexAll();
  EXPECT_TRUE(empty->aSortIndex.empty());
  EXPECT_EQ(empty->oSamples->Count(), 0);
}

// ---- searches -----------------------------------------------------------------------------------

const Lines kLines = {"alpha", "Beta", "gamma", "beta", "caf\xE9", ""};

TEST(IndexOfRange, FindsTheFirstEqualLineInItsRange) {
  struct Case {
    std::string s;
    std::int32_t from, to;
    std::vector<int> options;  // SetOption kinds set to true
    int result;
  };
  const Case cases[] = {
      {"beta", -1, -1, {}, 3},
      {"beta", -1, -1, {10}, 1},
      {"beta", 2, -1, {10}, 3},
      {"BETA", 0, 2, {}, -1},
      {"gamma", 3, 1, {}, -1},  // from after to: only line 3 is compared
      {"beta", 3, 1, {}, 3},
      {"alpha", 0, 0, {}, 0},
      {"alpha", 1, 0x7FFFFFFF, {}, -1},  // a range to the largest index ends at the last line
      {"cafe", -1, -1, {11}, 4},
      {"CAFE", -1, -1, {10, 11}, 4},
      {"", -1, -1, {}, -1},
      {"-", 6, 9, {12}, -1},  // past the last line nothing matches, not even an empty fold
      {"-", 0, -1, {12}, 5},
      {"beta", 10, -1, {}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.s << " from " << c.from << " to " << c.to);
    // Options stay set in a store, so each case needs a new one.
    auto store = StoreWith(kLines);
    for (const int option : c.options) store->SetOption(option, true);
    EXPECT_EQ(store->IndexOfRange(c.s, c.from, c.to), c.result);
  }
}

TEST(FindValue, SearchesForwardOrBackwardThroughTheGivenRange) {
  struct Case {
    Variant value;
    std::uint32_t flags;
    std::int32_t start, end;
    int result;
  };
  const Variant wideCafe = Variant::OfType(varOleStr, 0, 0, "CAF\xC9");
  const Case cases[] = {
      {Variant("beta"), 0, 0, 5, 3},
      {Variant("beta"), NORM_IGNORECASE, 0, 5, 1},
      {Variant("beta"), NORM_IGNORECASE, 2, 5, 3},
      {Variant("beta"), NORM_IGNORECASE, 5, 0, 3},  // backward from 5
      {Variant("beta"), NORM_IGNORECASE, 2, 0, 1},
      {Variant("gamma"), 0, 2, 2, 2},              // end not above start: backward, down to end
      {Variant("beta"), NORM_IGNORECASE, 2, 2, -1},
      {Variant("alpha"), 0, 3, 1, -1},             // backward stops at end
      {Variant("alpha"), 0, -5, -1, -1},           // backward from below line 0
      {Variant("beta"), 0, -7, 0x7FFFFFFF, 3},     // forward from 0 to the last line
      {Variant("alpha"), 0, 0x7FFFFFFF, 0, 0},     // backward from the last line
      {wideCafe, NORM_IGNORECASE, 0, 9, 4},
      {Variant::OfType(varStrArg, 0, 0, "caf\xE9"), 0, 0, 9, 4},
      {wideCafe, 0, 0, 9, -1},
      {Variant(std::int32_t{3}), 0, 0, 9, -1},
      {Variant(""), 0, 0, 9, -1},
      {Variant(), 0, 0, 9, -1},
  };
  // Case handling comes with each call's flags and not from the store's options, so one store
  // serves all cases.
  auto store = StoreWith(kLines);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(testing::Message() << "case " << i);
    EXPECT_EQ(store->FindValue(c.value, c.flags, c.start, c.end), c.result);
  }
}

TEST(SearchRange, RefusesANullTextOrNoCharacters) {
  auto store = StoreWith(kLines);
  EXPECT_EQ(store->SearchRange(nullptr, 4, false, 0, 0, 9), -1);
  EXPECT_EQ(store->SearchRange("beta", 0, false, 0, 0, 9), -1);
  EXPECT_EQ(store->SearchRange("beta", 4, false, 0, 0, 9), 3);
  const std::u16string wide = u"Beta";
  // Four UTF-16 characters take 8 bytes. A length counted in bytes would search for "Be" here and
  // find no line.
  EXPECT_EQ(store->SearchRange(wide.data(), 4, true, 0, 0, 9), 1);
  EXPECT_EQ(store->SearchRange(wide.data(), 2, true, 0, 0, 9), -1) << "the length counts characters";
}

}  // namespace
