/*
 * Checks how a string list splits and joins text, how it loads and saves files, and how it keeps
 * an integer with each entry. Most tests fill a list with Fill, run one operation, and compare the
 * lines with LinesOf or the raw bytes with TempDir's Read. The file tests set up owners, modes,
 * links or a size cap first, then save, then look at content, inode and folder listing, so that a
 * stray temporary file or a replaced inode shows up. Rights and caps are changed in that order
 * because a test running as root would otherwise pass every permission check.
 */
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/FileSizeCap.h"
#include "tests/support/LinesOf.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/TempDir.h"

#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Lines = std::vector<std::string>;

// Goes through Clear and Add instead of SetTextStr, so the tests of saving and joining do not
// depend on the splitting code.
void Fill(TStrings& list, const Lines& lines) {
  list.Clear();
  for (const std::string& line : lines) list.Add(line);
}

// ---- Text ---------------------------------------------------------------------------------------

struct SplitCase {
  // A std::string, since several texts contain NUL bytes that a C string would end at.
  std::string text;
  Lines lines;
};

// A line end closes its line and opens no further one: "a\r\nb\r\n" gives two lines, and "\n\n\n"
// gives three empty ones. CR directly followed by LF counts once, so in "a\r\r\nb" the first CR
// ends "a" and the CR LF pair ends an empty line.
TEST(SetTextStr, SplitsAtCrLfAndCrLfAndKeepsNulAsACharacter) {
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
      {"a\r\nb\0c\r\nd"s, {"a", "b\0c"s, "d"}},
      {"a\r\n\0b"s, {"a", "\0b"s}},
      {"\0a\r\nb"s, {"\0a"s, "b"}},
      {"\0"s, {"\0"s}},
      {"a\0\r\n\0\0\n"s, {"a\0"s, "\0\0"s}},
      {"\xE4\xF6\xFC\r\n\x80"s, {"\xE4\xF6\xFC", "\x80"}},
  };
  for (const SplitCase& c : cases) {
    // Printed with escapes, as the texts hold control characters and NULs.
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
  // Empty text means no lines at all, not one empty line.
  list.SetTextStr("");
  EXPECT_EQ(list.Count(), 0);
}

TEST(GetTextStr, EndsEveryLineWithCrLf) {
  TStringList list;
  EXPECT_EQ(list.GetTextStr(), "");
  Fill(list, {"a", "", "b c"});
  EXPECT_EQ(list.GetTextStr(), "a\r\n\r\nb c\r\n");
  // One empty line gives "\r\n" while an empty list gives "", so the two stay apart when the text
  // is split again.
  Fill(list, {""});
  EXPECT_EQ(list.GetTextStr(), "\r\n");
}

// ---- Files --------------------------------------------------------------------------------------

TEST(StringListFile, SaveAndLoadRoundTrip) {
  TempDir dir;
  const std::string file = dir.File("settings.Ini");
  // Lines a careless round trip would change: an empty one, one with leading and trailing blanks,
  // and one with bytes that are not valid UTF-8.
  const Lines lines = {"[Bzip010]", "Left=10", "", "  indented \t", "\xE4\xF6\xFC=\xDF", ";comment"};
  TStringList saved;
  Fill(saved, lines);
  saved.SaveToFile(file);

  // The raw bytes are compared before loading, since a save and a load with matching mistakes
  // would cancel out.
  EXPECT_EQ(dir.Read("settings.Ini"), "[Bzip010]\r\nLeft=10\r\n\r\n  indented \t\r\n\xE4\xF6\xFC=\xDF\r\n;comment\r\n");
  TStringList loaded;
  loaded.LoadFromFile(file);
  EXPECT_EQ(LinesOf(loaded), lines);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"settings.Ini"});  // no temporary file left behind
}

TEST(StringListFile, LoadSplitsLikeSetTextStr) {
  using namespace std::string_literals;
  TempDir dir;
  // One file with LF, CR and CR LF ends, a NUL inside a line and no end after the last line.
  // Saving it again turns each end into CR LF and adds one after "end".
  const std::string file = dir.Write("mixed.txt", "unix\nmac\rdos\r\nlast\0after a NUL\r\nend"s);
  TStringList list;
  list.LoadFromFile(file);
  EXPECT_EQ(LinesOf(list), (Lines{"unix", "mac", "dos", "last\0after a NUL"s, "end"}));
  list.SaveToFile(file);
  EXPECT_EQ(dir.Read("mixed.txt"), "unix\r\nmac\r\ndos\r\nlast\0after a NUL\r\nend\r\n"s);

  // The list still holds five lines here, so a count of 0 shows that loading an empty file clears
  // it.
  list.LoadFromFile(dir.Write("empty.txt", ""));
  EXPECT_EQ(list.Count(), 0);
}

TEST(StringListFile, SaveReplacesTheWholeOldFileAndKeepsItsMode) {
  TempDir dir;
  // Longer than the new text, so any tail left over from the old file would show in the
  // comparison.
  const std::string file = dir.Write("a.Ini", "a much longer old text\r\nwith two lines\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
  TStringList list;
  Fill(list, {"new"});
  list.SaveToFile(file);
  EXPECT_EQ(dir.Read("a.Ini"), "new\r\n");
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  // The mask drops the file type bits that stat returns along with the mode.
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
}

TEST(StringListFile, CannotOpenAMissingFileOrAFolder) {
  TempDir dir;
  // Covers a name that is not there, one that is there but is no regular file, and the empty name,
  // for which the message ends right after "file ".
  for (const std::string& name : {dir.File("missing.Ini"), dir.Path(), std::string()}) {
    SCOPED_TRACE(name);
    TStringList list;
    Fill(list, {"kept"});
    EXPECT_EQ(ErrorOf<EFOpenError>([&] { list.LoadFromFile(name); }), "Cannot open file " + name);
    // The old lines may be dropped only after the file has been opened.
    EXPECT_EQ(LinesOf(list), Lines{"kept"});
  }
}

TEST(StringListFile, CannotOpenAnUnreadableFile) {
  TempDir dir;
  const std::string file = dir.Write("secret.Ini", "x\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0), 0);
  // Lets other users pass through the folder, so that it is the file's own mode that refuses the
  // open and not the folder's.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  TStringList list;
  Fill(list, {"kept"});
  // Needed because root may read a file of mode 0. Declared after dir, it is destroyed first, so
  // the folder is removed after this object is gone.
  OrdinaryUser user;
  if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
  EXPECT_EQ(ErrorOf<EFOpenError>([&] { list.LoadFromFile(file); }), "Cannot open file " + file);
  EXPECT_EQ(LinesOf(list), Lines{"kept"});
}

TEST(StringListFile, CannotCreateInAMissingFolder) {
  TempDir dir;
  const std::string file = dir.File("no/such/folder/a.Ini");
  TStringList list;
  Fill(list, {"x"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(file); }), "Cannot create file " + file);
  // A failed save must not leave part of the missing path behind.
  EXPECT_TRUE(FolderEntries(dir.Path()).empty());
}

TEST(StringListFile, CannotCreateOverAFolderAndLeavesNoTemporaryFile) {
  TempDir dir;
  const std::string folder = dir.File("a.Ini");
  ASSERT_TRUE(std::filesystem::create_directory(folder));
  // Content inside the folder shows that the failed save neither emptied nor replaced it.
  dir.Write("a.Ini/inside", "kept");
  TStringList list;
  Fill(list, {"x"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(folder); }), "Cannot create file " + folder);
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
  EXPECT_EQ(dir.Read("a.Ini/inside"), "kept");
}

struct ModeCase {
  const char* name;
  mode_t folderMode;
  const char* oldText;  // nullptr: no file before the save
  // Applied only when oldText is given; the row without a file leaves it 0.
  mode_t fileMode;
  bool saved;  // the new text is in the file; otherwise the old one stays as it was
};

// As an ordinary user, a save changes exactly what a plain overwrite could change: a file the user
// may not write stays as it is even where the folder would take a new file, and a writable file in
// a folder that takes no new file is written in place.
TEST(StringListFile, SaveAsAnOrdinaryUserChangesWhatAPlainOverwriteCould) {
  // The files are made before the rights are given up, so the saver is not their owner and the
  // last digit of each mode decides: 0644 refuses the write, 0666 allows it.
  const ModeCase cases[] = {
      {"a read-only file in a writable folder", 0777, "old\r\n", 0444, false},
      {"a file of another user in a writable folder", 0777, "old\r\n", 0644, false},
      {"a missing file in a read-only folder", 0555, nullptr, 0, false},
      {"a file without write access in a read-only folder", 0555, "old\r\n", 0644, false},
      {"a writable file in a read-only folder", 0555, "a much longer old text\r\nin two lines\r\n", 0666, true},
      {"a writable file in a writable folder", 0777, "old\r\n", 0666, true},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string file = dir.File("a.Ini");
    if (c.oldText) {
      dir.Write("a.Ini", c.oldText);
      ASSERT_EQ(::chmod(file.c_str(), c.fileMode), 0);
    }
    // Comes after the file has been written, since 0555 takes no new entries from an ordinary
    // user.
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.folderMode), 0);
    TStringList list;
    Fill(list, {"new"});
    std::string error;
    {
      // Lives only for the save; reading the file back and listing the folder happen after it has
      // ended.
      OrdinaryUser user;
      if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
      error = ErrorOf<EFCreateError>([&] { list.SaveToFile(file); });
    }
    // ErrorOf gives "(no error)" when nothing was thrown, so one comparison serves both outcomes.
    EXPECT_EQ(error, c.saved ? "(no error)" : "Cannot create file " + file);
    if (c.oldText) {
      EXPECT_EQ(dir.Read("a.Ini"), c.saved ? "new\r\n" : c.oldText);
      struct stat st {};
      ASSERT_EQ(::stat(file.c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, c.fileMode);
      EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
    } else {
      EXPECT_TRUE(FolderEntries(dir.Path()).empty());
    }
  }
}

TEST(StringListFile, SaveInPlaceKeepsTheFileItself) {
  TempDir dir;
  const std::string file = dir.Write("a.Ini", "a much longer old text\r\nin two lines\r\n");
  ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
  // With no new file allowed in the folder, overwriting the existing one is the only way left to
  // save.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  struct stat before {}, after {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  TStringList list;
  // Seven bytes over an old text of 38, so writing in place must also cut the file to its new
  // length.
  Fill(list, {"new", ""});
  {
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
    list.SaveToFile(file);
  }
  ASSERT_EQ(::stat(file.c_str(), &after), 0);
  // The same inode number means the file was overwritten and not swapped for a new one.
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(dir.Read("a.Ini"), "new\r\n\r\n");
}

// The link stays a link; the file it leads to gets the new text, also one that does not exist yet.
TEST(StringListFile, SaveFollowsLinksToTheRealFile) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> links;  // link name in the folder, its target
    const char* oldText;  // of real/a.Ini; nullptr: missing
  };
  const Case cases[] = {
      {"an absolute link", {{"a.Ini", "@/real/a.Ini"}}, "old\r\n"},
      {"a relative link", {{"a.Ini", "real/a.Ini"}}, "old\r\n"},
      {"a link to a link", {{"a.Ini", "b.Ini"}, {"b.Ini", "real/a.Ini"}}, "old\r\n"},
      {"a link to a missing file", {{"a.Ini", "real/a.Ini"}}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    ASSERT_TRUE(std::filesystem::create_directory(dir.File("real")));
    if (c.oldText) dir.Write("real/a.Ini", c.oldText);
    for (const auto& [link, target] : c.links) {
      // "@" is replaced by the folder's path, which is known only at run time: "@/real/a.Ini"
      // becomes an absolute target. Other targets are used as written and so resolve from the
      // folder of the link.
      const std::string to = target.front() == '@' ? dir.Path() + target.substr(1) : target;
      ASSERT_EQ(::symlink(to.c_str(), dir.File(link).c_str()), 0);
    }
    TStringList list;
    Fill(list, {"new"});
    list.SaveToFile(dir.File("a.Ini"));
    // Had the save replaced the name it was given, a regular file would stand here and the real
    // one would keep its old text.
    EXPECT_TRUE(std::filesystem::is_symlink(dir.File("a.Ini")));
    EXPECT_EQ(dir.Read("real/a.Ini"), "new\r\n");
    EXPECT_EQ(FolderEntries(dir.File("real")), Lines{"a.Ini"});
    // The links plus the folder "real": three entries for a link to a link, two for the others. A
    // temporary file beside the link would add one.
    EXPECT_EQ(FolderEntries(dir.Path()).size(), c.links.size() + 1);
  }
}

TEST(StringListFile, CannotSaveThroughALoopOfLinks) {
  TempDir dir;
  // Each link leads to the other, so following them never reaches a file. The error names the path
  // the caller gave, and both links must remain.
  ASSERT_EQ(::symlink("b.Ini", dir.File("a.Ini").c_str()), 0);
  ASSERT_EQ(::symlink("a.Ini", dir.File("b.Ini").c_str()), 0);
  TStringList list;
  Fill(list, {"new"});
  EXPECT_EQ(ErrorOf<EFCreateError>([&] { list.SaveToFile(dir.File("a.Ini")); }), "Cannot create file " + dir.File("a.Ini"));
  EXPECT_EQ(FolderEntries(dir.Path()), (Lines{"a.Ini", "b.Ini"}));
}

TEST(StringListFile, FailedWriteLeavesTheOldFileWhole) {
  TempDir dir;
  const std::string file = dir.Write("a.Ini", "old\r\n");
  TStringList list;
  // Each line takes 60 bytes and its CR LF, so the text comes to 124,000 bytes against a cap of
  // 4096.
  Fill(list, Lines(2000, std::string(60, 'x')));  // about 120 KB, past the cap below
  std::string error;
  {
    // Set after the old file was written and kept in its own block, so that it applies to the save
    // alone.
    FileSizeCap cap(4096);
    ASSERT_TRUE(cap.ok());
    error = ErrorOf<EFCreateError>([&] { list.SaveToFile(file); });
  }
  EXPECT_EQ(error, "Cannot create file " + file);
  EXPECT_EQ(dir.Read("a.Ini"), "old\r\n");
  EXPECT_EQ(FolderEntries(dir.Path()), Lines{"a.Ini"});
}

// What a save has to preserve about a file, taken before and after so the two can be compared
// field by field.
struct Inode {
  ino_t ino = 0;
  nlink_t links = 0;
  uid_t uid = 0;
  gid_t gid = 0;
  mode_t mode = 0;
};

Inode InodeOf(const std::string& name) {
  struct stat st {};
  // A name that cannot be examined gives all zeros, which does not match the inode number of an
  // existing file.
  if (::stat(name.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_nlink, st.st_uid, st.st_gid, static_cast<mode_t>(st.st_mode & 07777)};
}

// A save leaves the file as a plain overwrite would: the same owner, group and mode, and a file
// with a second name is the one file with the new text under both names.
TEST(StringListFile, SaveKeepsWhatAPlainOverwriteKeeps) {
  constexpr uid_t kNobody = 65534;
  const struct {
    const char* name;
    bool secondName;
    uid_t uid;  // of the file; the saver is root, or an ordinary user. Without root only the cases
    gid_t gid;  // of root's own file run, as the saver's own.
    mode_t mode;
    bool asOrdinaryUser;
    bool sameInode;  // else either way
  } cases[] = {
      {"a file of one link", false, 0, 0, 0640, false, false},
      {"a file of odd modes", false, 0, 0, 04751, false, false},
      {"a file of another owner and group", false, kNobody, kNobody, 0604, false, false},
      {"a file with a second name", true, 0, 0, 0644, false, true},
      {"a file of another owner and group, with a second name", true, kNobody, kNobody, 0600, false, true},
      {"an ordinary user's file with a second name", true, kNobody, 0, 0644, true, true},
      {"another user's file that the ordinary user may write", false, 0, 0, 0666, true, true},
      {"another user's file with a second name that the ordinary user may write", true, 0, 0, 0666, true, true},
  };
  // Setup runs in a fixed order: write, second link, owner, mode, and only then the snapshot in
  // before. The save comes last, under the rights the row asks for.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Open to everyone, so the ordinary user could also create a new file here and nothing about
    // the folder forces the save to write in place.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0777), 0);
    const std::string file = dir.Write("a.Ini", "a much longer old text\r\nwith two lines\r\n");
    const std::string second = dir.File("b.Ini");
    if (c.secondName) {
      ASSERT_EQ(::link(file.c_str(), second.c_str()), 0);
    }
    if (::geteuid() == 0) {
      ASSERT_EQ(::chown(file.c_str(), c.uid, c.gid), 0);
    } else if (c.uid != 0 || c.gid != 0 || c.asOrdinaryUser) {
      continue;  // only root gives a file to another user
    }
    // Must follow chown, which can clear the set-user-ID bit that the 04751 row relies on.
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    const Inode before = InodeOf(file);
    TStringList list;
    Fill(list, {"new"});
    std::string error;
    {
      // Left empty for rows saved with the test's own rights; emplace switches the user just for
      // the others, and the end of the block destroys it.
      std::optional<OrdinaryUser> user;
      if (c.asOrdinaryUser && !user.emplace().Active()) GTEST_SKIP() << "cannot give up root's rights";
      error = ErrorOf<EFCreateError>([&] { list.SaveToFile(file); });
    }
    EXPECT_EQ(error, "(no error)");
    EXPECT_EQ(dir.Read("a.Ini"), "new\r\n");
    const Inode after = InodeOf(file);
    EXPECT_EQ(after.uid, before.uid);
    EXPECT_EQ(after.gid, before.gid);
    EXPECT_EQ(after.mode, before.mode);
    // Two for a file with a second name. A new file put in place of the old one would have a count
    // of one.
    EXPECT_EQ(after.links, before.links);
    // A file with one name may be overwritten or replaced, as long as owner, group and mode come
    // out the same, so its inode is not compared.
    if (c.sameInode) {
      EXPECT_EQ(after.ino, before.ino);
    }
    if (c.secondName) {
      EXPECT_EQ(dir.Read("b.Ini"), "new\r\n");
      // Both names must still lead to one file; replacing only a.Ini would leave b.Ini behind with
      // the old text.
      EXPECT_EQ(InodeOf(second).ino, after.ino);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (c.secondName ? Lines{"a.Ini", "b.Ini"} : Lines{"a.Ini"}));
  }
}

// Written in place, the text is reserved and checked against the size limit before the first byte
// is overwritten: the old text stays whole under both names.
TEST(StringListFile, FailedWriteInPlaceLeavesTheOldFileWhole) {
  // Two separate reasons to write in place: a second name that must go on sharing the file, and a
  // folder in which no temporary file can be made.
  const struct {
    const char* name;
    bool secondName;
    bool readOnlyFolder;  // as an ordinary user
  } cases[] = {
      {"a file with a second name", true, false},
      {"a file in a folder that takes no new file", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // Under the 4096-byte cap, while the new text is far over it. A write that simply started
    // would overwrite these 3000 bytes before it reached the limit.
    const std::string old(3000, 'o');
    const std::string file = dir.Write("a.Ini", old);
    if (c.secondName) {
      ASSERT_EQ(::link(file.c_str(), dir.File("b.Ini").c_str()), 0);
    }
    // Gives the ordinary user write access, so the size is what makes the save fail and not the
    // mode.
    ASSERT_EQ(::chmod(file.c_str(), 0666), 0);
    ASSERT_EQ(::chmod(dir.Path().c_str(), c.readOnlyFolder ? 0555 : 0755), 0);
    const Inode before = InodeOf(file);
    TStringList list;
    Fill(list, Lines(2000, std::string(60, 'x')));  // about 120 KB, past the cap below
    std::string error;
    {
      std::optional<OrdinaryUser> user;
      if (c.readOnlyFolder && !user.emplace().Active()) GTEST_SKIP() << "cannot give up root's rights";
      FileSizeCap cap(4096);
      ASSERT_TRUE(cap.ok());
      error = ErrorOf<EFCreateError>([&] { list.SaveToFile(file); });
    }
    EXPECT_EQ(error, "Cannot create file " + file);
    // Checks every old byte and the old length, so a partly overwritten or an extended file fails
    // alike.
    EXPECT_EQ(dir.Read("a.Ini"), old);
    EXPECT_EQ(InodeOf(file).ino, before.ino);
    if (c.secondName) {
      EXPECT_EQ(dir.Read("b.Ini"), old);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), (c.secondName ? Lines{"a.Ini", "b.Ini"} : Lines{"a.Ini"}));
  }
}

// ---- Objects ------------------------------------------------------------------------------------

TEST(StringListObjects, EachEntryCarriesItsInteger) {
  TStringList list;
  // AddObject and Add return the index of the new entry. The later insert at 0 moves each of them
  // up by one, so "seven" is then found at 1.
  EXPECT_EQ(list.AddObject("seven", TStrings::IntToObject(7)), 0);
  EXPECT_EQ(list.Add("plain"), 1);
  EXPECT_EQ(list.AddObject("minus", TStrings::IntToObject(-1)), 2);
  list.InsertObject(0, "first", TStrings::IntToObject(2147483647));

  EXPECT_EQ(LinesOf(list), (Lines{"first", "seven", "plain", "minus"}));
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(0)), 2147483647);
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(1)), 7);
  // Add stores a null object, and the integer 0 is stored as null too, so an entry with 0 cannot
  // be told from one without a number.
  EXPECT_EQ(list.Objects(2), nullptr);
  // A negative number has to keep its sign on the way through the pointer and back.
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(3)), -1);
  EXPECT_EQ(TStrings::IntToObject(0), nullptr);

  list.Put(1, "renamed");  // the object stays with its entry
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(1)), 7);
  // The entries behind move down together with their objects, so "renamed" and its 7 are now at 0.
  list.Delete(0);
  EXPECT_EQ(list.Strings(0), "renamed");
  EXPECT_EQ(TStrings::ObjectToInt(list.Objects(0)), 7);
  // Three entries are left, at 0 to 2, so 3 is the first index past the end and must throw instead
  // of returning an empty string.
  EXPECT_THROW(list.Strings(3), std::out_of_range);
  EXPECT_THROW(list.Insert(5, "x"), std::out_of_range);
}

}  // namespace
