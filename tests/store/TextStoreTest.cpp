/*
 * Drives THdStrings, a list of text lines held as one byte stream plus an index of line ends,
 * through its methods and its open fields. The storage kind decides where the bytes lie: 0 is
 * memory, 1 a temporary file that the store names itself, 2 a text file at path 0. The usual order
 * is to set the paths, fill the store, switch the kind or rebuild the index, and then compare both
 * the lines and the bytes on disk. Expected lines come from SplitAtCrLf, a second and simpler
 * reading of the line rule.
 */
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include <string>
#include <vector>

namespace {

// The lines of a text by the store's rule: only CR LF ends a line.
Lines SplitAtCrLf(const std::string& text) {
  // Text after the last CR LF is a line of its own, while a closing CR LF opens no further line:
  // "a\r\nb" gives a and b, "a\r\n" gives just a, and the empty text gives no line.
  Lines lines;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    lines.push_back(text.substr(start, at - start));
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

// Every record against the text: ends after each CR LF, the last line flagged when it has none.
void ExpectIndexOf(const THdStrings& store, const std::string& text) {
  const Lines lines = SplitAtCrLf(text);
  // ASSERT leaves this helper, not the calling test; it keeps the loop from reading index records
  // that do not exist when the counts differ.
  ASSERT_EQ(store.Count(), static_cast<int>(lines.size()));
  EXPECT_EQ(store.nUsed, static_cast<std::int32_t>(text.size()));
  std::size_t end = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool terminated = text.compare(end + lines[i].size(), 2, "\r\n") == 0 && end + lines[i].size() + 2 <= text.size();
    end += lines[i].size() + (terminated ? 2 : 0);
    SCOPED_TRACE(testing::Message() << "line " << i);
    EXPECT_EQ(store.aLines[i].EndPos, static_cast<std::int32_t>(end));
    EXPECT_EQ(store.aLines[i].Flags, terminated ? 0 : lfNoTerminator);
    EXPECT_EQ(store.Get(static_cast<int>(i)), lines[i]);
  }
}

// Puts raw bytes into a memory store and indexes them whole.
void StoreBytes(THdStrings& store, const std::string& text) {
  // The bytes go straight to the stream, past the store's own text methods, so nUsed has to be set
  // by hand to match. The tests that call this run BuildIndex next.
  store.oStore = std::make_unique<TMemoryStream>();
  store.oStore->WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
  store.nUsed = static_cast<std::int32_t>(text.size());
}

// A lone CR or LF is plain text: "\n\r\r\n\n\r" has one break, at its third and fourth bytes, and
// so two lines of "\n\r". The text with NUL bytes is given with its length, 15, because a string
// built from the bare literal would stop at the first NUL.
const std::string kTexts[] = {
    "",
    "a\r\nb",
    "a\r\n",
    "\r\n",
    "x",
    "ends in a lone CR\r",
    "lone\rCR and lone\nLF stay text\r\n",
    "\r\n\r\n\r\nempty lines\r\n\r\n",
    std::string("NUL\0inside\r\n\0\r\n", 15),
    "\n\r\r\n\n\r",
    "no final terminator\r\nsecond\r\nthird",
};

}  // namespace

// ---- creation

TEST(TextStoreCreate, StartsEmptyWithoutStoreInKindZero) {
  ScriptedMachine machine;
  // Set before the store is built, because the constructor takes sTempPath from the machine.
  machine.tempFolder = "/some/temp/";
  THdStrings store;
  EXPECT_EQ(store.Count(), 0);
  EXPECT_EQ(store.Get(0), "");
  EXPECT_EQ(store.GetObject(0), nullptr);
  EXPECT_EQ(store.GetCapacity(), -1);
  EXPECT_EQ(store.oStore, nullptr);
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_EQ(store.nGrowBy, 1048576);
  EXPECT_EQ(store.nBufferPercent, 15);
  EXPECT_EQ(store.sLineBreak, "\r\n");
  EXPECT_EQ(store.nLineBreakLen, 2);
  EXPECT_EQ(store.sTempPath, "/some/temp/");
  EXPECT_EQ(store.GetPath(1), "/some/temp/");
  EXPECT_FALSE(store.BuildIndex(-1));
}

// ---- the line index

TEST(TextStoreIndex, FollowsTheCrLfRuleInOneChunkAndInTinyChunks) {
  // Free memory decides the chunk size of the scan, and the index must not depend on it: a
  // gigabyte has room for each text in one chunk, 100 bytes forces tiny ones, and zero must still
  // give a chunk that makes headway.
  for (const std::uint64_t memory : {std::uint64_t{1} << 30, std::uint64_t{100}, std::uint64_t{0}}) {
    for (const std::string& text : kTexts) {
      SCOPED_TRACE(testing::Message() << "free memory " << memory << ", text of " << text.size() << " bytes");
      ScriptedMachine machine;
      machine.availablePhysicalMemory = memory;
      THdStrings store;
      StoreBytes(store, text);
      ASSERT_TRUE(store.BuildIndex(-1));
      ExpectIndexOf(store, text);
      EXPECT_EQ(store.GetCapacity(), store.nLast + 99);
    }
  }
}

TEST(TextStoreIndex, FindsEveryBreakThatStraddlesAChunkBorderOnce) {
  // 20 % of 100 bytes gives the smallest chunk; a CR LF at every offset around its borders.
  for (std::size_t offset = 0; offset < 40; ++offset) {
    SCOPED_TRACE(testing::Message() << "break at " << offset);
    ScriptedMachine machine;
    machine.availablePhysicalMemory = 100;
    const std::string text = std::string(offset, 'a') + "\r\n" + std::string(40, 'b') + "\r\n" + "c";
    THdStrings store;
    StoreBytes(store, text);
    ASSERT_TRUE(store.BuildIndex(0));
    ExpectIndexOf(store, text);
  }
}

TEST(TextStoreIndex, KeepsTheLinesUpToFromIndexAndRebuildsOtherwise) {
  ScriptedMachine machine;
  const std::string text = "one\r\ntwo\r\nthree\r\nfour\r\n";
  struct Case {
    int fromIndex;
    bool keepsFirstObjects;
  };
  // The four lines have indexes 0 to 3. An index from 1 to 3 keeps the records up to and including
  // that line and scans the rest again; 0, a negative index or one past the last line drops them
  // all.
  const Case cases[] = {{-1, false}, {0, false}, {1, true}, {2, true}, {3, true}, {4, false}, {99, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "from " << c.fromIndex);
    THdStrings store;
    StoreBytes(store, text);
    ASSERT_TRUE(store.BuildIndex(-1));
    for (int i = 0; i < store.Count(); ++i) store.PutObject(i, TStrings::IntToObject(i + 1));
    ASSERT_TRUE(store.BuildIndex(c.fromIndex));
    ExpectIndexOf(store, text);
    EXPECT_EQ(store.GetObject(0) != nullptr, c.keepsFirstObjects);
    if (c.keepsFirstObjects) {
      EXPECT_EQ(store.GetObject(c.fromIndex), TStrings::IntToObject(c.fromIndex + 1));
    }
    EXPECT_EQ(store.GetObject(c.fromIndex + 1), nullptr);
  }
}

TEST(TextStoreIndex, ReportsProgressBeforeEachChunk) {
  ScriptedMachine machine;
  machine.availablePhysicalMemory = 500;  // chunks of 100 bytes
  THdStrings store;
  std::string text;
  // Ten lines of 8 bytes and ninety of 9 make 890 bytes, so chunks of 100 bytes take nine rounds.
  // The event comes before its chunk is read: the first reports 0 and the last, with 800 of 890
  // bytes done, stays below 100.
  for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r\n";
  StoreBytes(store, text);
  std::vector<int> seen;
  store.OnProgress = [&](TObject* sender) {
    EXPECT_EQ(sender, &store);
    seen.push_back(store.nProgress);
  };
  ASSERT_TRUE(store.BuildIndex(-1));
  ASSERT_GT(seen.size(), 5u);
  EXPECT_EQ(seen.front(), 0);
  EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
  EXPECT_LT(seen.back(), 100);
  ExpectIndexOf(store, text);
}

// ---- reading

TEST(TextStoreGet, ReturnsWholeLinesWithNulBytesAndGrowsItsBufferOnlyForLongerLines) {
  ScriptedMachine machine;
  THdStrings store;
  const std::string text = std::string("ab\0cd\r\n", 7) + std::string(5000, 'x') + "\r\nshort";
  StoreBytes(store, text);
  ASSERT_TRUE(store.BuildIndex(-1));
  EXPECT_EQ(store.Get(0), std::string("ab\0cd", 5));
  // The buffer follows the longest line read so far, without its CR LF: 5 bytes, then 5000. A
  // shorter line afterwards must leave both its address and its size alone.
  EXPECT_EQ(store.nReadBufSize, 5);
  EXPECT_EQ(store.Get(1), std::string(5000, 'x'));
  EXPECT_EQ(store.nReadBufSize, 5000);
  void* const buffer = store.pReadBuf;
  EXPECT_EQ(store.Get(2), "short");
  EXPECT_EQ(store.pReadBuf, buffer);
  EXPECT_EQ(store.nReadBufSize, 5000);
  EXPECT_EQ(store.Get(3), "");
  EXPECT_EQ(store.Get(-1), "");
  EXPECT_FALSE(store.bError);
}

TEST(TextStoreGet, AShortReadSetsTheErrorFlag) {
  ScriptedMachine machine;
  THdStrings store;
  StoreBytes(store, "first\r\nsecond\r\n");
  ASSERT_TRUE(store.BuildIndex(-1));
  // "first" and its CR LF take bytes 0 to 6, so nine bytes leave just "se" of the second line,
  // which the index still holds as six bytes long. Get returns what it could read, and bError
  // reports the shortfall.
  store.oStore->SetSize(9);  // the store lost bytes behind the index's back
  EXPECT_EQ(store.Get(1), "se");
  EXPECT_TRUE(store.bError);
}

// ---- clearing

TEST(TextStoreClear, EmptiesKindZeroButKeepsTheTextOfKindTwoWhereANewTextAppends) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string text = "kept\r\nlines\r\n";
  for (const int kind : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    THdStrings store;
    store.SetPath(0, dir.File("text" + std::to_string(kind) + ".txt"));
    ASSERT_TRUE(store.SetStorage(kind));
    store.SetTextBuffer(text);
    // Planted to see whether Clear resets it: the flag goes together with the text in memory, but
    // stays in kind 2, where the lines stay as well.
    store.bError = true;
    store.Clear();
    if (kind == 2) {
      EXPECT_EQ(LinesOf(store), (Lines{"kept", "lines"}));
      EXPECT_TRUE(store.bError);
      store.SetTextBuffer(text);
      EXPECT_EQ(LinesOf(store), (Lines{"kept", "lines", "kept", "lines"}));
      store.SetTextStr("more\r\n");
      EXPECT_EQ(LinesOf(store), (Lines{"kept", "lines", "kept", "lines", "more"}));
    } else {
      EXPECT_FALSE(store.bError);
      EXPECT_EQ(store.Count(), 0);
      EXPECT_EQ(store.nUsed, 0);
      EXPECT_EQ(store.oStore->Size(), 0);
      EXPECT_EQ(store.GetCapacity(), 100);  // the index keeps its room: two lines + 100 records
    }
  }
}

// ---- storage kinds

TEST(TextStoreKinds, SwitchedToKindTwoWithoutAFileItHasNoStoreAndMakesNoFile) {
  ScriptedMachine machine;
  THdStrings store;
  // Without a path there is no file to open, yet the kind is taken, since the store has no text to
  // lose. Edits then fail with -1 and bError.
  store.SetStorageOption(0, skTextFile);
  EXPECT_EQ(store.nStorage, skTextFile);
  EXPECT_EQ(store.oStore, nullptr);
  EXPECT_EQ(store.Add("nowhere to go"), -1);
  EXPECT_TRUE(store.bError);
  EXPECT_EQ(store.Count(), 0);
}

TEST(TextStoreKinds, MovesTheTextBetweenMemoryAndTheFileWithoutChangingIt) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string path = dir.File("text.txt");
  // Seventeen bytes take in the NUL that closes the literal, so the last line is "three" followed
  // by a NUL, with no CR LF. Both kinds have to carry it over unchanged.
  const std::string text = std::string("one\r\n\0two\r\nthree", 17);
  THdStrings store;
  store.SetTextBuffer(text);
  store.SetPath(0, path);
  ASSERT_TRUE(store.SetStorage(skTextFile));  // the missing file is made
  EXPECT_EQ(store.nStorage, skTextFile);
  EXPECT_EQ(LinesOf(store), SplitAtCrLf(text));
  ASSERT_TRUE(store.SetStorage(skMemory));
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_NE(dynamic_cast<TMemoryStream*>(store.oStore.get()), nullptr);
  EXPECT_EQ(dir.Read("text.txt"), text);  // cut to the text and closed
  EXPECT_EQ(LinesOf(store), SplitAtCrLf(text));
  EXPECT_EQ(store.nUsed, static_cast<std::int32_t>(text.size()));
  // Back to the same file, now existing: it is opened, not emptied, and takes the text.
  ASSERT_TRUE(store.SetStorage(skTextFile));
  // While the store holds the file it may be longer than the text, so just the first text.size()
  // bytes are compared.
  EXPECT_EQ(dir.Read("text.txt").substr(0, text.size()), text);
  EXPECT_EQ(LinesOf(store), SplitAtCrLf(text));
}

TEST(TextStoreKinds, SwitchingToTheCurrentKindChangesNothing) {
  ScriptedMachine machine;
  THdStrings store;
  store.SetTextBuffer("a\r\n");
  TStream* const before = store.oStore.get();
  EXPECT_TRUE(store.SetStorage(skMemory));
  store.SetStorageOption(0, skMemory);
  EXPECT_EQ(store.oStore.get(), before);
  EXPECT_EQ(LinesOf(store), (Lines{"a"}));
}

TEST(TextStoreKinds, WithoutAUsableNewStoreTheOldStoreAndKindStayWhole) {
  ScriptedMachine machine;
  TempDir dir;
  struct Case {
    const char* what;
    int kind;
    std::string fileName;
  };
  // The store holds text here, so a switch that gets no new stream must refuse and leave
  // everything as it was. A store without text takes the kind instead, as the test without a file
  // shows.
  const Case cases[] = {
      {"kind 2 without a file name", 2, ""},
      {"kind 2 on a folder", 2, dir.Path()},
      {"kind 2 in a missing folder", 2, dir.File("missing/text.txt")},
      {"an unknown kind", 7, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    THdStrings store;
    store.SetTextBuffer("stays\r\nwhole");
    store.SetPath(0, c.fileName);
    EXPECT_FALSE(store.SetStorage(c.kind));
    EXPECT_EQ(store.nStorage, skMemory);
    ASSERT_NE(store.oStore, nullptr);
    EXPECT_EQ(LinesOf(store), (Lines{"stays", "whole"}));
  }
}

// The file's bytes are never lost to a switch: an empty text switched onto a file takes its text.
TEST(TextStoreKinds, AnEmptyTextSwitchedOntoAFileTakesTheFilesText) {
  ScriptedMachine machine;
  struct Case {
    const char* what;
    std::function<void(THdStrings&)> empty;
  };
  // Three ways to have no text: no stream yet, a stream emptied by Clear, and one emptied by
  // Delete. If the switch knew just the first as empty, the other two could write their nothing
  // over the file.
  const Case cases[] = {
      {"a new store", [](THdStrings&) {}},
      {"a store cleared", [](THdStrings& s) { s.SetTextBuffer("gone\r\n"); s.Clear(); }},
      {"a store whose last line was deleted", [](THdStrings& s) { s.Add("gone"); s.Delete(0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Write("keep.txt", "kept\r\nlines");
    THdStrings store;
    c.empty(store);
    store.SetPath(0, path);
    store.SetStorageOption(0, skTextFile);
    EXPECT_EQ(store.nStorage, skTextFile);
    EXPECT_EQ(LinesOf(store), (Lines{"kept", "lines"}));
    // "lines" came from the file without a CR LF, so one has to be written before "new" can start
    // the third line.
    EXPECT_EQ(store.Add("new"), 2);
    ASSERT_TRUE(store.TrimFileStore());
    EXPECT_EQ(dir.Read("keep.txt"), "kept\r\nlines\r\nnew\r\n");
  }
  EXPECT_TRUE(machine.boxes.empty());
}

// Nothing changes when the file's text cannot be indexed; and an edit that finds no store does not
// take over a file it was never switched onto.
TEST(TextStoreKinds, AFilesTextIsTakenWholeOrNotAtAll) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string path = dir.Write("keep.txt", "kept\r\nlines\r\n");
  THdStrings store;
  store.SetPath(0, path);
  {
    // Zero lets no byte through, so the file's text cannot be scanned. The inner block ends the
    // fault before the second part reads the same file.
    ReadFault fault(path, 0);
    EXPECT_FALSE(store.SetStorage(skTextFile));
  }
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_EQ(store.oStore, nullptr);
  EXPECT_EQ(machine.boxes.size(), 1u) << "the scan's own report";

  THdStrings edited;
  edited.SetStorageOption(0, skTextFile);  // no file yet: no store
  edited.SetPath(0, path);
  EXPECT_EQ(edited.Add("new"), -1);
  EXPECT_TRUE(edited.bError);
  EXPECT_EQ(edited.Count(), 0);
  EXPECT_EQ(dir.Read("keep.txt"), "kept\r\nlines\r\n");
  // The kind is already skTextFile, but there is no stream yet, so the call still opens the file.
  // Asking for the current kind changes nothing when a stream is there.
  EXPECT_TRUE(edited.SetStorage(skTextFile));  // asked for: the file becomes the store
  EXPECT_EQ(LinesOf(edited), (Lines{"kept", "lines"}));
}

TEST(TextStoreKinds, AFileHeldInKindTwoCannotBeOpenedForWritingElsewhere) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string path = dir.Write("text.txt", "held\r\n");
  THdStrings store;
  store.SetPath(0, path);
  ASSERT_TRUE(store.SetStorage(skTextFile));
  // Update and create each fail with an exception of their own while the store holds the file; a
  // shared reader gets in. The text checked below shows that the refused create did not empty the
  // file first.
  EXPECT_THROW(TFileStream(path, fmStoreUpdate), EFOpenError);
  EXPECT_THROW(TFileStream(path, fmStoreCreate), EFCreateError);
  EXPECT_NO_THROW(TFileStream(path, fmStoreSharedRead));
  EXPECT_EQ(dir.Read("text.txt"), "held\r\n");
  THdStrings second;
  second.SetPath(0, path);
  EXPECT_TRUE(second.SetStorage(skTextFile));  // no store before: the kind is taken, no store is made
  EXPECT_EQ(second.oStore, nullptr);
}

// ---- kind 1: a temporary file of the store's own

TEST(TextStoreTempKind, KeepsTheTextInItsOwnTemporaryFileAndDeletesItWhenLeavingTheKind) {
  ScriptedMachine machine;
  TempDir dir;
  THdStrings store;
  store.SetPath(1, dir.Path() + "/");
  store.SetTextBuffer("one\r\ntwo\r\n");
  ASSERT_TRUE(store.SetStorage(skTempFile));
  const std::string temp = dir.File("xoStr31.Txt");
  EXPECT_EQ(store.GetPath(2), temp);
  EXPECT_EQ(store.nStorage, skTempFile);
  EXPECT_EQ(dir.Read("xoStr31.Txt").substr(0, 10), "one\r\ntwo\r\n");  // spare bytes may follow
  store.Add("three");
  EXPECT_EQ(dir.Read("xoStr31.Txt").substr(0, 17), "one\r\ntwo\r\nthree\r\n");
  ASSERT_TRUE(store.SetStorage(skMemory));
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(LinesOf(store), (Lines{"one", "two", "three"}));
}

TEST(TextStoreTempKind, TheTemporaryFileLiesInsideTheFolderWithOrWithoutItsTrailingDelimiter) {
  ScriptedMachine machine;
  TempDir parent;
  const std::string folder = parent.File("temp");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // Joining folder and name without a delimiter would make tempxoStr31.Txt in the parent, which
  // the parent's listing would show. The first pass's store deletes its file when destroyed, so
  // the second gets the unnumbered name again.
  for (const std::string& path : {folder, folder + "/"}) {
    SCOPED_TRACE(path);
    THdStrings store;
    store.SetPath(1, path);
    EXPECT_EQ(store.GetPath(1), path);  // kept as given
    store.SetTextBuffer("text\r\n");
    ASSERT_TRUE(store.SetStorage(skTempFile));
    EXPECT_EQ(store.GetPath(2), folder + "/xoStr31.Txt");
    EXPECT_EQ(FolderEntries(folder), std::vector<std::string>{"xoStr31.Txt"});
    EXPECT_EQ(FolderEntries(parent.Path()), std::vector<std::string>{"temp"});
  }
}

TEST(TextStoreTempKind, DestroyDeletesTheStoresTemporaryFileButNeverANameSetFromOutside) {
  ScriptedMachine machine;
  TempDir dir;
  const std::string foreign = dir.Write("foreign.txt", "not the store's");
  std::string temp;
  {
    THdStrings store;
    store.SetPath(1, dir.Path() + "/");
    store.SetStorageOption(0, skTempFile);
    store.Add("line");
    // Kept now, because setting path 2 below replaces what GetPath gives. The destructor has to
    // know the file it made apart from path 2 and delete that one.
    temp = store.GetPath(2);
    ASSERT_TRUE(std::filesystem::exists(temp));
    store.SetPath(2, foreign);
  }
  EXPECT_FALSE(std::filesystem::exists(temp));
  EXPECT_EQ(dir.Read("foreign.txt"), "not the store's");
  {
    THdStrings store;
    store.SetPath(1, dir.Path() + "/");
    store.SetPath(2, foreign);
    store.SetStorageOption(0, skTempFile);
    store.SetStorageOption(0, skMemory);
  }
  EXPECT_EQ(dir.Read("foreign.txt"), "not the store's");
}

TEST(TextStoreTempKind, TakesTheFirstFreeNameExclusivelyAndFollowsNoLink) {
  ScriptedMachine machine;
  TempDir dir;
  TempDir elsewhere;
  // Two files, a folder and a link to a missing file hold the first four names, so the numbering
  // goes on to _4. An exists check follows the link and finds nothing, and a plain create would
  // then make planted.txt in the other folder; a name is free when nothing at all bears it.
  dir.Write("xoStr31.Txt", "taken");
  dir.Write("xoStr31_1.Txt", "taken");
  std::filesystem::create_directory(dir.File("xoStr31_2.Txt"));
  std::filesystem::create_symlink(elsewhere.File("planted.txt"), dir.File("xoStr31_3.Txt"));
  THdStrings store;
  store.SetPath(1, dir.Path() + "/");
  store.SetTextBuffer("text\r\n");
  ASSERT_TRUE(store.SetStorage(skTempFile));
  EXPECT_EQ(store.GetPath(2), dir.File("xoStr31_4.Txt"));
  EXPECT_FALSE(std::filesystem::exists(elsewhere.File("planted.txt")));
  EXPECT_EQ(dir.Read("xoStr31.Txt"), "taken");
  EXPECT_EQ(dir.Read("xoStr31_4.Txt").substr(0, 6), "text\r\n");
  EXPECT_EQ(std::filesystem::status(dir.File("xoStr31_4.Txt")).permissions() & std::filesystem::perms::all,
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);  // the folder may be shared
}

TEST(TextStoreTempKind, WithoutAWritableTemporaryFolderTheTextStaysInMemory) {
  ScriptedMachine machine;
  TempDir dir;
  THdStrings store;
  // No file can be made in a folder that does not exist, and the switch has to find that out
  // before it lets go of the stream in memory.
  store.SetPath(1, dir.File("missing") + "/");
  store.SetTextBuffer("stays\r\n");
  EXPECT_FALSE(store.SetStorage(skTempFile));
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_EQ(LinesOf(store), (Lines{"stays"}));
}

// ---- options and paths

TEST(TextStoreOptions, CompareFlagsAreSetAndClearedOnce) {
  THdStrings store;
  struct Case {
    int kind;
    std::uint32_t flag;
  };
  const Case cases[] = {{10, 0x1}, {11, 0x2}, {12, 0x4}, {13, 0x10000}, {14, 0x20000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "kind " << c.kind);
    // This bit belongs to none of the five kinds and must survive. Setting twice tells a bitwise
    // or from an addition: kind 10 must give 0x40000001, where adding 0x1 twice would give
    // 0x40000002, the flag of kind 11.
    store.nCompareFlags = 0x40000000;
    store.SetOption(c.kind, true);
    store.SetOption(c.kind, true);
    EXPECT_EQ(store.nCompareFlags, 0x40000000 | c.flag);
    EXPECT_TRUE(store.GetOption(c.kind));
    store.SetOption(c.kind, false);
    store.SetOption(c.kind, false);
    EXPECT_EQ(store.nCompareFlags, 0x40000000u);
    EXPECT_FALSE(store.GetOption(c.kind));
  }
  store.SetOption(0, true);
  store.SetOption(1, true);
  EXPECT_TRUE(store.bOption0 && store.bOption1 && store.GetOption(0) && store.GetOption(1));
  store.SetOption(9, true);
  EXPECT_EQ(store.nCompareFlags, 0x40000000u);
}

TEST(TextStoreOptions, PathsAreStoredUnchangedAndOtherKindsAreIgnored) {
  THdStrings store;
  store.SetPath(0, "a");
  store.SetPath(1, "b");
  store.SetPath(2, "c");
  store.SetPath(3, "d");
  EXPECT_EQ(store.GetPath(0), "a");
  EXPECT_EQ(store.GetPath(1), "b");
  EXPECT_EQ(store.GetPath(2), "c");
  EXPECT_EQ(store.GetPath(3), "");
  store.SetStorageOption(1, 4096);
  EXPECT_EQ(store.nPreExtend, 4096);
  EXPECT_EQ(store.nStorage, skMemory);
}

// ---- objects the store owns

TEST(TextStoreOwnedObjects, ClearAndDestroyReleaseThemThroughTheShellAllocator) {
  ScriptedMachine machine;
  TempDir dir;
  IMalloc* allocator = nullptr;
  // With bPidlObjects set the store frees its objects through the shell's allocator, so they have
  // to come from it too. They are bare blocks of 32 bytes, cast just to fit AddObject and not
  // usable as objects.
  ASSERT_EQ(SHGetMalloc(&allocator), S_OK);
  for (const int kind : {0, 2}) {
    SCOPED_TRACE(testing::Message() << "kind " << kind);
    auto store = StoreOfKind(kind, dir);
    store->bPidlObjects = true;
    for (int i = 0; i < 3; ++i) store->AddObject("item", static_cast<TObject*>(allocator->Alloc(32)));
    store->Clear();
    // Kind 2 keeps its lines over Clear, but not the objects tied to them.
    for (int i = 0; i <= store->nLast; ++i) EXPECT_EQ(store->GetObject(i), nullptr);
    store->AddObject("released by the destructor", static_cast<TObject*>(allocator->Alloc(32)));
    store.reset();  // the leak checker of the sanitizer build sees a block left behind
    std::filesystem::remove(dir.File("text.txt"));
  }
  allocator->Release();
}

TEST(TextStoreTempKind, GivesUpAfterTheLastNumberedNameInsteadOfCountingAround) {
  ScriptedMachine machine;
  TempDir dir;
  // Occupies the plain name and the numbers 1 to 65535, 65536 files in all. A 16-bit counter
  // stepped past the last would come back to 0 and search without end; the store has to give up
  // instead, with its text still in memory.
  for (int n = 0; n <= 65535; ++n) {
    const std::string name = n == 0 ? dir.File("xoStr31.Txt") : dir.File("xoStr31_" + std::to_string(n) + ".Txt");
    std::FILE* file = std::fopen(name.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
  }
  THdStrings store;
  store.SetPath(1, dir.Path() + "/");
  store.SetTextBuffer("stays\r\n");
  EXPECT_FALSE(store.SetStorage(skTempFile));
  EXPECT_EQ(store.nStorage, skMemory);
  EXPECT_EQ(LinesOf(store), (Lines{"stays"}));
  EXPECT_FALSE(std::filesystem::exists(dir.File("xoStr31_65536.Txt")));
  EXPECT_EQ(dir.Read("xoStr31.Txt"), "");
}
