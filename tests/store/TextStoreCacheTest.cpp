// The line-index cache: its name, its bytes, its times, and the checks that decide whether a cache
// found beside a text may stand in for reading the text.
#include "store/xoStr31.h"

#include "tests/store/StoreKinds.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string LittleEndian(std::uint32_t value, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
  return out;
}

std::string Header(std::int32_t last) { return std::string("VsInd\0", 6) + LittleEndian(static_cast<std::uint32_t>(last), 4); }

struct Rec {
  std::int32_t end;
  std::uint8_t flags;
};

std::string Cache(const std::vector<Rec>& records) {
  std::string bytes = Header(static_cast<std::int32_t>(records.size()) - 1);
  for (const Rec& r : records)
    bytes += LittleEndian(static_cast<std::uint32_t>(r.end), 4) + static_cast<char>(r.flags) + std::string(9, '\0');
  return bytes;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

// Gives `to` the access and write times of `from`, to the nanosecond, as the cache's writer does.
void CopyTimes(const std::string& from, const std::string& to, long extraNanoseconds = 0) {
  const struct stat st = StatOf(from);
  timespec times[2] = {st.st_atim, st.st_mtim};
  times[1].tv_nsec += extraNanoseconds;
  if (times[1].tv_nsec >= 1000000000) {
    times[1].tv_nsec -= 1000000000;
    ++times[1].tv_sec;
  }
  ASSERT_EQ(::utimensat(AT_FDCWD, to.c_str(), times, 0), 0);
}

bool SameWriteTime(const std::string& a, const std::string& b) {
  const struct stat x = StatOf(a), y = StatOf(b);
  return x.st_mtim.tv_sec == y.st_mtim.tv_sec && x.st_mtim.tv_nsec == y.st_mtim.tv_nsec;
}

// Opens `name` in kind 2 while every read of the text before its last two bytes fails: only an
// index taken from the cache lets the open succeed.
bool OpensWithoutScanning(THdStrings& store, const std::string& name) {
  const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(name));
  ReadFault fault(name, 0, size - 2);
  return store.OpenFile(name, false);
}

const std::string kText = "ab\r\ncd\r\nef";  // three lines, the last without terminator
const Lines kTextLines = {"ab", "cd", "ef"};

// ---- names --------------------------------------------------------------------------------------

TEST(IndexFileName, ReplacesTheFileNamesExtensionOnly) {
  struct Case {
    std::string text, indexDir, cache;
  };
  const Case cases[] = {
      {"/d/a/list.txt", "", "/d/a/list.Rni"},
      {"/d/a/list", "", "/d/a/list.Rni"},
      {"/d/a.b/list", "", "/d/a.b/list.Rni"},  // a dot in a folder name is no extension
      {"/d/a/list.tar.gz", "", "/d/a/list.tar.Rni"},
      {"/d/a/x.Rni", "", "/d/a/x.Rni"},
      {"/d/a/b:c.txt", "", "/d/a/b:c.Rni"},  // a colon is an ordinary byte of a name here
      {"list.txt", "", "list.Rni"},
      {"/d/a.b/list", "/idx/", "/idx/list.Rni"},
      {"/d/a/list.txt", "/idx", "/idx/list.Rni"},  // joined with one delimiter
      {"list.txt", "/idx", "/idx/list.Rni"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text + " in '" + c.indexDir + "'");
    EXPECT_EQ(IndexFileName(c.text, c.indexDir), c.cache);
  }
}

// ---- writing ------------------------------------------------------------------------------------

TEST(SaveIndex, WritesTheHeaderAndEveryRecordWithTheTextsTimes) {
  struct Case {
    std::string text, cache;
  };
  const Case cases[] = {
      {kText, Cache({{4, 0}, {8, 0}, {10, 1}})},
      {"", std::string("VsInd\0\xFF\xFF\xFF\xFF", 10)},
      {"x\r\n", Cache({{3, 0}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    TempDir dir;
    const std::string text = dir.Write("list.txt", c.text);
    const timespec times[2] = {{1600000000, 111111111}, {1600000001, 987654321}};
    ASSERT_EQ(::utimensat(AT_FDCWD, text.c_str(), times, 0), 0);
    THdStrings store;
    ASSERT_TRUE(store.OpenFile(text, false));
    EXPECT_TRUE(store.SaveIndex(false));
    // Times before contents: a read moves the access time.
    const struct stat st = StatOf(dir.File("list.Rni")), read = StatOf(text);
    EXPECT_EQ(st.st_mtim.tv_sec, 1600000001);
    EXPECT_EQ(st.st_mtim.tv_nsec, 987654321);
    EXPECT_EQ(st.st_atim.tv_sec, read.st_atim.tv_sec);
    EXPECT_EQ(st.st_atim.tv_nsec, read.st_atim.tv_nsec);
    EXPECT_EQ(dir.Read("list.Rni"), c.cache);

    THdStrings again;
    EXPECT_TRUE(again.OpenFile(text, false));
    EXPECT_EQ(LinesOf(again), store.Count() == 0 ? Lines{} : LinesOf(store));
  }
}

TEST(SaveIndex, StoresTheLowHalfOfAnObjectAndReadersIgnoreIt) {
  TempDir dir;
  const std::string text = dir.Write("list.txt", kText);
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(text, false));
  store.PutObject(1, TStrings::IntToObject(0x12345678));
  ASSERT_TRUE(store.SaveIndex(false));
  EXPECT_EQ(dir.Read("list.Rni").substr(10 + 14 + 10, 4), LittleEndian(0x12345678, 4));
  ASSERT_TRUE(store.LoadIndex(""));
  EXPECT_EQ(store.GetObject(1), nullptr);
}

TEST(SaveIndex, DoesOnlyWhatItMustAndNeverWritesOverTheText) {
  TempDir dir;
  const std::string text = dir.Write("list.txt", kText);
  const std::string cache = dir.File("list.Rni");
  ScriptedMachine machine;

  THdStrings none;
  EXPECT_FALSE(none.SaveIndex(false)) << "no file name";
  none.SetPath(0, dir.File("missing.txt"));
  EXPECT_FALSE(none.SaveIndex(false)) << "a missing text";
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing.Rni")));

  THdStrings store;
  ASSERT_TRUE(store.OpenFile(text, false));
  EXPECT_TRUE(store.SaveIndex(true)) << "no cache to refresh";
  EXPECT_FALSE(std::filesystem::exists(cache));

  // A cache with the text's time is taken as current without reading it.
  dir.Write("list.Rni", "VsIne and more");
  CopyTimes(text, cache);
  EXPECT_TRUE(store.SaveIndex(false));
  EXPECT_EQ(dir.Read("list.Rni"), "VsIne and more");

  // A stale cache longer than the new one is rewritten in place; its surplus stays and is ignored.
  const std::string longer = Cache({{2, 0}, {4, 0}, {6, 0}, {8, 0}, {10, 1}});
  dir.Write("list.Rni", longer);
  CopyTimes(text, cache, 3);
  EXPECT_TRUE(store.SaveIndex(true));
  const std::string written = dir.Read("list.Rni");
  EXPECT_EQ(written.substr(0, 52), Cache({{4, 0}, {8, 0}, {10, 1}}));
  EXPECT_EQ(written.substr(52), longer.substr(52));
  EXPECT_TRUE(SameWriteTime(text, cache));
  THdStrings reader;
  ASSERT_TRUE(reader.OpenFile(text, false));
  EXPECT_EQ(LinesOf(reader), kTextLines);

  // A text that carries the cache's own name is never taken for its cache.
  const std::string self = dir.Write("x.Rni", kText);
  THdStrings selfStore;
  ASSERT_TRUE(selfStore.OpenFile(self, false));
  EXPECT_FALSE(selfStore.SaveIndex(false));
  EXPECT_EQ(dir.Read("x.Rni"), kText);
  EXPECT_TRUE(machine.boxes.empty());
}

TEST(SaveIndex, AShortWriteRemovesTheCacheAndFails) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "line\r\n";  // a cache of 14010 bytes
  const std::string name = dir.Write("list.txt", text);
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(name, false));
  for (const char* existing : {"", "old cache"}) {
    SCOPED_TRACE(*existing ? "rewriting a stale cache" : "a new cache");
    if (*existing) {
      dir.Write("list.Rni", existing);
      CopyTimes(name, dir.File("list.Rni"), 3);
    }
    bool saved = true;
    {
      FileSizeCap cap(4096);
      ASSERT_TRUE(cap.ok());
      saved = store.SaveIndex(false);
    }
    EXPECT_FALSE(saved);
    EXPECT_FALSE(std::filesystem::exists(dir.File("list.Rni")));
  }
  EXPECT_EQ(store.Count(), 1000);
}

// A link planted at the cache's name, to a file or to a name not taken yet, is never written
// through: the cache stays unwritten and the link and its target stay as they were.
TEST(SaveIndex, ALinkAtTheCachesNameIsNeverWrittenThrough) {
  struct Case {
    const char* what;
    bool targetExists;
    bool onlyIfPresent;
  };
  const Case cases[] = {
      {"a link to a file, refreshed after a save", true, true},
      {"a link to a file, written anew", true, false},
      {"a link to a missing file", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir, elsewhere;
    const std::string text = dir.Write("list.txt", kText);
    const std::string victim = elsewhere.File("victim");
    if (c.targetExists) {
      elsewhere.Write("victim", "the victim's own bytes");
      CopyTimes(text, victim, 5);  // stale as a cache
    }
    std::filesystem::create_symlink(victim, dir.File("list.Rni"));
    ScriptedMachine machine;
    THdStrings store;
    ASSERT_TRUE(store.OpenFile(text, false));
    EXPECT_FALSE(store.SaveIndex(c.onlyIfPresent));
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("list.Rni")));
    EXPECT_EQ(std::filesystem::exists(victim), c.targetExists);
    if (c.targetExists) {
      EXPECT_EQ(elsewhere.Read("victim"), "the victim's own bytes");
    }
    EXPECT_TRUE(machine.boxes.empty());
  }
}

// Only a file's owner may give it chosen times: a cache of another user, writable to all, is
// rewritten, but keeps its own times, and the system's error says why.
TEST(SaveIndex, TimesThatCannotBeSetAreReportedAndTheCacheStaysStale) {
  TempDir dir;
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
  const std::string text = dir.Write("list.txt", kText);
  const std::string cache = dir.Write("list.Rni", "stale");
  ASSERT_EQ(::chmod(cache.c_str(), 0666), 0);
  CopyTimes(text, cache, 9);
  ScriptedMachine machine;
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(text, false));
  bool saved = false;
  {
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
    saved = store.SaveIndex(true);
  }
  EXPECT_TRUE(saved);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "1 - Operation not permitted");
  EXPECT_EQ(machine.boxes[0].caption, "System error");
  EXPECT_FALSE(SameWriteTime(text, cache));
  EXPECT_EQ(dir.Read("list.Rni"), Cache({{4, 0}, {8, 0}, {10, 1}}));
}

// ---- reading ------------------------------------------------------------------------------------

TEST(LoadIndex, AValidCacheStandsInForReadingTheText) {
  TempDir dir;
  const std::string text = dir.Write("list.txt", kText);
  ScriptedMachine machine;
  auto store = StoreOfKind(skTextFile, dir, "");
  EXPECT_FALSE(OpensWithoutScanning(*store, text)) << "without a cache the text must be read";
  EXPECT_EQ(store->Count(), 0);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "I/O fault whilst creating index, cancelling");

  dir.Write("list.Rni", Cache({{4, 0}, {8, 0}, {10, 1}}));
  CopyTimes(text, dir.File("list.Rni"));
  ASSERT_TRUE(OpensWithoutScanning(*store, text));
  EXPECT_EQ(LinesOf(*store), kTextLines);
  EXPECT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(store->GetCapacity(), 2) << "room for exactly the cached records";
}

// Every check a cache must pass before its records become the index; a failed one means the text
// is read instead. A cache that fits in every respect but places the breaks elsewhere cannot be told
// from a true one without reading the text: it is used, and its lines stay inside the text.
TEST(LoadIndex, ACacheIsUsedOnlyWhenItFitsTheText) {
  struct Case {
    const char* what;
    std::string text;
    std::string cache;
    long timeOffset;  // nanoseconds added to the cache's write time
    Lines lines;      // what the store then holds
  };
  const Lines scanned = kTextLines;
  const Case cases[] = {
      {"a true cache", kText, Cache({{4, 0}, {8, 0}, {10, 1}}), 0, scanned},
      {"breaks moved but fitting", kText, Cache({{5, 0}, {10, 1}}), 0, {"ab\r", "d\r\nef"}},
      {"one nanosecond later", kText, Cache({{5, 0}, {10, 1}}), 1, scanned},
      {"one nanosecond earlier", kText, Cache({{5, 0}, {10, 1}}), -1, scanned},
      {"another magic", kText, "VsIne" + Cache({{5, 0}, {10, 1}}).substr(5), 0, scanned},
      {"no zero after the magic", kText, "VsInd\x01" + Cache({{5, 0}, {10, 1}}).substr(6), 0, scanned},
      {"cut inside its records", kText, Cache({{5, 0}, {10, 1}}).substr(0, 30), 0, scanned},
      {"shorter than a header", kText, std::string("VsInd\0\x01", 7), 0, scanned},
      {"a count far beyond its size", kText, Header(0x7FFFFFF0) + Cache({{5, 0}, {10, 1}}).substr(10), 0, scanned},
      {"a count below -1", kText, Header(-2), 0, scanned},
      {"no lines for a text", kText, Header(-1), 0, scanned},
      {"more lines than text bytes", "ab", Cache({{1, 0}, {1, 0}, {2, 1}}), 0, {"ab"}},
      {"lines for an empty text", "", Cache({{0, 1}}), 0, {}},
      {"ends falling", kText, Cache({{8, 0}, {4, 0}, {10, 1}}), 0, scanned},
      {"a line shorter than its terminator", kText, Cache({{4, 0}, {5, 0}, {10, 1}}), 0, scanned},
      {"a negative end", kText, Cache({{-4, 0}, {8, 0}, {10, 1}}), 0, scanned},
      {"the last line before the text's end", kText, Cache({{4, 0}, {8, 0}}), 0, scanned},
      {"the last line beyond the text's end", kText, Cache({{4, 0}, {8, 0}, {11, 1}}), 0, scanned},
      {"no terminator before the last line", kText, Cache({{4, 1}, {8, 0}, {10, 1}}), 0, scanned},
      {"the last line claims a terminator", kText, Cache({{4, 0}, {8, 0}, {10, 0}}), 0, scanned},
      {"a flagged last line on a text ending in CR LF", "ab\r\ncd\r\n", Cache({{4, 0}, {8, 1}}), 0, {"ab", "cd"}},
      {"an empty text", "", Header(-1), 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string text = dir.Write("list.txt", c.text);
    const std::string cache = dir.Write("list.Rni", c.cache);
    CopyTimes(text, cache, std::max(c.timeOffset, 0L));
    if (c.timeOffset < 0) CopyTimes(cache, text, -c.timeOffset);
    for (const int kind : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "kind " << kind);
      auto store = StoreOfKind(kind, dir, "");
      ASSERT_TRUE(store->OpenFile(text, false));
      EXPECT_EQ(LinesOf(*store), c.lines);
      if (store->Count() > 0) {
        EXPECT_EQ(store->aLines[store->nLast].EndPos, static_cast<std::int32_t>(c.text.size()));
      }
    }
  }
}

// A forged count that the cache file's size does hold (a sparse file) is still refused before its
// records are allocated: a text of 10 bytes has at most 10 lines.
TEST(LoadIndex, ACountBeyondTheTextsBytesIsRefusedBeforeAllocating) {
  TempDir dir;
  const std::string text = dir.Write("list.txt", kText);
  constexpr std::int32_t kLast = 200000000;
  const std::string cache = dir.Write("list.Rni", Header(kLast) + Cache({{4, 0}, {8, 0}, {10, 1}}).substr(10));
  std::filesystem::resize_file(cache, 10 + 14 * (static_cast<std::uintmax_t>(kLast) + 1));
  CopyTimes(text, cache);
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(text, false));
  EXPECT_EQ(LinesOf(store), kTextLines);
  EXPECT_LT(store.GetCapacity(), 1000);
}

// A text named x.Rni is its own cache name; even when its bytes read as a fitting cache of itself,
// it is scanned.
TEST(LoadIndex, ATextIsNeverItsOwnCache) {
  TempDir dir;
  const std::string self = dir.Write("x.Rni", Cache({{10, 0}, {38, 1}}));
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(self, false));
  EXPECT_EQ(store.Count(), 1);
  EXPECT_EQ(store.aLines[0].EndPos, 38);
}

// list.txt and list.csv share list.Rni: a cache made for one, with times that happen to match the
// other, describes the wrong text.
TEST(LoadIndex, ACacheOfAnotherTextWithTheSameNameIsRebuilt) {
  TempDir dir;
  const std::string txt = dir.Write("list.txt", kText);
  THdStrings first;
  ASSERT_TRUE(first.OpenFile(txt, false));
  ASSERT_TRUE(first.SaveIndex(false));
  const std::string csv = dir.Write("list.csv", "one;two\r\nthree\r\n");
  CopyTimes(txt, csv);
  THdStrings second;
  ASSERT_TRUE(second.OpenFile(csv, false));
  EXPECT_EQ(LinesOf(second), (Lines{"one;two", "three"}));
}

TEST(LoadIndex, AFalseResultLeavesTheIndexAsItWas) {
  TempDir dir;
  const std::string text = dir.Write("list.txt", kText);
  THdStrings store;
  ASSERT_TRUE(store.OpenFile(text, false));
  dir.Write("list.Rni", Cache({{10, 1}}));
  CopyTimes(text, dir.File("list.Rni"), 5);
  EXPECT_FALSE(store.LoadIndex(""));
  EXPECT_FALSE(store.LoadIndex(dir.File("missing.txt")));
  EXPECT_EQ(LinesOf(store), kTextLines);
  CopyTimes(text, dir.File("list.Rni"));
  EXPECT_TRUE(store.LoadIndex(text));
  EXPECT_EQ(LinesOf(store), Lines{kText});
}

}  // namespace
