// Attaching text files to the store, saving them with their questions, and streaming the text in
// and out; real files in a temporary folder, the message boxes through the scripted machine.
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The two texts differ in their ending: kOld is 9 bytes and leaves its last line open, while kNew
// is 15 bytes and closes it with \r\n. Adding "more" to kOld therefore gives
// "old\r\ntext\r\nmore\r\n", because the open line is ended first; several expectations below
// spell out that extra \r\n.
const std::string kOld = "old\r\ntext";
const std::string kNew = "first\r\nsecond\r\n";

// Probes whether a file can be opened in the mode while another stream may be holding it. The
// probing stream is destroyed before the function returns, so a successful probe holds nothing
// itself.
bool Opens(const std::string& path, std::uint16_t mode) {
  try {
    TFileStream stream(path, mode);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// Each test gets a fresh fixture, so it starts with an empty folder and no recorded boxes. Stores
// are locals of the test bodies and are destroyed before the fixture's members, which means their
// files are closed while the folder still exists.
class StoreFileTest : public testing::Test {
protected:
  // A store of the kind, its temporary folder the test's folder.
  std::unique_ptr<THdStrings> Store(int kind) { return StoreOfKind(kind, dir, ""); }
  // A store of the kind with old.txt attached.
  std::unique_ptr<THdStrings> Attached(int kind) {
    // old.txt is written anew on every call, so a loop that edits it starts each round from kOld
    // again. The check on OpenFile is an EXPECT because ASSERT macros return without a value and
    // cannot be used in a function that returns the store.
    auto store = Store(kind);
    EXPECT_TRUE(store->OpenFile(dir.Write("old.txt", kOld), false));
    return store;
  }
  // A store holding kNew in memory and no file.
  std::unique_ptr<THdStrings> Holding(const std::string& text = kNew) {
    // Kind 0 with a text set directly has no attached name: GetPath(0) is empty until a save
    // succeeds.
    auto store = Store(0);
    store->SetTextBuffer(text);
    return store;
  }
  // The ASSERT leaves only this helper, not the calling test. It keeps a missing box from being
  // read past the end of the vector.
  void ExpectBox(std::size_t i, const std::string& text, const std::string& caption, unsigned flags) {
    ASSERT_GT(machine.boxes.size(), i);
    EXPECT_EQ(machine.boxes[i].text, text);
    EXPECT_EQ(machine.boxes[i].caption, caption);
    EXPECT_EQ(machine.boxes[i].flags, flags);
  }

  TempDir dir;
  ScriptedMachine machine;
};

// ---- attaching ----------------------------------------------------------------------------------

TEST_F(StoreFileTest, OpenFileAttachesTheTextInEveryKind) {
  for (const int kind : kKinds) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    auto store = Attached(kind);
    EXPECT_EQ(LinesOf(*store), (Lines{"old", "text"}));
    EXPECT_EQ(store->GetPath(0), dir.File("old.txt"));
    EXPECT_EQ(store->nUsed, static_cast<std::int32_t>(kOld.size()));
    EXPECT_EQ(store->rFindData.nFileSizeLow, kOld.size());
    // The cast gives null for a store that is not a file stream, and the next line turns that into
    // "memory". Expected are memory for kind 0, the temporary file GetPath(2) for kind 1 and
    // old.txt itself for kind 2.
    const auto* file = dynamic_cast<TFileStream*>(store->oStore.get());
    EXPECT_EQ(file ? file->FileName() : "memory", kind == 0 ? "memory" : kind == 1 ? store->GetPath(2) : dir.File("old.txt"));
    store->Add("more");
    EXPECT_EQ(dir.Read("old.txt"), kind == 2 ? "old\r\ntext\r\nmore\r\n" : kOld) << "only kind 2 edits the file itself";
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(StoreFileTest, AMissingFileEmptiesKindZeroAndIsCreatedInTheOthers) {
  for (const int kind : kKinds) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    // Each kind gets its own name; with a shared one, the file created by kind 1 would no longer
    // be missing when kind 2 ran.
    const std::string missing = dir.File("new" + std::to_string(kind) + ".txt");
    auto store = Attached(kind);
    // LoadFromFile returns nothing, so the outcome is read from the store. Kind 0 ends up empty
    // but keeps its old path, while kinds 1 and 2 take the new path and leave an empty file there.
    store->LoadFromFile(missing);
    EXPECT_EQ(store->Count(), 0);
    EXPECT_EQ(store->nUsed, 0);
    EXPECT_EQ(std::filesystem::exists(missing), kind != 0);
    EXPECT_EQ(store->GetPath(0), kind == 0 ? dir.File("old.txt") : missing);
    EXPECT_EQ(dir.Read("old.txt"), kOld);
  }
}

// Read-only asked, or a file the user may not write: kind 2 holds it in shared-read mode, where
// others may still open it for writing and every edit of the store fails.
TEST_F(StoreFileTest, AReadOnlyFileIsHeldForReadingOnly) {
  // The folder is open to every user, so a refusal later on can come only from the mode of the
  // file itself.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  // The unprotected round comes first, leaving the file at 0644 so that the second round can write
  // it again before making it 0444.
  for (const bool protectedFile : {false, true}) {
    SCOPED_TRACE(protectedFile ? "a write-protected file" : "read-only asked");
    const std::string name = dir.Write("old.txt", kOld);
    ASSERT_EQ(::chmod(name.c_str(), protectedFile ? 0444 : 0644), 0);
    auto store = Store(2);
    {
      // Root ignores permission bits, so the protected case means something only while the process
      // runs as an ordinary user. The optional stays empty in the other round, and the block ends
      // the change of user before the checks that follow.
      std::optional<OrdinaryUser> user;
      if (protectedFile && !user.emplace().Active()) GTEST_SKIP() << "cannot give up root's rights";
      // Read-only is asked exactly when the file is writable, so each of the two reasons for a
      // read-only hold is exercised without the other.
      ASSERT_TRUE(store->OpenFile(name, !protectedFile));
      EXPECT_EQ(LinesOf(*store), (Lines{"old", "text"}));
      // The attribute follows the file's write bits, not the request: a writable file opened
      // read-only does not carry it.
      EXPECT_EQ((store->rFindData.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, protectedFile);
    }
    EXPECT_NO_THROW(TFileStream(name, fmOpenWrite | fmShareDenyNone));
    // The failed edit shows in bError rather than as an exception, and the lines stay as they
    // were.
    store->Add("more");
    EXPECT_TRUE(store->bError);
    EXPECT_EQ(LinesOf(*store), (Lines{"old", "text"}));
    // The store is closed before the file is read, so anything written on closing would show up
    // too.
    store.reset();
    EXPECT_EQ(dir.Read("old.txt"), kOld);
  }
}

// The text in place stays until the new one is copied and indexed; nothing about the store changes.
TEST_F(StoreFileTest, AFailedOpenKeepsTheCurrentText) {
  const std::string big = dir.File("big.txt");
  ASSERT_EQ(::truncate(dir.Write("big.txt", "").c_str(), 2147483648LL), 0);  // sparse, one byte too many
  const std::string unreadable = dir.Write("unreadable.txt", kNew);
  // Mode 0200 lets the owner write but not read. It stops only a user without root's rights, hence
  // the asOrdinaryUser flag of this file's case.
  ASSERT_EQ(::chmod(unreadable.c_str(), 0200), 0);
  ASSERT_EQ(::mkdir(dir.File("folder").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
  // The file is 5002 bytes long, so a fault that starts at byte 100 strikes inside the text and
  // not at its end.
  dir.Write("faulty.txt", std::string(5000, 'x') + "\r\n");
  // The kinds are listed per case because not every failure can occur in each. Kind 0 never
  // creates a missing file, kinds 0 and 1 copy the text where kind 2 only indexes it, and only
  // kind 2 holds old.txt itself open.
  struct Case {
    const char* what;
    std::vector<int> kinds;
    std::string name;
    bool asOrdinaryUser = false;
    bool readFault = false;
  };
  const Case cases[] = {
      {"a folder", {0, 1, 2}, dir.File("folder")},
      {"a file beyond 2147483647 bytes", {0, 1, 2}, big},
      {"a file that cannot be read", {0, 1, 2}, unreadable, true},
      {"a file that cannot be created", {1, 2}, dir.File("no/such/file.txt")},
      {"a read error while copying", {0, 1}, dir.File("faulty.txt"), false, true},
      {"a read error while indexing", {2}, dir.File("faulty.txt"), false, true},
      {"the store's own file", {2}, dir.File("old.txt")},
  };
  for (const Case& c : cases) {
    for (const int kind : c.kinds) {
      SCOPED_TRACE(testing::Message() << c.what << ", kind " << kind);
      auto store = Attached(kind);
      // Both the temporary name and the folder listing are taken after the store is attached, so
      // the file that kind 1 already uses counts as present. Only something the failed open adds
      // or removes makes a difference.
      const std::string tempFile = store->GetPath(2);
      const std::vector<std::string> entries = FolderEntries(dir.Path());
      // Starting from true means that a call that was never made fails the check.
      bool opened = true;
      {
        std::optional<OrdinaryUser> user;
        if (c.asOrdinaryUser && !user.emplace().Active()) GTEST_SKIP() << "cannot give up root's rights";
        // The fault lives only as long as the OpenFile call; the checks after the block need to
        // read the store normally.
        std::optional<ReadFault> fault;
        if (c.readFault) fault.emplace(c.name, 100);
        opened = store->OpenFile(c.name, false);
      }
      EXPECT_FALSE(opened);
      EXPECT_EQ(LinesOf(*store), (Lines{"old", "text"}));
      EXPECT_EQ(store->GetPath(0), dir.File("old.txt"));
      EXPECT_EQ(store->GetPath(2), tempFile);
      EXPECT_EQ(StoredText(*store), kOld);
      EXPECT_EQ(std::filesystem::file_size(big), 2147483648ULL);
      EXPECT_EQ(FolderEntries(dir.Path()), entries) << "no temporary file left behind";
    }
  }
  machine.boxes.clear();
}

// The store's own file, longer than the text after an edit, read-only or not: no line of spare
// bytes, and the file is not cut under a store that would hold it.
TEST_F(StoreFileTest, OpeningTheStoresOwnFileAgainChangesNothing) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "update");
    auto store = Attached(2);
    // The 8 bytes are a \r\n that ends the open line "text", then "more" and its own \r\n. The
    // used text grows from 9 to 17 bytes, and the file by more than that.
    store->AppendBuffer("\r\nmore\r\n", 8, 0);  // grows the file ahead of the text
    const std::int64_t fileSize = static_cast<std::int64_t>(std::filesystem::file_size(dir.File("old.txt")));
    ASSERT_GT(fileSize, store->nUsed) << "the edit left spare bytes in the file";
    // The result is false even though nothing went wrong for the user, so no box appears. Indexing
    // the file by its size instead of by nUsed would turn the spare bytes into a line.
    EXPECT_FALSE(store->OpenFile(dir.File("old.txt"), readOnly));
    EXPECT_EQ(LinesOf(*store), (Lines{"old", "text", "more"}));
    EXPECT_EQ(static_cast<std::int64_t>(std::filesystem::file_size(dir.File("old.txt"))), fileSize);
    // Adding a line proves that the store is still writable after both attempts. The file holds
    // exactly the text only after the reset, which drops the spare bytes.
    store->Add("last");
    store.reset();
    EXPECT_EQ(dir.Read("old.txt"), "old\r\ntext\r\nmore\r\nlast\r\n");
  }
  EXPECT_TRUE(machine.boxes.empty());
}

// A text near the limit is attached in kind 2 through a cache made by hand, so nothing reads it.
TEST_F(StoreFileTest, AKindTwoTextNearTheLimitAttachesThroughItsCache) {
  // The largest value of a signed 32-bit integer, and so the largest text that nUsed can count.
  constexpr std::int32_t kSize = 2147483647;
  const std::string text = dir.Write("huge.txt", "");
  {
    const int fd = ::open(text.c_str(), O_WRONLY);
    ASSERT_GE(fd, 0);
    // Only the last three bytes are really written; everything before them is a hole that takes no
    // disk space and reads as zeros. The descriptor is closed before a possible skip and before
    // the store opens the file.
    const bool grown = ::ftruncate(fd, kSize) == 0 && ::pwrite(fd, "x\r\n", 3, kSize - 3) == 3;
    ::close(fd);
    if (!grown) GTEST_SKIP() << "the file system cannot hold a 2 GiB sparse file";
  }
  // The lengths are given explicitly because the literals contain zero bytes, at which a plain
  // string constructor would stop.
  std::string cache = std::string("VsInd\0", 6) + std::string("\x01\0\0\0", 4);
  // One 14-byte entry per line: the offset where the line ends, lowest byte first, then ten zero
  // bytes. The end kSize - 1000 is 0x7FFFFC17 and is stored as 17 FC FF 7F. The cast to unsigned
  // comes before the shift. With the 10 bytes in front, the cache is 38 bytes long.
  for (const std::int32_t end : {kSize - 1000, kSize}) {
    for (int i = 0; i < 4; ++i) cache.push_back(static_cast<char>(static_cast<std::uint32_t>(end) >> (8 * i)));
    cache += std::string(10, '\0');
  }
  const std::string cacheName = dir.Write("huge.Rni", cache);
  struct stat st {};
  ASSERT_EQ(::stat(text.c_str(), &st), 0);
  // The cache gets exactly the times of the text. This has to come after both files are written,
  // since any later write would move a modification time again.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, cacheName.c_str(), times, 0), 0);

  auto store = Store(2);
  {
    // Reads fail everywhere but in the closing \r\n. An open that scanned the text would hit the
    // fault, and the count of zero failures shows that none was even tried.
    ReadFault fault(text, 0, kSize - 2);
    ASSERT_TRUE(store->OpenFile(text, false));
    EXPECT_EQ(fault.Failures(), 0);
  }
  EXPECT_EQ(store->Count(), 2);
  EXPECT_EQ(store->nUsed, kSize);
  // The text is read only now, with the fault gone. The second line runs from kSize - 1000 to
  // kSize, which is 1000 bytes, or 998 without its \r\n; its last character is the x written at
  // kSize - 3.
  const std::string last = store->Get(1);
  EXPECT_EQ(last.size(), 998u);
  EXPECT_EQ(last.back(), 'x');
  // The text already fills the whole range, so even one more byte would overflow the 32-bit size.
  // The refusal is the result -1, and the file keeps its length.
  EXPECT_EQ(store->InsertItem(-1, std::string(10, 'y'), nullptr), -1) << "no room left under the limit";
  store.reset();
  EXPECT_EQ(std::filesystem::file_size(text), static_cast<std::uintmax_t>(kSize));
}

// ---- saving -------------------------------------------------------------------------------------

TEST_F(StoreFileTest, SaveFileWritesTheTextAndAttachesTheName) {
  for (const int kind : {0, 1}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    auto store = Attached(kind);
    store->Add("more");
    const std::string target = dir.File("saved" + std::to_string(kind) + ".txt");
    EXPECT_TRUE(store->SaveFile(target));
    EXPECT_EQ(dir.Read("saved" + std::to_string(kind) + ".txt"), kOld + "\r\nmore\r\n");
    // A successful save moves the attachment: later saves without a name go to the new file, and
    // old.txt is left as it was.
    EXPECT_EQ(store->GetPath(0), target);
    EXPECT_EQ(dir.Read("old.txt"), kOld);
  }
  EXPECT_TRUE(machine.boxes.empty()) << "a new file asks nothing";
}

TEST_F(StoreFileTest, SavingTheAttachedFileAsksNothingAndCutsItToTheText) {
  dir.Write("old.txt", "a much longer old text\r\n");
  auto store = Store(0);
  ASSERT_TRUE(store->OpenFile(dir.File("old.txt"), false));
  store->SetTextBuffer("short");
  // An empty name means the attached file. The old content is 24 bytes and the new text 5; without
  // the cut the file would read "shorth longer old text".
  EXPECT_TRUE(store->SaveFile(""));
  EXPECT_EQ(dir.Read("old.txt"), "short");
  store->Clear();
  EXPECT_TRUE(store->SaveFile(""));
  EXPECT_EQ(dir.Read("old.txt"), "") << "an empty text makes an empty file";
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(StoreFileTest, OverwritingAnotherFileAsksFirst) {
  struct Case {
    int answer;
    bool saved;
  };
  // Cancel has to leave three things alone: the other file, the attached file and the attached
  // name. OK changes the first and the last.
  for (const Case c : {Case{IDCANCEL, false}, Case{IDOK, true}}) {
    SCOPED_TRACE(c.answer);
    machine.boxes.clear();
    machine.answers = {c.answer};
    auto store = Attached(0);
    store->SetTextBuffer(kNew);
    const std::string other = dir.Write("other.txt", "other");
    EXPECT_EQ(store->SaveFile(other), c.saved);
    ASSERT_EQ(machine.boxes.size(), 1u);
    ExpectBox(0, "File [" + other + "] exists, overwrite ?", "HdStrings - Save As", 0x2031);
    EXPECT_EQ(dir.Read("other.txt"), c.saved ? kNew : "other");
    EXPECT_EQ(dir.Read("old.txt"), kOld);
    EXPECT_EQ(store->GetPath(0), c.saved ? other : dir.File("old.txt"));
  }
}

// Names are case-sensitive: List.txt is another file than list.txt, while a second name (a hard
// link) of the attached file is that file.
TEST_F(StoreFileTest, TheAttachedFileIsKnownByWhatItIsNotByItsNamesLetters) {
  auto store = Store(0);
  ASSERT_TRUE(store->OpenFile(dir.Write("list.txt", kOld), false));
  dir.Write("List.txt", "another file");
  std::filesystem::create_hard_link(dir.File("list.txt"), dir.File("second name"));
  // Only one answer is scripted, for List.txt. The later save under the hard link's name must get
  // by without a question.
  machine.answers = {IDCANCEL};
  EXPECT_FALSE(store->SaveFile(dir.File("List.txt")));
  EXPECT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(dir.Read("List.txt"), "another file");
  store->Add("more");
  EXPECT_TRUE(store->SaveFile(dir.File("second name")));
  EXPECT_EQ(machine.boxes.size(), 1u) << "no question for the attached file";
  EXPECT_EQ(dir.Read("second name"), kOld + "\r\nmore\r\n");
}

TEST_F(StoreFileTest, AWriteProtectedFileIsNeverSaved) {
  // With a folder that anyone may write to, the refusal has to come from the mode of the file
  // alone.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  for (const bool attached : {false, true}) {
    SCOPED_TRACE(attached ? "the attached file" : "another file");
    machine.boxes.clear();
    auto store = Attached(0);
    store->SetTextBuffer(kNew);
    const std::string target = attached ? dir.File("old.txt") : dir.Write("other.txt", "other");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    bool saved = true;
    {
      OrdinaryUser user;
      if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
      // The attached file is saved through the empty name and the other by its full name, and both
      // end in the same message. Write protection is found before the overwrite question, so the
      // single box is the refusal.
      saved = store->SaveFile(attached ? "" : target);
    }
    EXPECT_FALSE(saved);
    ASSERT_EQ(machine.boxes.size(), 1u);
    ExpectBox(0, "File [" + target + "] is write protected, can't save.", "HdStrings - Save", 0x2000);
    EXPECT_EQ(dir.Read(attached ? "old.txt" : "other.txt"), attached ? kOld : "other");
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
  }
}

TEST_F(StoreFileTest, AFailedWriteLeavesTheOldFileWhole) {
  const std::string big(100000, 'x');
  for (const bool exists : {true, false}) {
    SCOPED_TRACE(exists ? "an existing file" : "a new file");
    machine.boxes.clear();
    auto store = Holding(big);
    const std::string target = dir.File("target.txt");
    if (exists) dir.Write("target.txt", kOld);
    machine.answers = {IDOK};
    bool saved = true;
    {
      // The cap of 4096 bytes lets the 100000-byte text start and then breaks the write off. It
      // applies only inside this block.
      FileSizeCap cap(4096);
      ASSERT_TRUE(cap.ok());
      saved = store->SaveFile(target);
    }
    EXPECT_FALSE(saved);
    // An existing target first brings the overwrite question, so the failure is the second box
    // there and the only one for a new file. ExpectBox therefore looks at the last box.
    ASSERT_EQ(machine.boxes.size(), exists ? 2u : 1u);
    ExpectBox(machine.boxes.size() - 1, "Copy to" + target + "failed", "HdStrings - Save", 0x2000);
    // The exact listing also rules out a partly written file under some other name.
    EXPECT_EQ(FolderEntries(dir.Path()), exists ? std::vector<std::string>{"target.txt"} : std::vector<std::string>{});
    if (exists) {
      EXPECT_EQ(dir.Read("target.txt"), kOld);
    }
    EXPECT_EQ(StoredText(*store), big);
    EXPECT_EQ(store->GetPath(0), "");
    std::filesystem::remove(target);
  }
}

// A kind-2 text of many blocks is saved byte for byte; a read of the store that fails or comes short
// (the file cut behind the store's back) fails the save, and no byte it did not read is written.
TEST_F(StoreFileTest, SavingCopiesTheStoreExactlyOrFailsOnAShortRead) {
  // 100000 lines of 38 characters and a \r\n each make 4000000 bytes, so a fault from byte 2000000
  // strikes halfway through.
  const std::string text = Joined(Numbered(100000, 38));  // 4 MB
  struct Case {
    const char* what;
    bool exists;
    std::int64_t faultFrom;  // -1: none
    std::int64_t cutTo;      // -1: not cut
  };
  const Case cases[] = {
      {"to a new file", false, -1, -1},
      {"over an existing file", true, -1, -1},
      {"a read error part-way, a new file", false, 2000000, -1},
      {"a read error part-way, an existing file", true, 2000000, -1},
      {"the text file cut short, a new file", false, -1, 3000},
      {"the text file cut short, an existing file", true, -1, 3000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A folder per case keeps the saved.txt of one case from existing in the next, where it would
    // change both the question and the result.
    TempDir folder;
    const std::string source = folder.Write("text.txt", text), target = folder.File("saved.txt");
    if (c.exists) folder.Write("saved.txt", kOld);
    auto store = StoreOfKind(skTextFile, folder, "");
    ASSERT_TRUE(store->OpenFile(source, false));
    if (c.cutTo >= 0) {
      // The cut comes after the store has indexed the text, so the store still counts 4000000
      // bytes while the file has 3000. Reading beyond them reports no error, only fewer bytes than
      // asked for.
      ASSERT_EQ(::truncate(source.c_str(), c.cutTo), 0);  // by another program
    }
    machine.boxes.clear();
    machine.answers = {IDOK};
    const bool fails = c.faultFrom >= 0 || c.cutTo >= 0;
    bool saved = false;
    {
      std::optional<ReadFault> fault;
      if (c.faultFrom >= 0) fault.emplace(source, c.faultFrom);
      saved = store->SaveFile(target);
    }
    EXPECT_EQ(saved, !fails);
    // One box for the overwrite question and one for the failure, each only where it applies: a
    // failing save over an existing file gives 2, a good one to a new file gives 0.
    ASSERT_EQ(machine.boxes.size(), (c.exists ? 1u : 0u) + (fails ? 1u : 0u));
    if (fails) {
      ExpectBox(machine.boxes.size() - 1, "Copy to" + target + "failed", "HdStrings - Save", 0x2000);
    }
    if (fails && !c.exists) {
      EXPECT_FALSE(std::filesystem::exists(target));
    } else {
      EXPECT_EQ(folder.Read("saved.txt"), fails ? kOld : text);
    }
    EXPECT_EQ(store->GetPath(0), fails ? source : target);
  }
}

TEST_F(StoreFileTest, ADestinationThatCannotBeOpenedIsReported) {
  // The second store cannot open old.txt for writing while this one holds it, so the holder must
  // live until the end of the test.
  auto holder = Attached(2);  // holds old.txt in update mode
  auto store = Holding();
  machine.answers = {IDOK};
  EXPECT_FALSE(store->SaveFile(dir.File("old.txt")));
  ExpectBox(1, "Failed to open file " + dir.File("old.txt"), "HdStrings - Save", 0x2000);
  EXPECT_EQ(dir.Read("old.txt"), kOld);
  // The missing folder means there is no file to ask about, so this attempt adds just box 2. The
  // first attempt gave box 0, the overwrite question, and box 1, the failure.
  EXPECT_FALSE(store->SaveFile(dir.File("no/such/folder.txt")));
  ExpectBox(2, "Failed to open file " + dir.File("no/such/folder.txt"), "HdStrings - Save", 0x2000);
  EXPECT_EQ(machine.boxes.size(), 3u);
}

TEST_F(StoreFileTest, KindTwoSavesToItselfWithoutWritingAndMovesToANewName) {
  for (const bool exists : {false, true}) {
    SCOPED_TRACE(exists ? "an existing file" : "a new file");
    machine.answers = {IDOK};
    auto store = Attached(2);
    // Neither the empty name nor the store's own full name brings a question, which is why the
    // final count of boxes is only for new.txt.
    EXPECT_TRUE(store->SaveFile(""));
    EXPECT_TRUE(store->SaveFile(dir.File("old.txt")));
    EXPECT_EQ(dir.Read("old.txt"), kOld);
    store->Delete(1);  // the file is longer than the text until the store lets it go
    const std::string target = dir.File("new.txt");
    if (exists) dir.Write("new.txt", "a longer text that was there before");
    EXPECT_TRUE(store->SaveFile(target));
    EXPECT_EQ(dir.Read("new.txt"), "old\r\n");
    EXPECT_EQ(dir.Read("old.txt"), "old\r\n") << "the old file is cut to the text";
    EXPECT_EQ(store->GetPath(0), target);
    // The cast to a reference throws if the store is not a file stream, so the line also checks
    // that the text is still kept in a file.
    EXPECT_EQ(dynamic_cast<TFileStream&>(*store->oStore).FileName(), target);
    EXPECT_NO_THROW(TFileStream(dir.File("old.txt"), fmStoreUpdate)) << "the old file is closed";
    // A file the save made is held without sharing, an existing one in update mode.
    EXPECT_EQ(Opens(target, fmStoreSharedRead), exists);
    EXPECT_FALSE(Opens(target, fmStoreUpdate));
    store->Add("added");
    store.reset();
    EXPECT_EQ(dir.Read("new.txt"), "old\r\nadded\r\n");
    EXPECT_EQ(machine.boxes.size(), exists ? 1u : 0u);
    machine.boxes.clear();
    // The next round decides for itself whether new.txt exists, so neither the file nor its box
    // may be carried over.
    std::filesystem::remove(target);
  }
}

TEST_F(StoreFileTest, SavingKeepsModesFollowsLinksAndRefreshesAnExistingCache) {
  const std::string target = dir.Write("target.txt", kOld);
  ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
  std::filesystem::create_symlink(target, dir.File("link.txt"));
  auto reader = Store(0);
  ASSERT_TRUE(reader->OpenFile(target, false));
  // Writes the cache of target.txt before the save. A save refreshes a cache that exists but makes
  // no new one, as the missing link.Rni shows further down.
  ASSERT_TRUE(reader->SaveIndex(false));

  auto store = Holding();
  machine.answers = {IDOK};
  ASSERT_TRUE(store->SaveFile(dir.File("link.txt")));
  EXPECT_TRUE(std::filesystem::is_symlink(dir.File("link.txt")));
  EXPECT_EQ(dir.Read("target.txt"), kNew);
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  // The mask drops the file type from st_mode and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  // The link's name has its own cache name; the target's cache stays as it was.
  EXPECT_FALSE(std::filesystem::exists(dir.File("link.Rni")));
  // The attached name link.txt leads to this same file, so the one scripted answer was already
  // used by the first save.
  ASSERT_TRUE(store->SaveFile(target));
  auto again = Store(2);
  {
    // kNew has 15 bytes, so the fault leaves only the closing \r\n at 13 and 14 readable. The open
    // can succeed only if the line ends come from the cache, and a cache still describing kOld
    // would not give the lines expected below.
    ReadFault fault(target, 0, static_cast<std::int64_t>(kNew.size()) - 2);
    ASSERT_TRUE(again->OpenFile(target, false)) << "the refreshed cache stands in for the text";
  }
  EXPECT_EQ(LinesOf(*again), (Lines{"first", "second"}));
}

TEST_F(StoreFileTest, SaveFileWithoutAStoreFails) {
  // A default-made object with nothing added has no store to write from. SaveToFile returns
  // nothing, so the absence of the file is the only evidence.
  THdStrings store;
  EXPECT_FALSE(store.SaveFile(dir.File("x.txt")));
  store.SaveToFile(dir.File("x.txt"));
  EXPECT_FALSE(std::filesystem::exists(dir.File("x.txt")));
  EXPECT_TRUE(machine.boxes.empty());
}

// ---- streams ------------------------------------------------------------------------------------

TEST_F(StoreFileTest, LoadFromStreamTakesTheWholeStreamFromItsStart) {
  // A stream standing at its end loads nothing and the old text stays; at any other position the
  // whole stream is taken from byte 0, so position 5 still gives "first". An empty stream is at
  // its end even at position 0.
  struct Case {
    const char* what;
    bool memory;
    std::int32_t position;
    std::string content;
    Lines lines;
  };
  const Case cases[] = {
      {"memory in its middle", true, 5, kNew, {"first", "second"}},
      {"memory at its end", true, static_cast<std::int32_t>(kNew.size()), kNew, {"old", "text"}},
      {"an empty memory stream", true, 0, "", {"old", "text"}},
      {"a file at its start", false, 0, kNew, {"first", "second"}},
      {"a file in its middle", false, 5, kNew, {"first", "second"}},
      {"a file at its end", false, static_cast<std::int32_t>(kNew.size()), kNew, {"old", "text"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto store = Attached(0);
    std::unique_ptr<TStream> stream;
    if (c.memory) stream = std::make_unique<TMemoryStream>();
    else stream = std::make_unique<TFileStream>(dir.Write("stream.txt", ""), fmOpenReadWrite);
    stream->WriteBuffer(c.content.data(), static_cast<std::int32_t>(c.content.size()));
    // Writing leaves the position at the end, so it has to be set afterwards or every row would be
    // an end-of-stream case.
    stream->SetPosition(c.position);
    store->LoadFromStream(*stream);
    EXPECT_EQ(LinesOf(*store), c.lines);
  }
}

TEST_F(StoreFileTest, LoadFromStreamInKindTwoAppendsAfterTheKeptText) {
  auto store = Attached(2);
  TMemoryStream stream;
  stream.WriteBuffer("\r\nmore", 6);
  stream.SetPosition(0);
  // Unlike kind 0, which replaces its text, kind 2 keeps it and adds the stream behind it. The
  // stream's leading \r\n ends the open line "text"; without it the result would be one line
  // "textmore".
  store->LoadFromStream(stream);
  EXPECT_EQ(LinesOf(*store), (Lines{"old", "text", "more"}));
  store.reset();
  EXPECT_EQ(dir.Read("old.txt"), kOld + "\r\nmore");
}

TEST_F(StoreFileTest, AStreamBeyondTheLimitIsRefused) {
  const std::string big = dir.Write("big.txt", "");
  // The size is 2147483653, which no signed 32-bit length can hold. LoadFromStream has no result
  // to report this with, so the unchanged lines are the sign of the refusal.
  ASSERT_EQ(::truncate(big.c_str(), 2147483648LL + 5), 0);  // sparse
  auto store = Attached(0);
  TFileStream stream(big, fmOpenRead);
  store->LoadFromStream(stream);
  EXPECT_EQ(LinesOf(*store), (Lines{"old", "text"}));
}

TEST_F(StoreFileTest, SaveToStreamWritesTheTextAtTheStreamsPosition) {
  auto store = Attached(2);
  store->Delete(1);  // the file store is now longer than the text
  TMemoryStream stream;
  stream.WriteBuffer("head:", 5);
  store->SaveToStream(stream);
  // The 5 bytes of "head:" plus the 5 used bytes "old\r\n". Copying the file by its own size would
  // bring in bytes of the deleted line.
  EXPECT_EQ(stream.Size(), 10);
  EXPECT_EQ(std::string(stream.Memory(), 10), "head:old\r\n");
  THdStrings none;
  // With no store nothing is written, and the stream keeps its 10 bytes.
  none.SaveToStream(stream);
  EXPECT_EQ(stream.Size(), 10);
}

}  // namespace
