// The store under failing files: every edit happens whole or not at all, and the text is never lost.
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// A file store of kind 2 on dir/text.txt holding the lines.
std::unique_ptr<THdStrings> FileStoreWith(const TempDir& dir, const Lines& lines) {
  auto store = StoreOfKind(skTextFile, dir);
  for (const std::string& line : lines) store->Add(line);
  return store;
}

// What a failed edit leaves as it was: the lines, their ends, terminators and objects, the text's end.
struct Snapshot {
  explicit Snapshot(const THdStrings& store)
      : lines(LinesOf(store)), records(store.aLines.begin(), store.aLines.begin() + store.Count()),
        used(store.nUsed), text(StoredText(store)) {}
  Lines lines;
  std::vector<recLine> records;
  std::int32_t used;
  std::string text;
};

void ExpectUnchanged(const THdStrings& store, const Snapshot& before) {
  const Snapshot now(store);
  EXPECT_EQ(now.lines, before.lines);
  EXPECT_EQ(now.used, before.used);
  EXPECT_EQ(now.text, before.text);
  ASSERT_EQ(now.records.size(), before.records.size());
  for (std::size_t i = 0; i < now.records.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "line " << i);
    EXPECT_EQ(now.records[i].EndPos, before.records[i].EndPos);
    EXPECT_EQ(now.records[i].Flags, before.records[i].Flags);
    EXPECT_EQ(now.records[i].Obj, before.records[i].Obj);
  }
}

void GiveObjects(THdStrings& store) {
  for (int i = 0; i < store.Count(); ++i) store.PutObject(i, TStrings::IntToObject(i + 1));
}

struct Edit {
  const char* what;
  std::function<void(THdStrings&)> apply;
};

// The process's address space in bytes.
std::uint64_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// Runs check in a child process, so that a limit it lowers binds nobody else, and gives back what
// it reports: empty when nothing was wrong.
std::string InChild(const std::function<std::string()>& check) {
  int fds[2];
  if (::pipe(fds) != 0) return "no pipe";
  const pid_t pid = ::fork();
  if (pid < 0) return "no child";
  if (pid == 0) {
    ::close(fds[0]);
    const std::string report = check();
    const ssize_t sent = ::write(fds[1], report.data(), report.size());
    ::_exit(sent == static_cast<ssize_t>(report.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = ::read(fds[0], buffer, sizeof buffer)) > 0;) report.append(buffer, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? report : "the child ended abnormally";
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

// A failed append takes nothing back from a store: neither the lines, nor the text's end, nor the
// length of the file. SetTextBuffer is Clear and then the append, so it fails to what Clear left:
// an empty store in kind 1, the kept text in kind 2.
TEST(TextStoreFailure, AnAppendWhoseIndexScanFailsChangesNothing) {
  struct Case {
    const char* what;
    int kind;
    bool replaces;  // SetTextBuffer instead of AppendBuffer
    Lines after;
  };
  const Case cases[] = {
      {"append, text file", skTextFile, false, {"one", "two"}},
      {"append, temporary file", skTempFile, false, {"one", "two"}},
      {"replace, text file", skTextFile, true, {"one", "two"}},
      {"replace, temporary file", skTempFile, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedMachine machine;
    TempDir dir;
    auto store = StoreOfKind(c.kind, dir);
    store->SetTextBuffer("one\r\ntwo");
    ASSERT_TRUE(store->TrimFileStore());
    store->PutObject(1, TStrings::IntToObject(2));
    const std::string file = c.kind == skTextFile ? dir.File("text.txt") : store->GetPath(2);
    const int capacity = store->GetCapacity();
    {
      ReadFault fault(file, 0);
      if (c.replaces) store->SetTextBuffer("new\r\ntext");
      else store->AppendBuffer("-more\r\n", 7, 0);
      EXPECT_GT(fault.Failures(), 0);
    }
    EXPECT_TRUE(store->bError);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, "I/O fault whilst creating index, cancelling");
    EXPECT_EQ(LinesOf(*store), c.after);
    EXPECT_EQ(store->nUsed, static_cast<std::int32_t>(Joined(c.after).size()) - (c.after.empty() ? 0 : 2));
    EXPECT_EQ(std::filesystem::file_size(file), static_cast<std::uintmax_t>(store->nUsed));  // cut back
    if (c.after.empty()) continue;
    EXPECT_EQ(store->aLines[1].Flags, lfNoTerminator);
    EXPECT_EQ(store->GetObject(1), TStrings::IntToObject(2));
    EXPECT_EQ(store->GetCapacity(), capacity);
    store->Add("three");
    EXPECT_EQ(LinesOf(*store), (Lines{"one", "two", "three"}));
    EXPECT_EQ(StoredText(*store), "one\r\ntwo\r\nthree\r\n");
  }
}

// Another program cut the store's file short: the bytes it lost are not the store's to write back,
// nor are zeros in their place. Every edit fails and writes nothing.
TEST(TextStoreFailure, AFileCutShortBehindTheStoreTakesNoEdit) {
  ScriptedMachine machine;
  TempDir dir;
  const Lines lines = Numbered(2000, 27);
  auto store = FileStoreWith(dir, lines);
  GiveObjects(*store);
  const Snapshot before(*store);
  std::filesystem::resize_file(dir.File("text.txt"), 3000);
  const std::string left = dir.Read("text.txt");
  const Edit edits[] = {
      {"delete the first line", [](THdStrings& s) { s.Delete(0); }},
      {"insert before the first line", [](THdStrings& s) { s.Insert(0, "new"); }},
      {"replace by a longer line", [](THdStrings& s) { s.Put(1, std::string(60, 'p')); }},
      {"replace by a line of the same length", [](THdStrings& s) { s.Put(1, std::string(27, 's')); }},
      {"delete the last line", [](THdStrings& s) { s.Delete(1999); }},
      {"add", [](THdStrings& s) { s.Add("added"); }},
      {"append", [](THdStrings& s) { s.AppendBuffer("more\r\n", 6, 0); }},
      {"move", [](THdStrings& s) { s.Move(0, 5); }},
      {"exchange", [](THdStrings& s) { s.Exchange(0, 1999); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    store->bError = false;
    edit.apply(*store);
    EXPECT_TRUE(store->bError);
    EXPECT_EQ(store->nUsed, before.used);
    ASSERT_EQ(store->Count(), 2000);
    for (int i = 0; i < store->Count(); ++i) {
      ASSERT_EQ(store->aLines[i].EndPos, before.records[i].EndPos) << "line " << i;
      ASSERT_EQ(store->aLines[i].Obj, before.records[i].Obj) << "line " << i;
    }
    EXPECT_EQ(dir.Read("text.txt"), left);
  }
}

// A store on a file opened for reading only cannot write: each edit that needs a write fails and
// leaves everything as it was, down to the objects and the last line's missing terminator.
TEST(TextStoreFailure, EditsOfAReadOnlyFileStoreChangeNothing) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string text = "first\r\nsecond line\r\nthird";
  const std::string file = dir.Write("text.txt", text);
  auto store = StoreOfKind(skTextFile, dir, "");
  ASSERT_TRUE(store->OpenFile(file, true));
  GiveObjects(*store);
  const Snapshot before(*store);
  ASSERT_EQ(before.records[2].Flags, lfNoTerminator);
  const Edit edits[] = {
      {"same length", [](THdStrings& s) { s.Put(0, "FIRST"); }},
      {"longer", [](THdStrings& s) { s.Put(0, "the first line"); }},
      {"shorter", [](THdStrings& s) { s.Put(1, "2nd"); }},
      {"last line, same length with its terminator", [](THdStrings& s) { s.Put(2, "3r"); }},
      {"last line, shorter", [](THdStrings& s) { s.Put(2, "3"); }},
      {"last line, longer", [](THdStrings& s) { s.Put(2, "the third line"); }},
      {"delete", [](THdStrings& s) { s.Delete(0); }},
      {"insert", [](THdStrings& s) { s.Insert(1, "inserted"); }},
      {"add", [](THdStrings& s) { s.Add("added"); }},
      {"append", [](THdStrings& s) { s.AppendBuffer("more", 4, 0); }},
      {"move to the end", [](THdStrings& s) { s.Move(0, 2); }},
      {"move to the front", [](THdStrings& s) { s.Move(2, 0); }},
      {"exchange with the last line", [](THdStrings& s) { s.Exchange(0, 2); }},
      {"exchange the last line", [](THdStrings& s) { s.Exchange(2, 1); }},
  };
  for (const Edit& edit : edits) {
    SCOPED_TRACE(edit.what);
    store->bError = false;
    edit.apply(*store);
    EXPECT_TRUE(store->bError);
    ExpectUnchanged(*store, before);
  }
  store.reset();
  EXPECT_EQ(dir.Read("text.txt"), text);
}

// A move or exchange refused with the buffer message is no edit at all: the last line keeps its
// missing terminator, whatever was written on the way stays behind the text as spare bytes.
TEST(TextStoreFailure, AMoveOrExchangeRefusedByTheShiftBufferChangesNothing) {
  const Edit edits[] = {
      {"move the first line to the end", [](THdStrings& s) { s.Move(0, 2); }},
      {"exchange the last line with the first", [](THdStrings& s) { s.Exchange(2, 0); }},
  };
  for (const int kind : kKinds) {
    for (const Edit& edit : edits) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << ", " << edit.what);
      ScriptedMachine machine;
      TempDir dir;
      auto store = StoreOfKind(kind, dir);
      store->SetTextBuffer(std::string(100, 'a') + "\r\nmiddle\r\nend");
      GiveObjects(*store);
      const Snapshot before(*store);
      machine.availablePhysicalMemory = 100;  // 15 bytes may move at once
      edit.apply(*store);
      EXPECT_TRUE(store->bError);
      EXPECT_EQ(machine.boxes.size(), 1u);
      ExpectUnchanged(*store, before);
      store->Add("next");
      EXPECT_EQ(StoredText(*store), before.text + "\r\nnext\r\n");
    }
  }
}

// An edit that needs more memory than the process may have fails like any other failed edit, and
// one that can do without the memory is done: no exception leaves the store.
TEST(TextStoreFailure, MemoryThatCannotBeHadFailsTheEditAndNoExceptionLeavesTheStore) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves its shadow memory up front and ends the process on "
                  "a failed allocation instead of throwing std::bad_alloc, so an address-space limit "
                  "cannot be tested under it";
#endif
  constexpr std::int32_t kLong = 64 << 20;  // twice the room the limit leaves
  constexpr std::uint64_t kRoom = 32 << 20;
  const std::string longLine(kLong, 'n');
  struct Case {
    const char* what;
    std::function<void(THdStrings&)> edit;
    bool done;
  };
  const Case cases[] = {
      {"replace the long line", [](THdStrings& s) { s.Put(0, "short"); }, false},
      {"move the long line", [](THdStrings& s) { s.Move(0, 2); }, false},
      {"exchange the long line", [](THdStrings& s) { s.Exchange(0, 1); }, false},
      {"replace a short line by a long one", [&](THdStrings& s) { s.Put(1, longLine); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    // Line 0 is kLong zero bytes of a sparse file, two short lines follow.
    const std::string file = dir.Write("text.txt", "");
    std::filesystem::resize_file(file, kLong);
    std::ofstream(file, std::ios::binary | std::ios::app) << "\r\nsecond\r\nthird\r\n";
    EXPECT_EQ(InChild([&]() -> std::string {
                ScriptedMachine machine;
                machine.availablePhysicalMemory = std::uint64_t{1} << 30;  // a shift of kLong is admitted
                auto store = StoreOfKind(skTextFile, dir, "");
                if (!store->OpenFile(file, false)) return "not opened";
                const Snapshot before(*store);
                rlimit limit{};
                ::getrlimit(RLIMIT_AS, &limit);
                const rlimit old = limit;
                limit.rlim_cur = AddressSpace() + kRoom;
                if (::setrlimit(RLIMIT_AS, &limit) != 0) return "no limit";
                bool thrown = false;
                try {
                  c.edit(*store);
                } catch (...) {
                  thrown = true;
                }
                ::setrlimit(RLIMIT_AS, &old);
                if (thrown) return "an exception left the store";
                if (!machine.boxes.empty()) return "a box: " + machine.boxes[0].text;
                if (c.done) {
                  if (store->bError) return "not done";
                  return store->Get(1) == longLine && store->Get(2) == "third" ? "" : "done wrong";
                }
                if (!store->bError) return "no bError";
                const Snapshot now(*store);
                if (now.lines != before.lines || now.used != before.used) return "the lines changed";
                for (std::size_t i = 0; i < now.records.size(); ++i)
                  if (now.records[i].EndPos != before.records[i].EndPos) return "the index changed";
                return "";
              }),
              "");
  }
}
