/*
 * Checks 64-bit positioning, error reporting and share modes of TStream64 and FileSeek64 against
 * real files. Each test builds its input through the fixture, opens a stream on it and compares
 * sizes, positions, bytes or exceptions with literal values. Several tests are sequences in which
 * a call starts from the position, or the open holders, left by the one before, so their
 * statements cannot be reordered freely.
 */
#include "system/Stream64.h"

#include "tests/support/ReadFault.h"
#include "tests/support/TempDir.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// 2^32, the first offset that needs more than 32 bits. Cut to 32 bits it would become 0, and k5GiB
// would become 1073741824, so a truncated value cannot pass for the right one.
constexpr std::int64_t k4GiB = 4294967296;
constexpr std::int64_t k5GiB = 5368709120;

class Stream64Test : public testing::Test {
 protected:
  // A file of `size` bytes that holds no data blocks, so a 5 GiB file costs nothing.
  std::string SparseFile(const std::string& name, std::int64_t size) const {
    const std::string path = dir.File(name);
    // resize_file needs an existing file, so the empty one is written first. The added range reads
    // back as zero bytes.
    std::filesystem::resize_file(dir.Write(name, ""), static_cast<std::uintmax_t>(size));
    return path;
  }

  // GoogleTest builds a new fixture for each test, so names such as "big" can be reused without
  // clashing.
  TempDir dir;
};

TEST_F(Stream64Test, SizeAndPositionsBeyond4GiBAreExact) {
  TStream64 stream(SparseFile("big", k5GiB), fmOpenRead | fmShareDenyWrite);
  EXPECT_EQ(stream.GetSize64(), k5GiB);
  EXPECT_EQ(stream.GetPosition64(), 0);

  EXPECT_EQ(stream.SetPosition64(k4GiB), k4GiB);
  EXPECT_EQ(stream.GetPosition64(), k4GiB);

  stream.SetPosition64(k4GiB + 7);
  // Asking for the size between the move and the position check shows that the query leaves the
  // position alone.
  EXPECT_EQ(stream.GetSize64(), k5GiB);
  EXPECT_EQ(stream.GetPosition64(), k4GiB + 7);
}

TEST_F(Stream64Test, ReadingAfterA64BitMoveReadsFromThere) {
  const std::string path = SparseFile("big", k5GiB);
  {
    // The inner scope closes the writer before the reader opens. The marker starts one byte past 4
    // GiB, so the read below must return one zero byte from the hole and then the six letters.
    TStream64 writer(path, fmOpenWrite);
    writer.SetPosition64(k4GiB + 1);
    writer.WriteBuffer("marker", 6);
  }
  TStream64 stream(path, fmOpenRead);
  stream.SetPosition64(k4GiB);
  char bytes[7] = {};
  stream.ReadBuffer(bytes, 7);
  // The explicit length is needed because the literal starts with a NUL, which would otherwise end
  // the string at once.
  EXPECT_EQ(std::string(bytes, 7), std::string("\0marker", 7));
  EXPECT_EQ(stream.GetPosition64(), k4GiB + 7);
}

TEST_F(Stream64Test, AnEmptyFileHasSizeZero) {
  TStream64 stream(dir.Write("empty", ""), fmOpenRead);
  EXPECT_EQ(stream.GetSize64(), 0);
  EXPECT_EQ(stream.GetPosition64(), 0);
}

TEST_F(Stream64Test, FileSeek64CountsFromEachOrigin) {
  TStream64 stream(SparseFile("big", k5GiB), fmOpenRead);
  EXPECT_EQ(FileSeek64(stream.Handle(), FILE_BEGIN, k4GiB), k4GiB);
  // Relative to the position set by the previous call, hence k4GiB + 10.
  EXPECT_EQ(FileSeek64(stream.Handle(), FILE_CURRENT, 10), k4GiB + 10);
  EXPECT_EQ(FileSeek64(stream.Handle(), FILE_END, -10), k5GiB - 10);
}

TEST_F(Stream64Test, AReadErrorIsToldApartFromTheFileEnd) {
  const std::string path = dir.Write("data", std::string(1000, 'x'));
  TStream64 stream(path, fmOpenRead);
  char buffer[600];
  ReadFault fault(path, 500);
  EXPECT_EQ(stream.Read(buffer, 600), 500);  // what lies before the bad range, then the failure
  EXPECT_EQ(stream.ReadError(), EIO);
  // The position is now 500, where the fault begins, so nothing is read. The count of 0 looks like
  // the file end; only ReadError tells them apart.
  EXPECT_EQ(stream.Read(buffer, 600), 0);
  EXPECT_EQ(stream.ReadError(), EIO);
  EXPECT_EQ(fault.Failures(), 2);
}

TEST_F(Stream64Test, TheFileEndIsNoReadError) {
  const std::string path = dir.Write("data", std::string(100, 'x'));
  TStream64 stream(path, fmOpenRead);
  char buffer[600];
  EXPECT_EQ(stream.Read(buffer, 600), 100);
  EXPECT_EQ(stream.ReadError(), 0);
  EXPECT_EQ(stream.Read(buffer, 600), 0);
  EXPECT_EQ(stream.ReadError(), 0);
}

TEST_F(Stream64Test, AFailedMoveGivesMinusOne) {
  EXPECT_EQ(FileSeek64(-1, FILE_BEGIN, 0), -1);
  TStream64 stream(dir.Write("small", "abc"), fmOpenRead);
  stream.SetPosition64(2);
  // A target before the start of the file is refused, and the position stays at 2.
  EXPECT_EQ(FileSeek64(stream.Handle(), FILE_BEGIN, -1), -1);
  EXPECT_EQ(stream.GetPosition64(), 2);

  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // A pipe cannot seek, so even a move by zero fails.
  EXPECT_EQ(FileSeek64(pipeEnds[0], FILE_CURRENT, 0), -1);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
}

// An input held open while denying writes cannot be created over or opened for writing by this
// process; reading it stays allowed, also through another name of the same file.
TEST_F(Stream64Test, AFileHeldDenyingWritesRefusesWritersUntilItIsClosed) {
  const std::string path = dir.Write("input", "compressed");
  const std::string link = dir.File("link");
  std::filesystem::create_hard_link(path, link);
  auto holder = std::make_unique<TStream64>(path, fmOpenRead | fmShareDenyWrite);
  auto second = std::make_unique<TStream64>(path, fmOpenRead | fmShareDenyWrite);

  EXPECT_THROW(TStream64(path, fmCreate), EFCreateError);
  EXPECT_THROW(TStream64(link, fmCreate), EFCreateError);
  EXPECT_THROW(TStream64(path, fmOpenWrite), EFOpenError);
  EXPECT_THROW(TStream64(path, fmOpenReadWrite), EFOpenError);
  EXPECT_NO_THROW(TStream64(link, fmOpenRead));
  // The refused fmCreate attempts must fail before truncating, or the contents would be gone here.
  EXPECT_EQ(dir.Read("input"), "compressed");

  holder.reset();
  EXPECT_THROW(TStream64(path, fmCreate), EFCreateError) << "the second holder still denies writes";
  second.reset();
  // The temporary stream closes at the end of this statement, leaving the file emptied for the
  // check below.
  EXPECT_NO_THROW(TStream64(path, fmCreate));
  EXPECT_EQ(dir.Read("input"), "");
}

TEST_F(Stream64Test, OpeningFailuresRaiseThePlatformTexts) {
  struct Case {
    const char* what;
    std::string name;
    std::uint16_t mode;
    std::string text;
  };
  const std::string missing = dir.File("missing");
  const std::string folder = dir.Path();
  const Case cases[] = {
      {"missing file", missing, fmOpenRead, "Cannot open file " + missing},
      {"folder read", folder, fmOpenRead | fmShareDenyWrite, "Cannot open file " + folder},
      {"folder created", folder, fmCreate, "Cannot create file " + folder},
      {"missing folder", dir.File("no/such"), fmCreate, "Cannot create file " + dir.File("no/such")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      TStream64 stream(c.name, c.mode);
      // Reached only if no exception was thrown. The failure is non-fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << "opened";
    } catch (const Exception& error) {
      EXPECT_EQ(error.Message(), c.text);
    }
  }
}

}  // namespace
