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
  EXPECT_EQ(data.ftLastWriteTime, st.st_mtime);
  EXPECT_TRUE(FindClose(h));
}

TEST(FindFirstFileA, SplitsASizeBeyondFourGigabytesIntoHalves) {
  TempDir dir;
  const std::string file = dir.File("big.bz2");
  const off_t size = (off_t{5} << 30) + 7;  // sparse: no disk space is used
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_GE(fd, 0);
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
  for (const std::string& name : {dir.File("missing.txt"), dir.File("*"), fifo, dangling, std::string("/dev/null"), std::string()}) {
    SCOPED_TRACE(name);
    WIN32_FIND_DATAA data;
    data.cFileName = "untouched";
    errno = 0;
    EXPECT_EQ(FindFirstFileA(name.c_str(), &data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(data.cFileName, "untouched");
    if (!name.empty()) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ENOENT));
    }
  }
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

// ---- Virtual memory ------------------------------------------------------------------------------

SIZE_T Page() { return static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE)); }

MEMORY_BASIC_INFORMATION Query(const void* address) {
  MEMORY_BASIC_INFORMATION info;
  EXPECT_EQ(VirtualQuery(address, &info, sizeof info), sizeof info);
  return info;
}

TEST(VirtualAlloc, CommitsZeroedPagesRoundedUp) {
  const SIZE_T page = Page();
  const SIZE_T size = 2 * page + 1;
  auto* p = static_cast<unsigned char*>(VirtualAlloc(nullptr, size, MEM_COMMIT, PAGE_READWRITE));
  ASSERT_NE(p, nullptr);
  for (SIZE_T i = 0; i < 3 * page; ++i) ASSERT_EQ(p[i], 0) << i;
  std::memset(p, 0xAB, 3 * page);  // the whole rounded region is writable

  const MEMORY_BASIC_INFORMATION whole = Query(p);
  EXPECT_EQ(whole.BaseAddress, p);
  EXPECT_EQ(whole.RegionSize, 3 * page);
  EXPECT_EQ(whole.State, MEM_COMMIT);

  const MEMORY_BASIC_INFORMATION inner = Query(p + page + 10);
  EXPECT_EQ(inner.BaseAddress, p + page);
  EXPECT_EQ(inner.RegionSize, 2 * page);

  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
}

TEST(VirtualAlloc, RefusesBadRequests) {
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
  EXPECT_TRUE(VirtualFree(p, 2 * page, MEM_DECOMMIT));
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[2 * page - 1], 0);

  EXPECT_FALSE(VirtualFree(p + page, 0, MEM_RELEASE));  // not the block's base
  EXPECT_FALSE(VirtualFree(p, page, MEM_RELEASE));      // a release takes size 0
  EXPECT_EQ(Query(p).RegionSize, 2 * page);             // still there after the refusals

  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  MEMORY_BASIC_INFORMATION info;
  EXPECT_EQ(VirtualQuery(p, &info, sizeof info), 0u);
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));  // a second release
}

TEST(VirtualFree, RefusesPointersItDidNotHandOut) {
  int onStack = 0;
  MEMORY_BASIC_INFORMATION info;
  for (void* p : {static_cast<void*>(&onStack), static_cast<void*>(nullptr)}) {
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
  EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ENOENT, 0, small, sizeof small, nullptr), 5u);
  EXPECT_EQ(std::string(small), "No su");
}

TEST(FormatMessageA, ReturnsZeroForAnUnknownNumber) {
  char buffer[256] = "untouched";
  for (DWORD code : {DWORD{99999}, DWORD{0xFFFFFFFF}}) {
    EXPECT_EQ(FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, code, 0, buffer, sizeof buffer, nullptr), 0u) << code;
  }
  EXPECT_EQ(FormatMessageA(0, nullptr, ENOENT, 0, buffer, sizeof buffer, nullptr), 0u);
  EXPECT_EQ(std::string(buffer), "untouched");
}

TEST(GlobalMemoryStatus, ClampsTheAvailableMemoryToThirtyTwoBits) {
  ScriptedMachine machine;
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
  EXPECT_EQ(GetDriveTypeA(""), DRIVE_NO_ROOT_DIR);
  EXPECT_EQ(GetDriveTypeA(nullptr), DRIVE_NO_ROOT_DIR);
}

}  // namespace
