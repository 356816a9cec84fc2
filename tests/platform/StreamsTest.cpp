#include "platform/rtl/Streams.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <memory>
#include <string>

#include <gtest/gtest.h>

namespace {

// The text store's modes: shared read, update, create; and the cache's write with full sharing.
constexpr std::uint16_t kSharedRead = fmOpenRead | fmShareDenyNone, kUpdate = fmOpenReadWrite | fmShareDenyWrite,
                        kWriteShared = fmOpenWrite | fmShareDenyNone;

bool Opens(const std::string& path, std::uint16_t mode) {
  try {
    TFileStream stream(path, mode);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// A second open of a file this process holds succeeds exactly when neither open denies what the
// other one does, also through a second name of the same file.
TEST(FileStreamSharing, ASecondOpenPassesOnlyWhatTheFirstShares) {
  struct Case {
    const char* what;
    std::uint16_t held, second;
    bool opens;
  };
  const Case cases[] = {
      {"update, then shared read", kUpdate, kSharedRead, true},
      {"update, then update", kUpdate, kUpdate, false},
      {"update, then a writer that shares", kUpdate, kWriteShared, false},
      {"update, then create", kUpdate, fmCreate, false},
      {"shared read, then update", kSharedRead, kUpdate, true},
      {"shared read, then a writer", kSharedRead, kWriteShared, true},
      {"a writer that shares, then update", kWriteShared, kUpdate, false},
      {"a writer that shares, then shared read", kWriteShared, kSharedRead, true},
      {"create, then shared read", fmCreate, kSharedRead, false},
      {"create, then a writer that shares", fmCreate, kWriteShared, false},
      {"exclusive, then plain read", fmOpenRead | fmShareExclusive, fmOpenRead, false},
      {"exclusive, then a writer that shares", fmOpenWrite | fmShareExclusive, kWriteShared, false},
      {"plain read, then exclusive", fmOpenRead, fmOpenRead | fmShareExclusive, false},
      {"plain read, then plain write", fmOpenRead, fmOpenWrite, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::string path = dir.Write("list.txt", "text");
    const std::string link = dir.File("other-name");
    std::filesystem::create_hard_link(path, link);
    {
      TFileStream held(path, c.held);
      EXPECT_EQ(Opens(path, c.second), c.opens);
      EXPECT_EQ(Opens(link, c.second), c.opens);
    }
    EXPECT_TRUE(Opens(path, c.second)) << "the file is free once the first open is closed";
  }
}

TEST(FileStreamSharing, ARefusedOpenNamesTheFileAndLeavesItsBytes) {
  TempDir dir;
  const std::string path = dir.Write("list.txt", "text");
  auto held = std::make_unique<TFileStream>(path, kUpdate);
  try {
    TFileStream second(path, fmCreate);
    FAIL() << "create over a file held in update mode";
  } catch (const EFCreateError& e) {
    EXPECT_EQ(e.Message(), "Cannot create file " + path);
  }
  try {
    TFileStream second(path, kUpdate);
    FAIL() << "a second update open";
  } catch (const EFOpenError& e) {
    EXPECT_EQ(e.Message(), "Cannot open file " + path);
  }
  EXPECT_EQ(dir.Read("list.txt"), "text");
  held.reset();
  EXPECT_TRUE(Opens(path, kUpdate));
}

}  // namespace
