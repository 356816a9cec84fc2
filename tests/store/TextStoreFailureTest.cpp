// The store under failing files: every edit happens whole or not at all, and the text is never lost.
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

// A file store of kind 2 on dir/text.txt holding the lines.
std::unique_ptr<THdStrings> FileStoreWith(const TempDir& dir, const Lines& lines) {
  auto store = StoreOfKind(skTextFile, dir);
  for (const std::string& line : lines) store->Add(line);
  return store;
}

}  // namespace

TEST(TextStoreFailure, AMoveThatFailsHalfWayIsUndoneByteForByte) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 400;  // blocks of 60 bytes
  const Lines lines = Numbered(40, 26);
  const std::string text = Joined(lines);
  struct Case {
    const char* what;
    std::int64_t faultFrom, faultTo;
    std::function<void(THdStrings&)> edit;
  };
  const Case cases[] = {
      {"delete of the first line, front first", 700, 760, [](THdStrings& s) { s.Delete(0); }},
      {"shorter first line", 900, 960, [](THdStrings& s) { s.Put(0, "short"); }},
      {"insert before the first line, back first", 400, 460, [](THdStrings& s) { s.Insert(0, "new"); }},
      {"longer third line", 300, 330, [](THdStrings& s) { s.Put(2, std::string(50, 'L')); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto store = FileStoreWith(dir, lines);
    ASSERT_EQ(StoredText(*store), text);
    const std::vector<recLine> before(store->aLines.begin(), store->aLines.begin() + store->Count());
    {
      ReadFault fault(dir.File("text.txt"), c.faultFrom, c.faultTo);
      c.edit(*store);
      EXPECT_GT(fault.Failures(), 0);
    }
    EXPECT_TRUE(store->bError);
    EXPECT_EQ(StoredText(*store), text);
    EXPECT_EQ(LinesOf(*store), lines);
    ASSERT_EQ(store->Count(), static_cast<int>(before.size()));
    for (int i = 0; i < store->Count(); ++i) EXPECT_EQ(store->aLines[i].EndPos, before[i].EndPos);
    EXPECT_TRUE(machine.boxes.empty());
  }
}

TEST(TextStoreFailure, WritesPastAFileSizeLimitLeaveTheTextAsItWas) {
  ScriptedMachine machine;
  TempDir dir;
  const Lines lines = Numbered(20, 26);
  auto store = FileStoreWith(dir, lines);
  ASSERT_TRUE(store->TrimFileStore());
  const std::string text = Joined(lines);
  {
    FileSizeCap cap(static_cast<rlim_t>(text.size() + 40));
    ASSERT_TRUE(cap.ok());
    EXPECT_EQ(store->Add(std::string(100, 'a')), -1);  // a write that stops at the limit
    EXPECT_TRUE(store->bError);
    EXPECT_EQ(store->InsertItem(3, std::string(60, 'i'), nullptr), -1);  // the store cannot grow
    EXPECT_TRUE(store->bError);
    store->bError = false;
    store->Put(0, std::string(200, 'p'));
    EXPECT_TRUE(store->bError);
    store->bError = false;
    const std::string more(300, 'm');
    store->AppendBuffer(more.data(), static_cast<std::int32_t>(more.size()), 0);
    EXPECT_TRUE(store->bError);
    EXPECT_EQ(store->Add("fits"), 20);  // 6 bytes still fit under the limit
  }
  Lines expected = lines;
  expected.push_back("fits");
  EXPECT_EQ(LinesOf(*store), expected);
  store.reset();
  EXPECT_EQ(dir.Read("text.txt"), Joined(expected));  // cut back to the text on release
}

TEST(TextStoreFailure, ACopyIntoAFileThatFailsKeepsTheTextInMemory) {
  ScriptedMachine machine;
  TempDir dir;
  THdStrings store;
  const Lines lines = Numbered(100, 26);
  for (const std::string& line : lines) store.Add(line);
  store.SetPath(0, dir.File("text.txt"));
  {
    FileSizeCap cap(1000);
    ASSERT_TRUE(cap.ok());
    EXPECT_FALSE(store.SetStorage(skTextFile));
  }
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_NE(dynamic_cast<TMemoryStream*>(store.oStore.get()), nullptr);
  EXPECT_EQ(LinesOf(store), lines);
  EXPECT_FALSE(std::filesystem::exists(dir.File("text.txt")));  // the half-filled file it made is gone
}

// A switch onto the text's own file that fails part-way leaves the file exactly as it was: when the
// file is the text's start only the rest goes after it, otherwise the file is replaced as a save
// replaces it.
TEST(TextStoreFailure, ASwitchOntoTheFileThatFailsLeavesTheFileAsItWas) {
  ScriptedMachine machine;
  const std::string held = Joined(Numbered(1000, 26));
  const std::string more = std::string(100 * 1024, 'm') + "\r\n";
  struct Case {
    const char* what;
    std::function<void(THdStrings&)> edit;
  };
  const Case cases[] = {
      {"the file is the text's start", [&](THdStrings& s) { s.AppendBuffer(more.data(), static_cast<std::int32_t>(more.size()), 0); }},
      {"the file differs from the text", [&](THdStrings& s) {
         s.Delete(0);
         s.AppendBuffer(more.data(), static_cast<std::int32_t>(more.size()), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    THdStrings store;
    ASSERT_TRUE(store.OpenFile(dir.Write("text.txt", held), false));
    c.edit(store);
    const std::string text = StoredText(store);
    ASSERT_FALSE(store.bError);
    {
      FileSizeCap cap(100 * 1024);
      ASSERT_TRUE(cap.ok());
      EXPECT_FALSE(store.SetStorage(skTextFile));
    }
    EXPECT_EQ(store.nStorage, skMemory);
    EXPECT_EQ(StoredText(store), text);
    EXPECT_EQ(dir.Read("text.txt"), held);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"text.txt"});
    ASSERT_TRUE(store.SetStorage(skTextFile));
    EXPECT_EQ(StoredText(store), text);
    store.Add("last");
    ASSERT_TRUE(store.TrimFileStore());
    EXPECT_EQ(dir.Read("text.txt"), text + "last\r\n");
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST(TextStoreFailure, EditsThatWouldPassTheThirtyTwoBitLimitAreRefusedBeforeAnyWrite) {
  ScriptedMachine machine;
  THdStrings store;
  store.Add("a");
  // The store claims a text just under the limit; nothing may be written to reach past it.
  store.nUsed = INT32_MAX - 4;
  const std::int32_t size = store.oStore->Size();
  const std::string five = "12345";
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"add", [&] { EXPECT_EQ(store.Add("xyz"), -1); }},
      {"insert", [&] { EXPECT_EQ(store.InsertItem(0, "xyz", nullptr), -1); }},
      {"put", [&] { store.Put(0, std::string(10, 'p')); }},
      {"append", [&] { store.AppendBuffer(five.data(), 5, 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store.bError = false;
    c.edit();
    EXPECT_TRUE(store.bError);
    EXPECT_EQ(store.Count(), 1);
    EXPECT_EQ(store.nUsed, INT32_MAX - 4);
    EXPECT_EQ(store.oStore->Size(), size);
  }
}

TEST(TextStoreFailure, AReadFaultDuringTheIndexScanIsReported) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 500;  // chunks of 100 bytes
  TempDir dir;
  auto store = FileStoreWith(dir, Numbered(30, 26));
  {
    ReadFault fault(dir.File("text.txt"), 350, 400);
    EXPECT_FALSE(store->BuildIndex(-1));
  }
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "I/O fault whilst creating index, cancelling");
  EXPECT_LT(store->Count(), 30);
  EXPECT_GT(store->Count(), 0);
  const std::string more = "appended\r\n";
  {
    ReadFault fault(dir.File("text.txt"), 0);
    store->AppendBuffer(more.data(), static_cast<std::int32_t>(more.size()), 0);
  }
  EXPECT_TRUE(store->bError);
}

TEST(TextStoreFailure, AMoveRefusedAtItsFirstWriteKeepsTheLinesAndTheirObjects) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 400;  // blocks of 60 bytes
  TempDir dir;
  const Lines lines = Numbered(40, 26);
  auto store = FileStoreWith(dir, lines);
  store->oStore->SetSize(store->nUsed + 100);  // room to move into: no growth needed
  for (int i = 0; i < store->Count(); ++i) store->PutObject(i, TStrings::IntToObject(i + 1));
  {
    FileSizeCap cap(600);  // below the text's end: its last block cannot be written
    ASSERT_TRUE(cap.ok());
    store->Insert(0, "new");
  }
  EXPECT_TRUE(store->bError);
  EXPECT_EQ(LinesOf(*store), lines);
  EXPECT_EQ(store->GetObject(39), TStrings::IntToObject(40));
}

TEST(TextStoreFailure, WhenTheUndoFailsTooTheIndexIsRebuiltFromTheStore) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 400;  // blocks of 60 bytes
  TempDir dir;
  const Lines lines = Numbered(40, 26);
  auto store = FileStoreWith(dir, lines);
  const std::int32_t used = store->nUsed;
  store->PutObject(20, TStrings::IntToObject(21));
  {
    // Deleting line 0 moves blocks of 60 bytes down by less than a block; the block written across
    // the cap stops the move, and putting the moved blocks back needs writes above the cap too.
    FileSizeCap cap(static_cast<rlim_t>(store->aLines[0].EndPos + 600 - 10));
    ASSERT_TRUE(cap.ok());
    store->Delete(0);
  }
  EXPECT_TRUE(store->bError);
  EXPECT_EQ(store->GetObject(20), nullptr);  // a new index: the old records are gone
  EXPECT_EQ(store->nUsed, used);
  const std::string bytes = StoredText(*store);
  Lines fromBytes;
  std::size_t start = 0;
  for (std::size_t at; (at = bytes.find("\r\n", start)) != std::string::npos; start = at + 2)
    fromBytes.push_back(bytes.substr(start, at - start));
  if (start < bytes.size()) fromBytes.push_back(bytes.substr(start));
  EXPECT_EQ(LinesOf(*store), fromBytes);
}

// Moving or exchanging lines is one edit: when the store cannot take it, no line is lost or doubled.
TEST(TextStoreFailure, AMoveOrExchangeTheStoreCannotTakeKeepsEveryLine) {
  ScriptedMachine machine;
  struct Case {
    const char* what;
    std::function<void(THdStrings&)> edit;
  };
  const Case cases[] = {
      {"exchange with a longer line", [](THdStrings& s) { s.Exchange(0, 1); }},
      {"exchange with a shorter line", [](THdStrings& s) { s.Exchange(1, 0); }},
      {"move to the end", [](THdStrings& s) { s.Move(0, 2); }},
      {"move to the front", [](THdStrings& s) { s.Move(2, 0); }},
  };
  const Lines lines = {"short", std::string(300, 'L'), "third line"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    auto store = FileStoreWith(dir, lines);
    ASSERT_TRUE(store->TrimFileStore());
    {
      FileSizeCap cap(static_cast<rlim_t>(Joined(lines).size()));  // not a byte more
      ASSERT_TRUE(cap.ok());
      c.edit(*store);
    }
    if (store->bError) {
      EXPECT_EQ(LinesOf(*store), lines);
    } else {
      Lines sorted = LinesOf(*store), expected = lines;
      std::sort(sorted.begin(), sorted.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(sorted, expected) << "the same lines in another order";
    }
  }
}
