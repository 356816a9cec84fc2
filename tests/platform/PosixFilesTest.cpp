#include "platform/os/WinApi.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/PosixFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/TempDir.h"

#include <cerrno>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

// Whether a call reached no file: it reports the name as missing, or fails.
using NameCall = std::function<bool(const std::string& name)>;

bool Throws(const std::function<void()>& call) {
  try {
    call();
  } catch (const Exception&) {
    return true;
  }
  return false;
}

struct NameCase {
  const char* name;
  NameCall missed;
  bool enoent;  // the call leaves errno at ENOENT, as for a missing file
};

// A name cut at its NUL would be "full", an existing file: every call must miss it instead, and
// "full" keeps its bytes, its name and its place.
TEST(NameWithANulByte, NamesNoFileForAnyCallOfTheStandIn) {
  const NameCase cases[] = {
      {"FindFirstFileA",
       [](const std::string& n) {
         WIN32_FIND_DATAA data;
         return FindFirstFileA(n, &data) == INVALID_HANDLE_VALUE;
       },
       true},
      {"DeleteFileA", [](const std::string& n) { return !DeleteFileA(n); }, true},
      {"GetDriveTypeA", [](const std::string& n) { return GetDriveTypeA(n) == DRIVE_NO_ROOT_DIR; }, true},
      {"TFileStream read", [](const std::string& n) { return Throws([&] { TFileStream s(n, fmOpenRead); }); }, true},
      {"TFileStream update",
       [](const std::string& n) { return Throws([&] { TFileStream s(n, fmOpenReadWrite | fmShareDenyWrite); }); }, true},
      {"TFileStream create", [](const std::string& n) { return Throws([&] { TFileStream s(n, fmCreate); }); }, true},
      {"TFileStream::CreateNew", [](const std::string& n) { return TFileStream::CreateNew(n) == nullptr; }, true},
      {"TStringList::LoadFromFile",
       [](const std::string& n) {
         TStringList list;
         return Throws([&] { list.LoadFromFile(n); });
       },
       false},
      {"TStringList::SaveToFile",
       [](const std::string& n) {
         TStringList list;
         list.Add("new");
         return Throws([&] { list.SaveToFile(n); });
       },
       false},
      {"ReplaceFileBytes", [](const std::string& n) { return !ReplaceFileBytes(n, "new"); }, false},
      {"ReplaceFileWith",
       [](const std::string& n) {
         return !ReplaceFileWith(n, 3, [](const FileBytesSink& sink) { return sink("new", 3); });
       },
       false},
      {"Posix::Stat",
       [](const std::string& n) {
         struct stat st {};
         return Posix::Stat(n, st) != 0;
       },
       true},
      {"Posix::Rename onto it",
       [](const std::string& n) {
         const std::string from = n.substr(0, n.rfind('/') + 1) + "other";
         return Posix::Rename(from, n) != 0;
       },
       true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string full = dir.Write("full", "kept");
    dir.Write("other", "other");
    struct stat before {};
    ASSERT_EQ(::stat(full.c_str(), &before), 0);
    errno = 0;
    EXPECT_TRUE(c.missed(full + "\0junk"s));
    if (c.enoent) {
      EXPECT_EQ(errno, ENOENT);
    }
    struct stat after {};
    EXPECT_EQ(::stat(full.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(dir.Read("full"), "kept");
    EXPECT_EQ(dir.Read("other"), "other");
    EXPECT_EQ(FolderEntries(dir.Path()), (std::vector<std::string>{"full", "other"}));
  }
}

// The same calls with the name up to the NUL do reach "full": the table above fails for the NUL alone.
TEST(NameWithANulByte, TheNameBeforeItIsAFileLikeAnyOther) {
  TempDir dir;
  const std::string full = dir.Write("full", "kept");
  WIN32_FIND_DATAA data;
  EXPECT_NE(FindFirstFileA(full, &data), INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.cFileName, "full");
  EXPECT_TRUE(ReplaceFileBytes(full, "new"));
  EXPECT_EQ(dir.Read("full"), "new");
  EXPECT_TRUE(DeleteFileA(full));
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

}  // namespace
