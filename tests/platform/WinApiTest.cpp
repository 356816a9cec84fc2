#include "platform/os/WinApi.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

// The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
// High 1 and low 7 give 4 294 967 303.
std::uint64_t SizeOf(const WIN32_FIND_DATAA& data) {
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

// ---- FindFirstFileA -----------------------------------------------------------------------------

TEST(FindFirstFileA, FindsAFileWithItsSizeAndAttributes) {
  TempDir dir;
  const std::string file = dir.Write("data.bz2", std::string(1234, 'x'));
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA(file.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  EXPECT_EQ(data.nFileSizeLow, 1234u);
  EXPECT_EQ(data.cFileName, "data.bz2");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(data.ftLastWriteTime, (FILETIME{st.st_mtim.tv_sec, static_cast<std::int32_t>(st.st_mtim.tv_nsec)}));
  EXPECT_TRUE(FindClose(h));
}

// Two writes within one second differ only in their nanoseconds; the record must tell them apart.
TEST(FindFirstFileA, KeepsTheAccessAndWriteTimesToTheNanosecond) {
  TempDir dir;
  const std::string file = dir.Write("list.txt", "a\r\n");
  const timespec times[2] = {{1700000000, 123456789}, {1700000000, 123456790}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  WIN32_FIND_DATAA data;
  ASSERT_NE(FindFirstFileA(file.c_str(), &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.ftLastAccessTime, (FILETIME{1700000000, 123456789}));
  EXPECT_EQ(data.ftLastWriteTime, (FILETIME{1700000000, 123456790}));
  EXPECT_FALSE(data.ftLastAccessTime == data.ftLastWriteTime);
}

TEST(FindFirstFileA, TellsWhichFileANameLeadsTo) {
  TempDir dir;
  const std::string file = dir.Write("List.txt", "a");
  const std::string other = dir.Write("list.txt", "a");
  const std::string link = dir.File("link");
  const std::string second = dir.File("second");
  std::filesystem::create_symlink(file, link);
  std::filesystem::create_hard_link(file, second);
  WIN32_FIND_DATAA a, b;
  ASSERT_NE(FindFirstFileA(file.c_str(), &a), INVALID_HANDLE_VALUE);
  for (const std::string& same : {link, second}) {
    SCOPED_TRACE(same);
    ASSERT_NE(FindFirstFileA(same.c_str(), &b), INVALID_HANDLE_VALUE);
    EXPECT_EQ(a.nDevice, b.nDevice);
    EXPECT_EQ(a.nInode, b.nInode);
  }
  ASSERT_NE(FindFirstFileA(other.c_str(), &b), INVALID_HANDLE_VALUE);
  EXPECT_EQ(a.nDevice, b.nDevice);
  EXPECT_NE(a.nInode, b.nInode) << "a name differing only in case is another file";
}

TEST(FindFirstFileA, SplitsASizeBeyondFourGigabytesIntoHalves) {
  TempDir dir;
  const std::string file = dir.File("big.bz2");
  // 5 GiB + 7 is 1 × 2^32 + 2^30 + 7, so the high half is 1 and the low half 2^30 + 7. The odd 7
  // would expose a rounded low half.
  const off_t size = (off_t{5} << 30) + 7;  // sparse: no disk space is used
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
  // The result is kept, not checked on the spot, so that the descriptor is closed before the test
  // can skip.
  const bool grown = ::ftruncate(fd, size) == 0;
  ::close(fd);
  if (!grown) GTEST_SKIP() << "the file system cannot hold a 5 GiB file";
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA(file.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.nFileSizeHigh, 1u);
  EXPECT_EQ(data.nFileSizeLow, (1u << 30) + 7);
  EXPECT_EQ(SizeOf(data), static_cast<std::uint64_t>(size));
  FindClose(h);
}

// The user's own file: its mode alone decides.
TEST(FindFirstFileA, MarksAFileWithoutWriteAccessReadOnly) {
  for (const mode_t mode : {0444, 0644}) {
    SCOPED_TRACE(mode);
    TempDir dir;
    const std::string file = dir.Write("ro.txt", "x");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(file.c_str(), 65534, 65534), 0);
    }
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
    WIN32_FIND_DATAA data;
    const HANDLE h = FindFirstFileA(file.c_str(), &data);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    EXPECT_EQ((data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0, mode == 0444);
    EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    FindClose(h);
  }
}

TEST(FindFirstFileA, FindsAFolderWithSizeZero) {
  TempDir dir;
  dir.Write("inside.txt", std::string(5000, 'x'));
  WIN32_FIND_DATAA data;
  // A leftover value shows that the call itself sets the size of a folder to zero.
  data.nFileSizeLow = 99;
  const HANDLE h = FindFirstFileA(dir.Path().c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_TRUE(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_FALSE(data.dwFileAttributes & FILE_ATTRIBUTE_VOLUME_LABEL);
  EXPECT_EQ(SizeOf(data), 0u);
  EXPECT_EQ(data.cFileName, std::filesystem::path(dir.Path()).filename().string());
  FindClose(h);
}

TEST(FindFirstFileA, FollowsASymlinkToAFile) {
  TempDir dir;
  const std::string target = dir.Write("target.txt", "twelve bytes");
  const std::string link = dir.File("link.txt");
  ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);
  WIN32_FIND_DATAA data;
  const HANDLE h = FindFirstFileA(link.c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // Attributes and size come from the target, whose text has 12 characters, while the name stays
  // that of the link.
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(SizeOf(data), 12u);
  EXPECT_EQ(data.cFileName, "link.txt");
  FindClose(h);
}

TEST(FindFirstFileA, DoesNotFindMissingNamesOrSpecialFiles) {
  TempDir dir;
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string dangling = dir.File("dangling");
  ASSERT_EQ(::symlink(dir.File("gone").c_str(), dangling.c_str()), 0);
  // The pipe and /dev/null exist, so a plain stat succeeds on them; they still have to be reported
  // as ENOENT, like a missing name. The star finds nothing although the folder has entries.
  for (const std::string& name : {dir.File("missing.txt"), dir.File("*"), fifo, dangling, std::string("/dev/null"), std::string()}) {
    SCOPED_TRACE(name);
    WIN32_FIND_DATAA data;
    // A failed search must leave the caller's structure as it was.
    data.cFileName = "untouched";
    errno = 0;
    EXPECT_EQ(FindFirstFileA(name.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "untouched");
    // For the empty name just the failure is fixed, not the error number.
    if (!name.empty()) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    }
  }
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

// ---- DeleteFileA --------------------------------------------------------------------------------

TEST(DeleteFileA, RemovesALinkItselfAndFailsForNothing) {
  TempDir dir;
  const std::string target = dir.Write("target", "kept");
  const std::string link = dir.File("link");
  std::filesystem::create_symlink(target, link);
  EXPECT_TRUE(DeleteFileA(link.c_str()));
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  EXPECT_EQ(dir.Read("target"), "kept");
  EXPECT_TRUE(DeleteFileA(target.c_str()));
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(DeleteFileA(target.c_str()));
  EXPECT_FALSE(DeleteFileA(nullptr));
}

// ---- SetFileTime --------------------------------------------------------------------------------

TEST(SetFileTime, SetsAccessAndWriteTimesOfAnOpenFileToTheNanosecond) {
  TempDir dir;
  const std::string file = dir.Write("list.Rni", "VsInd");
  const int fd = ::open(file.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  const FILETIME creation{5, 5}, access{1600000000, 1}, write{1600000001, 999999999};
  EXPECT_TRUE(SetFileTime(fd, &creation, &access, &write));
  struct stat st {};
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1600000000);
  EXPECT_EQ(st.st_atim.tv_nsec, 1);
  EXPECT_EQ(st.st_mtim.tv_sec, 1600000001);
  EXPECT_EQ(st.st_mtim.tv_nsec, 999999999);

  const FILETIME later{1600000100, 7};
  EXPECT_TRUE(SetFileTime(fd, nullptr, nullptr, &later));
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_atim.tv_sec, 1600000000) << "a null time is left as it is";
  EXPECT_EQ(st.st_mtim.tv_nsec, 7);
  ::close(fd);
  EXPECT_FALSE(SetFileTime(fd, nullptr, &later, &later)) << "a closed descriptor";
}

// ---- CompareStringA / CompareStringW ------------------------------------------------------------

constexpr DWORD kCase = NORM_IGNORECASE, kMarks = NORM_IGNORENONSPACE, kSymbols = NORM_IGNORESYMBOLS;

TEST(CompareStringA, AnswersEqualityUnderTheFoldsOfItsFlags) {
  struct Case {
    std::string a, b;
    DWORD flags;
    bool equal;
  };
  const Case cases[] = {
      {"abc", "abc", 0, true},
      {"abc", "ABC", 0, false},
      {"abc", "ABC", kCase, true},
      {"\xC9t\xE9", "\xE9T\xC9", kCase, true},                    // Latin-1 letters fold
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", kCase, true},      // the code page's own letter pairs
      {"\x8A\x8C\x8E\x9F", "\x9A\x9C\x9E\xFF", 0, false},
      {"\xD7", "\xF7", kCase, false},                             // no case pair
      {"\xDF", "SS", kCase, false},
      {"caf\xE9", "cafe", 0, false},
      {"caf\xE9", "cafe", kMarks, true},
      {"\xC5ngstr\xF6m", "angstrom", kMarks, false},
      {"\xC5ngstr\xF6m", "angstrom", kMarks | kCase, true},
      {"\x8A\x9E\x9F", "SzY", kMarks, true},
      {"\xD8", "O", kMarks, false},                               // a letter of its own, no mark on O
      {"a-b c!", "abc", 0, false},
      {"a-b c!", "abc", kSymbols, true},
      {"\x80 5,00", "500", kSymbols, true},                       // euro sign, blank and comma are symbols
      {"\xB2\xB5", "", kSymbols, false},                          // superscript two and micro sign stay
      {"x\xD7y", "xy", kSymbols, true},
      {"abc", "abc", NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH, true},
      {"abc", "ABC", NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH, false},
      {"", "", 0, true},
      {"a", "", 0, false},
      {std::string("a\0b", 3), std::string("a\0b", 3), 0, true},
      {std::string("a\0b", 3), std::string("a\0c", 3), 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("'" + c.a + "' against '" + c.b + "', flags " + std::to_string(c.flags));
    const int forward = CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.a.data(), static_cast<int>(c.a.size()),
                                       c.b.data(), static_cast<int>(c.b.size()));
    const int backward = CompareStringA(LOCALE_USER_DEFAULT, c.flags, c.b.data(), static_cast<int>(c.b.size()),
                                        c.a.data(), static_cast<int>(c.a.size()));
    EXPECT_EQ(forward == CSTR_EQUAL, c.equal);
    EXPECT_EQ(backward == CSTR_EQUAL, c.equal);
    EXPECT_NE(forward, 0);
    if (!c.equal) {
      EXPECT_EQ(forward + backward, CSTR_LESS_THAN + CSTR_GREATER_THAN) << "opposite orders";
    }
  }
}

TEST(CompareStringA, ReadsUpToAZeroForLengthMinusOneAndRefusesANullText) {
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abc", -1, "abcdef", 3), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, "abc", -1, "abd", -1), CSTR_LESS_THAN);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, 0, "", 0), CSTR_EQUAL);
  EXPECT_EQ(CompareStringA(LOCALE_USER_DEFAULT, 0, nullptr, 2, "ab", 2), 0);
}

TEST(CompareStringW, FoldsTheSameRepertoireAndDropsCombiningMarks) {
  struct Case {
    std::u16string a, b;
    DWORD flags;
    bool equal;
  };
  const Case cases[] = {
      {u"Stra\u00DFe", u"STRA\u00DFE", kCase, true},
      {u"\u0160\u0152\u0178", u"\u0161\u0153\u00FF", kCase, true},
      {u"\u20AC", u"\u20AC", 0, true},
      {u"e\u0301", u"e", 0, false},
      {u"e\u0301", u"\u00E9", kMarks, true},  // decomposed and precomposed forms meet at the base letter
      {u"\u03A9", u"\u03C9", kCase, false},   // outside the code page: compared as they are
      {u"\U0001F600x", u"\U0001F600x", 0, true},
      {u"\U0001F600x", u"x", kSymbols, true},
      {u"\U0001F600x", u"x", 0, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE("case " + std::to_string(i));
    const int result = CompareStringW(LOCALE_USER_DEFAULT, c.flags, c.a.data(), static_cast<int>(c.a.size()),
                                      c.b.data(), static_cast<int>(c.b.size()));
    EXPECT_EQ(result == CSTR_EQUAL, c.equal);
  }
}

TEST(AnsiToWide, DecodesTheCodePageWithItsOwnTableForTheHighControls) {
  EXPECT_EQ(AnsiToWide("a\x80\x81\x9F\xA0\xFF"), u"a\u20AC\u0081\u0178\u00A0\u00FF");
  EXPECT_EQ(AnsiToWide(""), u"");
}

// ---- Virtual memory ------------------------------------------------------------------------------

SIZE_T Page() { return static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE)); }

// For addresses inside a live block. VirtualQuery returns the number of bytes it filled in, and 0
// for an address it does not know.
MEMORY_BASIC_INFORMATION Query(const void* address) {
  MEMORY_BASIC_INFORMATION info;
  EXPECT_EQ(VirtualQuery(address, &info, sizeof info), sizeof info);
  return info;
}

TEST(VirtualAlloc, CommitsZeroedPagesRoundedUp) {
  const SIZE_T page = Page();
  // One byte over two pages takes a third: with pages of 4096 bytes, 8193 becomes 12288.
  const SIZE_T size = 2 * page + 1;
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  // ASSERT stops at the first byte that is not zero instead of reporting thousands of them.
  for (SIZE_T i = 0; i < 3 * page; ++i) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0xAB, 3 * page);  // the whole rounded region is writable

  const MEMORY_BASIC_INFORMATION whole = Query(p);
  EXPECT_EQ(whole.BaseAddress, p);
  EXPECT_EQ(whole.RegionSize, 3 * page);
  EXPECT_EQ(whole.State, MEM_COMMIT);

  // An inner address is rounded down to its page, and the region is counted from there to the end
  // of the block: 3 pages less the first one.
  const MEMORY_BASIC_INFORMATION inner = Query(p + page + 10);
  EXPECT_EQ(inner.BaseAddress, p + page);
  EXPECT_EQ(inner.RegionSize, 2 * page);

  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualAlloc, RefusesBadRequests) {
  // Each request spoils one thing: no size, a reservation without a commit, a protection other
  // than PAGE_READWRITE, and a size that would overflow when rounded up to whole pages.
  EXPECT_EQ(VirtualAlloc(nullptr, 0, MEM_COMMIT, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 100, MEM_RESERVE, PAGE_READWRITE), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, 100, MEM_COMMIT, 0x02), nullptr);
  EXPECT_EQ(VirtualAlloc(nullptr, SIZE_MAX, MEM_COMMIT, PAGE_READWRITE), nullptr);
}

TEST(VirtualFree, DecommitZeroesAndReleaseForgetsTheBlock) {
  const SIZE_T page = Page();
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, 2 * page, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  std::memset(p, 0x5A, 2 * page);
  // After a decommit the pages stay mapped and can still be read, now as zeros; the block lives on
  // until its release.
  EXPECT_TRUE(VirtualFree(p, 2 * page, MEM_DECOMMIT));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2 * page - 1], 0);

  EXPECT_FALSE(VirtualFree(p + page, 0, MEM_RELEASE));  // not the block's base
  EXPECT_FALSE(VirtualFree(p, page, MEM_RELEASE));      // a release takes size 0
  EXPECT_EQ(Query(p).RegionSize, 2 * page);             // still there after the refusals

  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  MEMORY_BASIC_INFORMATION info;
  // The old pointer serves as a mere number here; its memory must not be touched after the
  // release.
  EXPECT_EQ(VirtualQuery(p, &info, sizeof info), 0u);
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));  // a second release
}

TEST(VirtualFree, RefusesPointersItDidNotHandOut) {
  int onStack = 0;
  MEMORY_BASIC_INFORMATION info;
  for (void* p : {static_cast<void*>(&onStack), static_cast<void*>(nullptr)}) {
    // Cleared in each round, so that EINVAL must come from the release just below.
    errno = 0;
    EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(EINVAL));
    EXPECT_FALSE(VirtualFree(p, 0, MEM_DECOMMIT));
    EXPECT_EQ(VirtualQuery(p, &info, sizeof info), 0u);
  }
}

// ---- FormatMessageA / GlobalMemoryStatus / GetDriveTypeA ----------------------------------------

TEST(FormatMessageA, GivesTheSystemTextOfAnErrno) {
  char buffer[256];
  const DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ENOENT, 0, buffer, sizeof buffer, nullptr);
  EXPECT_EQ(std::string(buffer), "No such file or directory");
  EXPECT_EQ(n, std::strlen(buffer));

  char small[6];
  // Six bytes hold five characters and the terminator: a text that is too long is cut, and the
  // count leaves the terminator out.
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ENOENT, 0, small, sizeof small, nullptr), 5u);
  EXPECT_EQ(std::string(small), "No su");
}

TEST(FormatMessageA, ReturnsZeroForAnUnknownNumber) {
  char buffer[256] = "untouched";
  // 0xFFFFFFFF is -1 as a signed int. A made-up text such as "Unknown error 99999" from the C
  // library must not be passed on as a message.
  for (DWORD code : {DWORD{99999}, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, sizeof buffer, nullptr), 0u) << code;
  }
  // Without the system flag even a known number gives no text.
  EXPECT_EQ(FormatMessageA(0, nullptr, ENOENT, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(std::string(buffer), "untouched");
}

TEST(GlobalMemoryStatus, ClampsTheAvailableMemoryToThirtyTwoBits) {
  ScriptedMachine machine;
  // The values lie below the limit, on it, one above it and far above it. Plain truncation would
  // turn both 2^32 and 40 GiB into 0, since 40 GiB is 10 × 2^32.
  for (const auto& [available, reported] : {std::pair<std::uint64_t, DWORD>{123456789, 123456789},
                                            {0xFFFFFFFFull, 0xFFFFFFFFu},
                                            {0x100000000ull, 0xFFFFFFFFu},
                                            {40ull << 30, 0xFFFFFFFFu}}) {
    machine.availablePhysicalMemory = available;
    MEMORYSTATUS status;
    GlobalMemoryStatus(&status);
    EXPECT_EQ(status.dwAvailPhys, reported) << available;
  }
}

TEST(GetDriveTypeA, AnswersFixedForAFolderAndNoRootForNothing) {
  TempDir dir;
  EXPECT_EQ(GetDriveTypeA(dir.Path().c_str()), DRIVE_FIXED);
  EXPECT_EQ(GetDriveTypeA(dir.File("missing").c_str()), DRIVE_NO_ROOT_DIR);
  // An empty or null path is answered like a missing folder.
  EXPECT_EQ(GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
