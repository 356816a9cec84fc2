#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

Lines LinesOf(const TStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Strings(i));
  return lines;
}

void Fill(TStrings& list, const Lines& lines) {
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

// The names in a folder, sorted.
Lines FolderEntries(const std::string& folder) {
  Lines names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

template <typename Error, typename Call>
std::string ErrorOf(Call call) {
  try {
    call();
  } catch (const Error& e) {
    return e.Message();
  }
  return "(no error)";
}

// ---- Text ---------------------------------------------------------------------------------------

struct SplitCase {
  std::string text;
  Lines lines;
};

TEST(SetTextStr, SplitsAtCrLfAndCrLfAndStopsAtNul) {
  using namespace std::string_literals;
  const std::vector<SplitCase> cases = {
      {"", {}},
      {"one", {"one"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\r\nb", {"a", "b"}},
      {"a\rb\r", {"a", "b"}},
      {"a\nb\n", {"a", "b"}},
      {"a\r\n\r\nb", {"a", "", "b"}},
      {"a\n\rb", {"a", "", "b"}},      // LF then CR is two line ends
      {"a\r\r\nb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"\n\n\n", {"", "", ""}},
      {"  [Sect] \t\r\nkey = v ; c ", {"  [Sect] \t", "key = v ; c "}},
      {"a\r\nb\0c\r\nd"s, {"a", "b"}},
      {"a\r\n\0b"s, {"a"}},
      {"\0a\r\nb"s, {}},
      {"\xE4\xF6\xFC\r\n\x80"s, {"\xE4\xF6\xFC", "\x80"}},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.text));
    TStringList list;
    list.SetTextStr(c.text);
    EXPECT_EQ(LinesOf(list), c.lines);
  }
}

TEST(SetTextStr, ReplacesTheOldLines) {
  TStringList list;
  Fill(list, {"old 1", "old 2", "old 3"});
  list.SetTextStr("new");
  EXPECT_EQ(LinesOf(list), Lines{"new"});
  list.SetTextStr("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(GetTextStr, EndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.GetTextStr(), "");
  Fill(list, {"a", "", "b c"});
  EXPECT_EQ(list.GetTextStr(), "a\r\n\r\nb c\r\n");
  Fill(list, {""});
  EXPECT_EQ(list.GetTextStr(), "\r\n");
}

// ---- Files --------------------------------------------------------------------------------------

TEST(StringListFile, SaveAndLoadRoundTrip) {
  TempDir dir;
  const std::string file = dir.File("settings.Ini");
  const Lines lines = {"[Bzip010]", "Left=10", "", "  indented \t", "\xE4\xF6\xFC=\xDF", ";comment"};
  TStringList saved;
  Fill(saved, lines);
  saved.SaveToFile(file);

  EXPECT_EQ(dir.Read("settings.Ini"), "[Bzip010]\r\nLeft=10\r\n\r\n  indented \t\r\n\xE4\xF6\xFC=\xDF\r\n;comment\r\n");
  TStringList loaded;
  loaded.LoadFromFile(file);
  EXPECT_EQ(LinesOf(loaded), lines);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"settings.Ini"});  // no temporary file left behind
}

TEST(StringListFile, LoadSplitsLikeSetTextStr) {
  using namespace std::string_literals;
  TempDir dir;
  const std::string file = dir.Write("mixed.txt", "unix\nmac\rdos\r\nlast\0after the end\r\n"s);
  TStringList list;
  list.LoadFromFile(file);
  EXPECT_EQ(LinesOf(list), (Lines{"unix", "mac", "dos", "last"}));

  list.LoadFromFile(dir.Write("empty.txt", ""));
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListFile, SaveReplacesTheWholeOldFileAndKeepsItsMode) {
  TempDir dir;
  const std::string file = dir.Write("a.Ini", "a much longer old text\r\nwith two lines\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  TStringList list;
  Fill(list, {"new"});
  list.SaveToFile(file);
  EXPECT_EQ(dir.Read("a.Ini"), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
}

TEST(StringListFile, CannotOpenAMissingFileOrAFolder) {
  TempDir dir;
  for (const std::string& name : {dir.File("missing.Ini"), dir.Path(), std::string()}) {
    SCOPED_TRACE(name);
    TStringList list;
    Fill(list, {"kept"});
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { list.LoadFromFile(name); }), "Cannot open file " + name);
    EXPECT_EQ(LinesOf(list), Lines{"kept"});
  }
}

TEST(StringListFile, CannotOpenAnUnreadableFile) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission checks do not apply to root";
  TempDir dir;
  const std::string file = dir.Write("secret.Ini", "x\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  TStringList list;
  EXPECT_EQ(ErrorOf<EFOpenError>([&] { list.LoadFromFile(file); }), "Cannot open file " + file);
}

TEST(StringListFile, CannotCreateInAMissingFolder) {
  TempDir dir;
  const std::string file = dir.File("no/such/folder/a.Ini");
  TStringList list;
  Fill(list, {"x"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(file); }), "Cannot create file " + file);
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(StringListFile, CannotCreateOverAFolderAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string folder = dir.File("a.Ini");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  dir.Write("a.Ini/inside", "kept");
  TStringList list;
  Fill(list, {"x"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(folder); }), "Cannot create file " + folder);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
  EXPECT_EQ(dir.Read("a.Ini/inside"), "kept");
}

TEST(StringListFile, CannotCreateInAReadOnlyFolder) {
  if (::geteuid() == 0) GTEST_SKIP() << "permission checks do not apply to root";
  TempDir dir;
  const std::string file = dir.Write("a.Ini", "old\r\n");
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  TStringList list;
  Fill(list, {"new"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(file); }), "Cannot create file " + file);
  EXPECT_EQ(dir.Read("a.Ini"), "old\r\n");
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
}

TEST(StringListFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string file = dir.Write("a.Ini", "old\r\n");
  TStringList list;
  Fill(list, Lines(2000, std::string(60, 'x')));  // about 120 KB, past the cap below
  std::string error;
  {
    FileSizeCap cap(4096);
    ASSERT_TRUE(cap.ok());
    error = ErrorOf<EFCreateError>([&] { list.SaveToFile(file); });
  }
  EXPECT_EQ(error, "Cannot create file " + file);
  EXPECT_EQ(dir.Read("a.Ini"), "old\r\n");
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
}

// ---- Objects ------------------------------------------------------------------------------------

TEST(StringListObjects, EachEntryCarriesItsInteger) {
  TStringList list;
  EXPECT_EQ(list.AddObject("seven", TStrings::IntToObject(7)), 0);
  EXPECT_EQ(list.Add("plain"), 1);
  EXPECT_EQ(list.AddObject("minus", TStrings::IntToObject(-1)), 2);
  list.InsertObject(0, "first", TStrings::IntToObject(2147483647));

  EXPECT_EQ(LinesOf(list), (Lines{"first", "seven", "plain", "minus"}));
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(0)), 2147483647);
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(1)), 7);
  EXPECT_EQ(list.Objects(2), nullptr);
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(3)), -1);
  EXPECT_EQ(TStrings::IntToObject(0), nullptr);

  list.Put(1, "renamed");  // the object stays with its entry
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(1)), 7);
  list.Delete(0);
  EXPECT_EQ(list.Strings(0), "renamed");
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(0)), 7);
  EXPECT_THROW(list.Strings(3), std::out_of_range);
  EXPECT_THROW(list.Insert(5, "x"), std::out_of_range);
}

}  // namespace
