/*
 * Runs the editing calls of a THdStrings store and checks each outcome through the lines read
 * back, the raw stored bytes and the end offsets in aLines. The EditTest cases repeat for every
 * kind in kKinds, while the last test carries one store from kind to kind. The scripted machine
 * sets the free memory, which limits how far and in what blocks a shift may move text, and it
 * collects message boxes, so lowering availablePhysicalMemory forces block-wise moves or refusals.
 * Where edits are random or numerous, a TStringList receives the same ones and supplies the
 * expected lines.
 */
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>

namespace {

// Compared in full with the text of a box, so the CR LF breaks and the lack of one at the end
// count too.
const std::string kBufferMessage =
    "Auch. Your request is too big for internal buffers. You can\r\n"
    "- change / add / delete data in smaller pieces.\r\n"
    "- quit other programs for releasing more memory for buffers.\r\n"
    "- increase maximum buffer size ( if the setting has been made available for you )";

// ASSERT_GE returns from Fill only: after a refused Add the remaining lines are skipped, but the
// calling test goes on.
void Fill(THdStrings& store, const Lines& lines) {
  for (const std::string& line : lines) ASSERT_GE(store.Add(line), 0);
}

// Member order matters: store is declared last, so it is destroyed first, while its directory and
// the scripted machine still exist.
class EditTest : public testing::TestWithParam<int> {
protected:
  ScriptedMachine machine;
  TempDir dir;
  std::unique_ptr<THdStrings> store = StoreOfKind(GetParam(), dir);
};

INSTANTIATE_TEST_SUITE_P(Kinds, EditTest, testing::ValuesIn(kKinds),
                         [](const testing::TestParamInfo<int>& info) { return "Kind" + std::to_string(info.param); });

}  // namespace

TEST_P(EditTest, AddOnAnEmptyStoreEndsTheLineWithCrLf) {
  ASSERT_NE(store->oStore, nullptr);
  EXPECT_EQ(store->nStorage, GetParam());
  EXPECT_EQ(store->Add("hello"), 0);
  // EndPos is the offset just past the terminator: 5 bytes of text plus CR LF give 7, which is
  // also nUsed for a single line.
  EXPECT_EQ(store->aLines[0].EndPos, 7);
  EXPECT_EQ(store->nUsed, 7);
  EXPECT_EQ(StoredText(*store), "hello\r\n");
  EXPECT_FALSE(store->bError);
}

TEST_P(EditTest, AddAfterALastLineWithoutTerminatorGivesItOne) {
  store->SetTextBuffer("x\r\ny");
  ASSERT_EQ(store->aLines[1].Flags, lfNoTerminator);
  EXPECT_EQ(store->AddObject("z", TStrings::IntToObject(9)), 2);
  EXPECT_EQ(StoredText(*store), "x\r\ny\r\nz\r\n");
  EXPECT_EQ(store->aLines[1].Flags, 0);
  // The old last line starts at 3, has one byte and now owns a CR LF, so it ends at 6 instead of
  // 4.
  EXPECT_EQ(store->aLines[1].EndPos, 6);
  EXPECT_EQ(store->GetObject(2), TStrings::IntToObject(9));
  EXPECT_EQ(LinesOf(*store), (Lines{"x", "y", "z"}));
}

TEST_P(EditTest, InsertPlacesLinesAnywhereAndAppendsOutOfRange) {
  Fill(*store, {"b", "d"});
  struct Case {
    int index;
    const char* text;
    Lines after;
  };
  // The rows build on each other, each starting from the list the previous one left. Index 4
  // equals the count at that point and so appends, as do -1 and 99.
  const Case cases[] = {
      {0, "a", {"a", "b", "d"}},
      {2, "c", {"a", "b", "c", "d"}},
      {4, "e", {"a", "b", "c", "d", "e"}},
      {-1, "f", {"a", "b", "c", "d", "e", "f"}},
      {99, "g", {"a", "b", "c", "d", "e", "f", "g"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "insert at " << c.index);
    store->Insert(c.index, c.text);
    EXPECT_EQ(LinesOf(*store), c.after);
    EXPECT_EQ(StoredText(*store), Joined(c.after));
  }
}

TEST_P(EditTest, PutGrowsAndShrinksLinesAndTerminatesTheLastOne) {
  store->SetTextBuffer("one\r\ntwo\r\nthree");
  // Rewriting the last line also gives it the CR LF it lacked, which clears its flag.
  store->Put(2, "3");
  EXPECT_EQ(StoredText(*store), "one\r\ntwo\r\n3\r\n");
  EXPECT_EQ(store->aLines[2].Flags, 0);
  store->Put(0, "the first line, longer now");
  store->Put(1, "");
  EXPECT_EQ(LinesOf(*store), (Lines{"the first line, longer now", "", "3"}));
  EXPECT_EQ(StoredText(*store), "the first line, longer now\r\n\r\n3\r\n");
  // Unlike Insert, Put does not append for an index out of range: it does nothing and leaves
  // bError unset.
  store->Put(3, "out of range");
  store->Put(-1, "out of range");
  EXPECT_EQ(store->Count(), 3);
  EXPECT_FALSE(store->bError);
}

TEST_P(EditTest, PutOfTheSameLengthMovesNothing) {
  Fill(*store, {"abc", "def", "ghi"});
  machine.availablePhysicalMemory = 0;  // any move would be refused
  // Old and new text are both 3 bytes, so the bytes are overwritten in place. A box here would
  // mean that Put asked for a shift.
  store->Put(1, "XYZ");
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_EQ(StoredText(*store), "abc\r\nXYZ\r\nghi\r\n");
}

TEST_P(EditTest, DeleteAtTheStartInTheMiddleAndAtTheEnd) {
  Fill(*store, {"a", "bb", "ccc", "dddd"});
  store->Delete(1);
  EXPECT_EQ(StoredText(*store), "a\r\nccc\r\ndddd\r\n");
  // Removing the last line moves no tail; nUsed just drops back to the end of "ccc", 3 + 5 = 8.
  store->Delete(2);
  EXPECT_EQ(store->nUsed, store->aLines[1].EndPos);
  EXPECT_EQ(store->aLines[1].Flags, 0);
  store->Delete(0);
  EXPECT_EQ(LinesOf(*store), (Lines{"ccc"}));
  // One line is left, so index 5 is out of range and must be ignored without an error.
  store->Delete(5);
  store->Delete(0);
  EXPECT_EQ(store->Count(), 0);
  EXPECT_EQ(store->nUsed, 0);
  EXPECT_FALSE(store->bError);
}

TEST_P(EditTest, ATextLongerThanTheShiftBufferMovesBlockByBlockAndComesBackByteForByte) {
  machine.availablePhysicalMemory = 400;  // a shift buffer of 60 bytes
  const Lines lines = Numbered(40, 30);
  Fill(*store, lines);
  const std::string before = StoredText(*store);
  store->Insert(0, "a new first line");
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_EQ(StoredText(*store), "a new first line\r\n" + before);
  // The 1280 bytes of text move in blocks of at most 60 bytes; the buffer itself is one byte
  // larger than a block.
  EXPECT_LE(store->aShiftBuf.size(), 61u);
  for (int i = 1; i < store->Count(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i);
    EXPECT_EQ(store->aLines[i].EndPos, static_cast<std::int32_t>(18 + 32 * i));
  }
  store->Delete(0);
  EXPECT_EQ(StoredText(*store), before);
  EXPECT_EQ(LinesOf(*store), lines);
}

TEST_P(EditTest, AShiftBeyondTheShareOfFreeMemoryIsRefusedAndChangesNothing) {
  Fill(*store, {"head", "tail"});
  machine.availablePhysicalMemory = 100;  // 15 bytes may move at once
  const std::string before = StoredText(*store);
  const std::vector<recLine> records(store->aLines.begin(), store->aLines.end());
  // What is refused is the distance of the shift, not the size of the tail: this insert shifts by
  // 20 + 2 = 22 bytes and the Put below by 20 - 4 = 16, both above 15, though the tails are only
  // 12 and 6 bytes.
  EXPECT_EQ(store->InsertItem(0, std::string(20, 'x'), nullptr), -1);
  store->Put(0, std::string(20, 'y'));
  ASSERT_EQ(machine.boxes.size(), 2u);
  EXPECT_EQ(machine.boxes[0].text, kBufferMessage);
  EXPECT_EQ(machine.boxes[0].caption, "HdStrings - SetStorage");
  EXPECT_TRUE(store->bError);
  EXPECT_EQ(StoredText(*store), before);
  EXPECT_EQ(store->nLast, 1);
  for (int i = 0; i <= store->nLast; ++i) EXPECT_EQ(store->aLines[i].EndPos, records[i].EndPos);
}

TEST_P(EditTest, TheShiftBufferFollowsTheFreeMemoryAfterAShiftWithAnEmptyTail) {
  Fill(*store, {"first", "last"});
  machine.availablePhysicalMemory = 1000;
  store->Put(1, "the last line, longer");  // the first shift moves no tail
  store->Delete(1);
  store->Insert(0, "a line that moves the whole rest");
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_FALSE(store->bError);
  EXPECT_EQ(LinesOf(*store), (Lines{"a line that moves the whole rest", "first"}));
  machine.availablePhysicalMemory = 2000000;  // more memory: the buffer may grow to the tail
  Fill(*store, Numbered(2000, 40));
  store->Insert(0, "x");
  // The inserted "x" takes 3 bytes, so the tail is nUsed - 3. At about 84 KB it lies under the
  // 300000 bytes now allowed, so it moves as one block, with one extra byte in the buffer.
  EXPECT_EQ(store->aShiftBuf.size(), static_cast<std::size_t>(store->nUsed - 3 + 1));
}

TEST_P(EditTest, AppendBufferContinuesALastLineWithoutTerminator) {
  store->SetTextBuffer("first\r\nsecond\r\nthi");
  store->PutObject(2, TStrings::IntToObject(3));
  const std::string more = "rd\r\nfourth\r\nfif";
  // The -1 is no sign of failure, since the lines do arrive; bError is what tells success from
  // failure.
  EXPECT_EQ(store->AppendBuffer(more.data(), static_cast<std::int32_t>(more.size()), 0), -1);
  EXPECT_EQ(LinesOf(*store), (Lines{"first", "second", "third", "fourth", "fif"}));
  // The completed line keeps the object given to its first part.
  EXPECT_EQ(store->GetObject(2), TStrings::IntToObject(3));
  EXPECT_EQ(store->aLines[4].Flags, lfNoTerminator);
  const std::string rest = "th";
  store->AppendBuffer(rest.data(), 2, 0);
  EXPECT_EQ(LinesOf(*store), (Lines{"first", "second", "third", "fourth", "fifth"}));
  EXPECT_FALSE(store->bError);
}

TEST_P(EditTest, AppendBufferWithNothingChangesNothing) {
  Fill(*store, {"a"});
  // Either a null pointer or a size of zero is enough to make the call do nothing.
  EXPECT_EQ(store->AppendBuffer(nullptr, 5, 0), -1);
  EXPECT_EQ(store->AppendBuffer("x", 0, 0), -1);
  EXPECT_EQ(StoredText(*store), "a\r\n");
}

TEST_P(EditTest, SetTextBufferIndexesTheWholeTextAtOnce) {
  store->SetTextBuffer("x\r\ny");
  EXPECT_EQ(LinesOf(*store), (Lines{"x", "y"}));
  EXPECT_EQ(store->aLines[1].Flags, lfNoTerminator);
  EXPECT_EQ(store->nUsed, 4);
}

TEST_P(EditTest, TruncateStreamCutsTheSpareBytes) {
  const Lines lines = Numbered(10, 10);
  Fill(*store, lines);
  for (int i = 0; i < 5; ++i) store->Delete(0);
  // Delete lowers nUsed but leaves the stream at its old length. Without spare bytes the check
  // below would prove nothing.
  ASSERT_GT(store->oStore->Size(), store->nUsed);
  store->TruncateStream();
  EXPECT_EQ(store->oStore->Size(), store->nUsed);
  EXPECT_EQ(LinesOf(*store), Lines(lines.begin() + 5, lines.end()));
}

TEST_P(EditTest, InheritedListOperationsKeepLinesWithNulBytesWhole) {
  // The explicit length keeps the bytes after the NUL, which a plain C string would lose.
  const std::string withNul("a\0b", 3);
  Fill(*store, {withNul, "plain", "last"});
  store->Exchange(0, 2);
  EXPECT_EQ(LinesOf(*store), (Lines{"last", "plain", withNul}));
  store->Move(2, 0);
  EXPECT_EQ(LinesOf(*store), (Lines{withNul, "last", "plain"}));
  EXPECT_EQ(store->GetTextStr(), withNul + "\r\nlast\r\nplain\r\n");
  // The search ignores case.
  EXPECT_EQ(store->IndexOf("PLAIN"), 2);
}

TEST_P(EditTest, UpdateHooksRunWhenTheUpdateCountLeavesAndReachesZero) {
  // This store is built without the parameter, so the check is the same for each kind.
  struct Hooked : THdStrings {
    std::string calls;
    void DoBeginUpdate() override { calls += "B"; }
    void DoEndUpdate() override { calls += "E"; }
  } hooked;
  hooked.BeginUpdate();
  hooked.BeginUpdate();
  hooked.EndUpdate();
  EXPECT_EQ(hooked.calls, "B");
  hooked.EndUpdate();
  EXPECT_EQ(hooked.calls, "BE");
  Fill(hooked, {"a", "b"});
  hooked.Exchange(0, 1);
  // Exchange wraps its work in one update of its own, adding one "BE"; the two Adds before it add
  // none.
  EXPECT_EQ(hooked.calls, "BEBE");
}

TEST_P(EditTest, RandomEditsLeaveTheSameLinesAsAnInMemoryList) {
  machine.availablePhysicalMemory = 300;  // blocks of 45 bytes, chunks of 60
  // A fixed seed per kind makes a failing step repeatable while the kinds still see different
  // edits.
  std::mt19937 random(1234u + static_cast<unsigned>(GetParam()));
  TStringList reference;
  // Lines have 0 to 11 bytes, about a third of them NUL, but never CR or LF. The final BuildIndex
  // depends on that, as a break inside a line would split it.
  const auto randomLine = [&random] {
    std::string line(random() % 12, 'a');
    for (char& c : line) c = static_cast<char>(random() % 3 == 0 ? '\0' : 'a' + random() % 26);
    return line;
  };
  for (int step = 0; step < 600; ++step) {
    const int count = reference.Count();
    // An empty list must not reach the modulo; index 0 then serves Insert, and the cases that need
    // a line skip themselves.
    const int index = count ? static_cast<int>(random() % count) : 0;
    switch (random() % 6) {
      case 0: {
        const std::string line = randomLine();
        store->Add(line);
        reference.Add(line);
        break;
      }
      case 1: {
        const std::string line = randomLine();
        store->Insert(index, line);
        reference.Insert(index, line);
        break;
      }
      case 2:
        if (count) {
          const std::string line = randomLine();
          store->Put(index, line);
          reference.Put(index, line);
        }
        break;
      case 3:
        if (count) {
          store->Delete(index);
          reference.Delete(index);
        }
        break;
      case 4:
        if (count > 1) {
          const int other = static_cast<int>(random() % count);
          store->Move(index, other);
          reference.Move(index, other);
        }
        break;
      default:
        if (count > 1) {
          const int other = static_cast<int>(random() % count);
          store->Exchange(index, other);
          // Both texts are read before either is written, otherwise the second Put would copy the
          // first one's result.
          const std::string a = reference.Get(index), b = reference.Get(other);
          reference.Put(index, b);
          reference.Put(other, a);
        }
        break;
    }
    // Checked at each step, so the run stops at the first edit that goes wrong and names it.
    ASSERT_FALSE(store->bError) << "step " << step;
    ASSERT_TRUE(machine.boxes.empty()) << "step " << step;
  }
  Lines expected;
  for (int i = 0; i < reference.Count(); ++i) expected.push_back(reference.Get(i));
  EXPECT_EQ(LinesOf(*store), expected);
  EXPECT_EQ(StoredText(*store), Joined(expected));
  // The index made from the bytes agrees with the one the edits kept.
  const std::vector<recLine> kept(store->aLines.begin(), store->aLines.begin() + store->Count());
  ASSERT_TRUE(store->BuildIndex(-1));
  for (int i = 0; i < store->Count(); ++i) EXPECT_EQ(store->aLines[i].EndPos, kept[i].EndPos);
}

TEST(TextStoreKindSwitches, EditsGoOnAcrossEverySwitchWithoutLosingAByte) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 300;
  TempDir dir;
  auto store = StoreOfKind(skMemory, dir);
  TStringList reference;
  const auto edit = [&](int round) {
    for (int i = 0; i < 20; ++i) {
      const std::string line = "round " + std::to_string(round) + " line " + std::to_string(i);
      // Spreads the inserts over the list without randomness: in round 2 with i = 19 the list has
      // 57 lines, and 71 % 57 gives 14.
      const int at = reference.Count() ? (round * 7 + i * 3) % reference.Count() : 0;
      store->Insert(at, line);
      reference.Insert(at, line);
    }
    store->Delete(1);
    reference.Delete(1);
    store->Put(0, "first of round " + std::to_string(round));
    reference.Put(0, "first of round " + std::to_string(round));
  };
  // Starting from kind 0, this order passes through each of the six possible switches between two
  // different kinds exactly once.
  const int kinds[] = {1, 2, 0, 2, 1, 0};
  std::string textWhenFileLeft;
  for (int round = 0; round < 6; ++round) {
    SCOPED_TRACE(testing::Message() << "into kind " << kinds[round]);
    edit(round);
    ASSERT_TRUE(store->SetStorage(kinds[round]));
    EXPECT_EQ(store->nStorage, kinds[round]);
    Lines expected;
    for (int i = 0; i < reference.Count(); ++i) expected.push_back(reference.Get(i));
    EXPECT_EQ(LinesOf(*store), expected);
    EXPECT_FALSE(store->bError);
    // The temporary file may exist only while the store is of kind 1, so leaving that kind has to
    // remove it.
    EXPECT_EQ(std::filesystem::exists(dir.File("xoStr31.Txt")), kinds[round] == 1);
    // Kind 2 is left in rounds 2 and 4, after that round's edits, so the text of round 4 remains.
    // The edits of round 5 must not reach text.txt.
    if (round > 0 && kinds[round - 1] == 2) textWhenFileLeft = Joined(expected);
  }
  EXPECT_TRUE(machine.boxes.empty());
  // Releases the store before the file is read, while the directory still exists.
  store.reset();
  // The text file was cut to the text when kind 2 was left the last time, and closed.
  EXPECT_EQ(dir.Read("text.txt"), textWhenFileLeft);
}
