/*
 * Exercises free functions for sharing out memory, finding files, splitting and writing durations,
 * and allocating pages. Most tests run a table of cases and name the failing one through
 * SCOPED_TRACE. Where a function asks the machine for its free memory or a drive's type, or shows
 * a box, a ScriptedMachine made beforehand supplies the answer and records the box. File tests
 * work on real entries in a fresh temporary folder.
 */
#include "system/Helpers.h"

#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// Asked of the system, since pages are not 4096 bytes on every machine and the expected region
// sizes are multiples of it.
std::int64_t PageSize() { return ::sysconf(_SC_PAGESIZE); }

}  // namespace

// ---- FreeMemoryShare

TEST(FreeMemoryShare, TakesThePercentOfTheAvailableMemoryRoundingHalvesToEven) {
  struct Case {
    std::uint64_t available;
    std::uint8_t percent;
    std::int64_t share;
  };
  // A percent of 0 counts as 10, and one above 100 as 100. Halves go to the even neighbour: 50% of
  // 1, 3, 5 and 7 is 0.5, 1.5, 2.5 and 3.5, which gives 0, 2, 2 and 4. 15% of 999 is 149.85 and
  // gives 150.
  const Case cases[] = {
      {1000, 0, 100},   {1000, 10, 100},  {1000, 20, 200},  {1000, 100, 1000}, {1000, 101, 1000},
      {1000, 250, 1000}, {999, 15, 150},  {1, 50, 0},       {3, 50, 2},        {5, 50, 2},
      {7, 50, 4},       {0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.available << " at " << int(c.percent) << "%");
    ScriptedMachine machine;
    machine.availablePhysicalMemory = c.available;
    EXPECT_EQ(FreeMemoryShare(c.percent), c.share);
  }
}

TEST(FreeMemoryShare, SeesAtMostFourGigabytesLessOne) {
  ScriptedMachine machine;
  // 6 GB is more than the cap of 2^32 - 1, so the shares below are taken from 4294967295.
  machine.availablePhysicalMemory = std::uint64_t{6} << 30;
  EXPECT_EQ(FreeMemoryShare(100), 4294967295);
  EXPECT_EQ(FreeMemoryShare(50), 2147483648);  // 2147483647.5 to the even neighbour
}

// ---- VarFileExists

TEST(VarFileExists, FindsFilesButNotFoldersAndModeOneWantsContent) {
  TempDir dir;
  const std::string empty = dir.Write("empty.txt", "");
  const std::string full = dir.Write("full.txt", "x");
  struct Case {
    Variant name;
    std::uint8_t mode;
    bool exists;
  };
  // Mode 1 asks for at least one byte of content. A folder never counts as a file, and a variant
  // that holds no text finds nothing and raises no error.
  const Case cases[] = {
      {Variant(empty), 0, true},
      {Variant(empty), 1, false},
      {Variant(empty), 7, true},  // modes other than 1 act as 0
      {Variant(full), 1, true},
      {Variant(dir.Path()), 0, false},
      {Variant(dir.Path()), 1, false},
      {Variant(dir.Path() + "/"), 0, false},
      {Variant(dir.File("missing.txt")), 0, false},
      {Variant(""), 0, false},
      {Variant(std::int32_t{1}), 0, false},
      {Variant(), 0, false},
      {Variant::OfType(varOleStr, 0, 0, full), 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "'" << VarToStr(c.name) << "' mode " << int(c.mode));
    EXPECT_EQ(VarFileExists(c.name, c.mode), c.exists);
  }
}

TEST(BlanksAroundAName, AreKeptByVarFileExistsAndTrimmedByVarFindFile) {
  TempDir dir;
  // The leading blank makes this a relative name that does not exist, unless it is trimmed off
  // first.
  const std::string padded = " " + dir.Write("data.txt", "abc") + " \t";
  EXPECT_FALSE(VarFileExists(Variant(padded), 0));
  WIN32_FIND_DATAA data;
  ASSERT_TRUE(VarFindFile(Variant(padded), data, 0));
  EXPECT_EQ(data.cFileName, "data.txt");
  EXPECT_EQ(data.nFileSizeLow, 3u);
}

// ---- VarFindFile

TEST(VarFindFile, AppliesTheOptionsToFilesAndFolders) {
  TempDir dir;
  const std::string file = dir.Write("data.txt", "12345");
  const std::string folder = dir.Path() + "/";
  struct Case {
    std::string name;
    std::uint8_t options;
    bool found;
  };
  // Each option refuses one kind of entry. FindRejectEmptyDir concerns folders only, so the file
  // passes it. A file name with a delimiter at its end is found as a file, and FindRejectNonDir
  // therefore still refuses it.
  const Case cases[] = {
      {folder, 0, true},
      {folder, FindRejectDir, false},
      {folder, FindRejectNonDir, true},
      {folder, FindRejectEmptyDir, false},  // every folder reports size 0
      {file, 0, true},
      {file, FindRejectDir, true},
      {file, FindRejectNonDir, false},
      {file, FindRejectEmptyDir, true},
      {file + "/", 0, true},  // found on the retry without the delimiter
      {file + "/", FindRejectNonDir, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " options " << int(c.options));
    WIN32_FIND_DATAA data;
    EXPECT_EQ(VarFindFile(Variant(c.name), data, c.options), c.found);
  }
}

TEST(VarFindFile, FillsTheFindRecordOfTheEntryFound) {
  TempDir dir;
  WIN32_FIND_DATAA data;
  // The name ends in a delimiter, so the record checked here is the one filled by the retry.
  ASSERT_TRUE(VarFindFile(Variant(dir.Write("data.txt", "12345") + "/"), data, 0));
  EXPECT_EQ(data.cFileName, "data.txt");
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);

  ASSERT_TRUE(VarFindFile(Variant(dir.Path() + "/"), data, 0));
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(VarFindFile, MissesMissingNamesEmptyTextsAndNonTexts) {
  TempDir dir;
  // Blanks alone are trimmed to an empty text, and a number is not turned into a name: none of
  // these reaches a file.
  const Variant names[] = {Variant(dir.File("missing")), Variant(dir.File("missing") + "/"), Variant(""),
                           Variant(" \t "), Variant(std::int32_t{5}), Variant()};
  for (const Variant& name : names) {
    SCOPED_TRACE(VarToStr(name));
    WIN32_FIND_DATAA data;
    EXPECT_FALSE(VarFindFile(name, data, 0));
  }
}

// Linux has no drive letters: a short name ending in the delimiter is found by the search alone,
// whatever the machine says of it as a drive.
TEST(VarFindFile, FindsNoBareDriveName) {
  TempDir dir;
  // Makes the short relative names below refer to the fresh folder. Declared after dir, it
  // restores the old working folder before dir is removed.
  const WorkingFolder inDir(dir.Path());
  // A pipe named f exists but is neither a regular file nor a folder, and the search must not
  // report it, with or without the delimiter.
  ASSERT_EQ(::mkfifo("f", 0600), 0);
  const unsigned driveTypes[] = {DRIVE_UNKNOWN, DRIVE_NO_ROOT_DIR, DRIVE_REMOVABLE, DRIVE_FIXED,
                                 DRIVE_REMOTE,  DRIVE_CDROM,       DRIVE_RAMDISK};
  for (const unsigned driveType : driveTypes) {
    for (const char* name : {"Q:/", "C:/", "f/", "f", "Q:"}) {
      SCOPED_TRACE(testing::Message() << name << " drive type " << driveType);
      ScriptedMachine machine;
      machine.driveType = driveType;
      WIN32_FIND_DATAA data;
      // A marker: a search that fails must leave the caller's record as it was.
      data.cFileName = "untouched";
      EXPECT_FALSE(VarFindFile(Variant(name), data, 0));
      EXPECT_EQ(data.cFileName, "untouched");
    }
  }
  // A folder of such a name is a folder like any other.
  ASSERT_TRUE(std::filesystem::create_directory("Q:"));
  WIN32_FIND_DATAA data;
  ASSERT_TRUE(VarFindFile(Variant("Q:/"), data, 0));
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

TEST(VarFindFile, NoDriveLetterIsFoundOnThisMachine) {
  // A folder called "C:" in the working folder would be found like any other, so the test first
  // makes sure there is none.
  ASSERT_FALSE(std::filesystem::exists("C:"));
  WIN32_FIND_DATAA data;
  EXPECT_FALSE(VarFindFile(Variant("C:/"), data, 0));
}

// Cut at its NUL the name would be "full", an existing file; no file has the whole name.
TEST(NameWithANulByte, IsNeitherAnExistingFileNorFound) {
  using namespace std::string_literals;
  TempDir dir;
  const std::string full = dir.Write("full", "kept");
  ASSERT_TRUE(VarFileExists(Variant(full), 1));
  // The s suffix keeps the bytes after the NUL, which a plain literal would lose. In the second
  // name, removing the delimiter for the retry leaves a NUL at the end, and even then nothing may
  // be found.
  const std::string names[] = {full + "\0junk"s, full + "\0/"s, full + "\0junk/"s, full + "\0"s};
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    EXPECT_FALSE(VarFileExists(Variant(name), 0));
    EXPECT_FALSE(VarFileExists(Variant(name), 1));
    if (name.back() == '\0') continue;  // see below
    WIN32_FIND_DATAA data;
    for (const std::uint8_t options : {0, 1, 2, 4}) {
      EXPECT_FALSE(VarFindFile(Variant(name), data, options));
    }
  }
  // VarFindFile trims control characters off the ends, a last NUL among them.
  WIN32_FIND_DATAA data;
  EXPECT_TRUE(VarFindFile(Variant(full + "\0"s), data, 0));
  // The searches must leave the file's content alone.
  EXPECT_EQ(dir.Read("full"), "kept");
}

// ---- SplitMilliseconds and FormatDuration

TEST(SplitMilliseconds, RaisesNegativeCountsByTwoToThe32LessOne) {
  struct Case {
    std::int64_t ms;
    std::int32_t days, hours, minutes, seconds, milliseconds;
  };
  // A negative count has 4294967295 added once. -1 becomes 4294967294, which is 49 d 17 h 2 m 47 s
  // 294 ms. -4294967296 becomes -1 and stays negative, so the parts can be negative too. The count
  // 2592000000, exactly 30 days, does not fit a signed 32-bit number.
  const Case cases[] = {
      {90061001, 1, 1, 1, 1, 1},
      {2592000000, 30, 0, 0, 0, 0},
      {-1, 49, 17, 2, 47, 294},
      {-4294967296, 0, 0, 0, 0, -1},
      {-4294967295 - 2 * 86400000 - 1000, -2, 0, 0, -1, 0},  // truncated toward zero
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ms);
    // No case expects 99, so an output the function fails to set is noticed.
    std::int32_t d = 99, h = 99, m = 99, s = 99, ms = 99;
    SplitMilliseconds(c.ms, d, h, m, s, ms);
    EXPECT_EQ(d, c.days);
    EXPECT_EQ(h, c.hours);
    EXPECT_EQ(m, c.minutes);
    EXPECT_EQ(s, c.seconds);
    EXPECT_EQ(ms, c.milliseconds);
  }
}

TEST(FormatDuration, WritesTheUnitsFromTheFirstOneThatIsNotZero) {
  struct Case {
    std::uint8_t flags;
    std::int64_t ms;
    const char* text;
  };
  constexpr std::int64_t day = 86400000, hour = 3600000;
  // The first unit written has no leading zero; later ones are filled to two digits, milliseconds
  // to three. Without bit 0 the milliseconds are dropped, not rounded: 59999 gives "59 s " and 999
  // an empty text. The blank at the end belongs to the result; among these cases it is absent only
  // after milliseconds filled with two zeros, as in "1 s 005 ms".
  const Case cases[] = {
      {0, 0, ""},
      {0, 999, ""},
      {0, 1000, "1 s "},
      {0, 59999, "59 s "},
      {0, 61000, "1 m 01 s "},
      {0, 3600000, "1 h 00 m 00 s "},
      {0, 10 * hour, "10 h 00 m 00 s "},
      {0, 90061001, "1 d 01 h 01 m 01 s "},
      {1, 90061001, "1 d 01 h 01 m 01 s 001 ms"},
      {0, 12 * day + 5 * hour, "12 d 05 h 00 m 00 s "},
      {0, 30 * day, "30 d 00 h 00 m 00 s "},
      {0, -1, "49 d 17 h 02 m 47 s "},
      {1, -1, "49 d 17 h 02 m 47 s 294 ms "},
      {1, 1234, "1 s 234 ms "},
      {1, 1050, "1 s 050 ms "},
      {1, 1005, "1 s 005 ms"},
      {1, 250, "250 ms "},
      {1, 5, "5 ms "},
      {1, 0, "0 ms "},
      {2, 1234, "1 s "},  // only bit 0 counts
      {3, 1234, "1 s 234 ms "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.ms << " flags " << int(c.flags));
    // Shows that the old text is replaced, not added to.
    std::string text = "left over";
    FormatDuration(c.flags, text, c.ms);
    EXPECT_EQ(text, c.text);
  }
}

// ---- VirtualAllocMem, VirtualRegionSize, VirtualFreeMem

TEST(VirtualAllocMem, SizesOfZeroOrLessGiveNullWithoutABox) {
  // A size of zero or less counts as nothing to do, unlike a refused request, which shows a box.
  ScriptedMachine machine;
  EXPECT_EQ(VirtualAllocMem(-1, 0), nullptr);
  EXPECT_EQ(VirtualAllocMem(-1, -4096), nullptr);
  EXPECT_TRUE(machine.boxes.empty());
}

TEST(VirtualAllocMem, FillsWithTheLowByteOfAPositiveFill) {
  struct Case {
    std::int32_t fill;
    unsigned char byte;
  };
  // 0x1FF is cut to its low byte 0xFF. A negative fill writes nothing and the new pages read as
  // zero: the low byte of -171 is 0x55, so a zero there proves that it was not used.
  const Case cases[] = {{0xAB, 0xAB}, {0x1FF, 0xFF}, {0, 0}, {-1, 0}, {-171, 0}};
  ScriptedMachine machine;  // a refusal must not raise a real box
  // One byte more than three pages, so the last byte checked lies on a fourth page.
  const std::int64_t size = 3 * PageSize() + 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    void* p = VirtualAllocMem(c.fill, size);
    ASSERT_NE(p, nullptr);
    const auto* bytes = static_cast<const unsigned char*>(p);
    EXPECT_EQ(bytes[0], c.byte);
    EXPECT_EQ(bytes[size - 1], c.byte);
    EXPECT_EQ(std::count(bytes, bytes + size, c.byte), size);
    EXPECT_TRUE(VirtualFreeMem(p, -1));
  }
}

TEST(VirtualRegionSize, IsTheRestOfTheBlockInWholePages) {
  ScriptedMachine machine;
  const std::int64_t page = PageSize();
  void* p = VirtualAllocMem(1, 2 * page + 1);
  ASSERT_NE(p, nullptr);
  // 2 pages and 1 byte take up 3 whole pages. An address 5 bytes into the second page counts from
  // that page's start, which leaves 2. The address just past the block gives 0, as does one that
  // was never allocated.
  EXPECT_EQ(VirtualRegionSize(p), 3 * page);
  EXPECT_EQ(VirtualRegionSize(static_cast<char*>(p) + page + 5), 2 * page);
  EXPECT_EQ(VirtualRegionSize(static_cast<char*>(p) + 3 * page), 0);
  int notABlock = 0;
  EXPECT_EQ(VirtualRegionSize(&notABlock), 0);
  EXPECT_EQ(VirtualRegionSize(nullptr), 0);
  EXPECT_TRUE(VirtualFreeMem(p, -1));
}

TEST(VirtualAllocMem, ARefusedRequestShowsTheSystemErrorAndGivesNull) {
  ScriptedMachine machine;
  // 2^62 bytes are more than a process can address, so the request fails on any machine. Error 12
  // is ENOMEM, with the system's own text for it.
  EXPECT_EQ(VirtualAllocMem(-1, std::int64_t{1} << 62), nullptr);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].caption, "System error");
  EXPECT_EQ(machine.boxes[0].text, "12 - Cannot allocate memory");
  EXPECT_EQ(machine.boxes[0].flags, MB_TASKMODAL);
}

TEST(VirtualAllocMem, ARequestOfFourGigabytesOrMoreIsNeverCutShort) {
  ScriptedMachine machine;
  // Cut to 32 bits, this size would be 1.
  const std::int64_t size = (std::int64_t{1} << 32) + 1;
  void* p = VirtualAllocMem(-1, size);
  // A machine may be unable to give so much. A refusal reported by one box is accepted, and the
  // test ends there.
  if (!p) {
    EXPECT_EQ(machine.boxes.size(), 1u);
    return;
  }
  EXPECT_GE(VirtualRegionSize(p), size);
  // Touches the last byte, which would lie outside a block that had been cut short.
  static_cast<char*>(p)[size - 1] = 7;
  EXPECT_TRUE(VirtualFreeMem(p, -1));
}

TEST(VirtualFreeMem, ReleasesTheBlockAndNullsThePointer) {
  const std::int64_t page = PageSize();
  // The size has no influence: even 1 byte releases both pages, and 100 pages do not make the call
  // fail.
  const std::int64_t sizes[] = {-1, 1, page, 100 * page};  // a part, the whole, more than the whole
  for (const std::int64_t size : sizes) {
    SCOPED_TRACE(size);
    ScriptedMachine machine;
    void* p = VirtualAllocMem(1, 2 * page);
    ASSERT_NE(p, nullptr);
    // The call sets p to null, so the address is kept for the check that nothing is left there.
    const void* base = p;
    EXPECT_TRUE(VirtualFreeMem(p, size));
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(VirtualRegionSize(base), 0);
  }
}

TEST(VirtualFreeMem, ANullPointerIsAlreadyFree) {
  void* p = nullptr;
  EXPECT_TRUE(VirtualFreeMem(p, -1));
  EXPECT_EQ(p, nullptr);
}

// Only the start address of a block can be freed, and the pointer is nulled even when the call
// fails.
TEST(VirtualFreeMem, FailsForWhatIsNoBlockButStillNullsThePointer) {
  ScriptedMachine machine;
  const std::int64_t page = PageSize();
  void* block = VirtualAllocMem(1, 2 * page);
  ASSERT_NE(block, nullptr);
  int notABlock = 0;
  void* pointers[] = {&notABlock, static_cast<char*>(block) + page};  // the second is inside a block
  // p is a copy of the array's element, so nulling it touches neither the array nor block.
  for (void* p : pointers) {
    EXPECT_FALSE(VirtualFreeMem(p, -1));
    EXPECT_EQ(p, nullptr);
  }
  // The attempt from inside left the block whole, so it can still be freed from its start.
  EXPECT_TRUE(VirtualFreeMem(block, -1));
}
