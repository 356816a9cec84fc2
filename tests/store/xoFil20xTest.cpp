/*
 * Runs the program's module list from start to shutdown in a temporary folder and checks the
 * volume configuration in between. At the start the base settings file names a volume folder and
 * file, and that file fills the record VsSys over built-in defaults; the exit adds the keys that
 * either file lacks and clears the globals. Start and Stop of the fixture bracket a run, so a test
 * puts its files down before Start and reads them back after Stop. The last tests look at the
 * TW32Ext catalogue, which the start builds and the exit frees.
 */
#include "store/xoFil20x.h"

#include "app/ProgramModules.h"
#include "platform/os/WinApi.h"
#include "platform/rtl/Modules.h"
#include "platform/ui/Forms.h"
#include "system/HueTable.h"
#include "system/SharedSection.h"
#include "system/xtSys30.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ReadFault.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/TempDir.h"
#include "tests/support/WorkingFolder.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using Fields = std::map<std::string, std::string>;

// The program's module list. The settings and system module's start-up works only once in a
// process, so the tests run the work it wraps and can start the program more than once.
std::vector<ModuleRoutines> TestedModules() {
  std::vector<ModuleRoutines> modules = ProgramModules();
  // Looking at the front entry is enough, because the test of the start order requires that module
  // to come first. Its finalization is kept, so a shutdown still clears what the start set.
  if (modules.front().initialization == xtSys30Initialization) modules.front().initialization = InitSystemInfo;
  return modules;
}

// A map by field name lets a test change single fields through With, and a failed comparison shows
// the names. Hours and minutes are byte-sized, so to_string is what turns them into digits. A
// field left out of this list would go unnoticed by the tests that compare through it.
Fields FieldsOf(const recVsSys& vs) {
  return {
      {"WinDif", vs.WinDif},
      {"SystemPath", vs.SystemPath},
      {"Spare1", vs.Spare1},
      {"Extensions", vs.Extensions},
      {"Programs", vs.Programs},
      {"Icons16", vs.Icons16},
      {"Icons32", vs.Icons32},
      {"TvdExt", vs.TvdExt},
      {"TvtExt", vs.TvtExt},
      {"HdBase", vs.HdBase},
      {"PcBase", vs.PcBase},
      {"SdBase", vs.SdBase},
      {"CdBase", vs.CdBase},
      {"OsBase", vs.OsBase},
      {"Floppy", vs.Floppy},
      {"BackUp", vs.BackUp},
      {"ExcludeFromTotals", vs.ExcludeFromTotals},
      {"DaysToGo.Days", std::to_string(vs.DaysToGo.Days)},
      {"DaysToGo.Hours", std::to_string(vs.DaysToGo.Hours)},
      {"DaysToGo.Minutes", std::to_string(vs.DaysToGo.Minutes)},
      {"Spare2", vs.Spare2},
  };
}

// The record of a start without a volume file, for a volume folder vsPath ending in "/".
Fields DefaultFields(const std::string& vsPath) {
  // BackUp is the one default that depends on the folder, and it is joined without a check:
  // "/xdDisk/" gives "/xdDisk/xxBack/". The caller therefore passes the folder with its closing
  // "/", or an empty one.
  return {
      {"WinDif", ""},
      {"SystemPath", "zzSys/"},
      {"Spare1", ""},
      {"Extensions", "xdExt.Ini"},
      {"Programs", "xdPgm.Ini"},
      {"Icons16", "xdIcons16.Bmp"},
      {"Icons32", "xdIcons32.Bmp"},
      {"TvdExt", ".Tvd"},
      {"TvtExt", ".Tvt"},
      {"HdBase", "HdBase/"},
      {"PcBase", "PcBase/"},
      {"SdBase", "SdBase/"},
      {"CdBase", "CdBase/"},
      {"OsBase", "OSBase/"},
      {"Floppy", "/xdFloppy/"},
      {"BackUp", vsPath + "xxBack/"},
      {"ExcludeFromTotals", "thumbs.db;zzTmb.*"},
      {"DaysToGo.Days", "0"},
      {"DaysToGo.Hours", "0"},
      {"DaysToGo.Minutes", "10"},
      {"Spare2", ""},
  };
}

// fields is a copy, so the caller's map stays as it was. A misspelt name would become an extra
// entry and make the comparison with FieldsOf fail.
Fields With(Fields fields, const Fields& changes) {
  for (const auto& [name, value] : changes) fields[name] = value;
  return fields;
}

// The volume file that an exit creates from a record of defaults.
std::string FullVolumeFile(const std::string& vsPath) {
  // ExcludeFromTotals stands in the head, above the first section; the other keys follow under
  // [Vols] in the order in which the exit adds them. Spare1, Spare2, TvdExt and TvtExt are not
  // stored in the file.
  return "ExcludeFromTotals=thumbs.db;zzTmb.*\r\n"
         "[Vols]\r\n"
         "SystemPath=zzSys/\r\n"
         "Extensions=xdExt.Ini\r\n"
         "Programs=xdPgm.Ini\r\n"
         "Icons16=xdIcons16.Bmp\r\n"
         "Icons32=xdIcons32.Bmp\r\n"
         "HdBase=HdBase/\r\n"
         "PcBase=PcBase/\r\n"
         "SdBase=SdBase/\r\n"
         "CdBase=CdBase/\r\n"
         "OsBase=OSBase/\r\n"
         "Floppy=/xdFloppy/\r\n"
         "BackUp=" + vsPath + "xxBack/\r\n"
         "DaysToGo.Days=0\r\n"
         "DaysToGo.Hours=0\r\n"
         "DaysToGo.Minutes=10\r\n"
         "WinDif=\r\n";
}

// A volume file holding every key with a value of its own.
const std::string kOwnVolumeFile =
    "ExcludeFromTotals=thumbs.db;zzTmb.*\r\n"
    "[Vols]\r\n"
    "SystemPath=/srv/sys/\r\n"
    "Extensions=ext.ini\r\n"
    "Programs=pgm.ini\r\n"
    "Icons16=i16.bmp\r\n"
    "Icons32=i32.bmp\r\n"
    "HdBase=/hd/\r\n"
    "PcBase=/pc/\r\n"
    "SdBase=/sd/\r\n"
    "CdBase=/cd/\r\n"
    "OsBase=/os/\r\n"
    "Floppy=/fd/\r\n"
    "BackUp=/backup/\r\n"
    "DaysToGo.Days=3\r\n"
    "DaysToGo.Hours=4\r\n"
    "DaysToGo.Minutes=5\r\n"
    "WinDif=diff\r\n";

// Every key, the lines ended by LF alone, the last line without an end.
const std::string kLfVolumeFile =
    "ExcludeFromTotals=*.log\n[Vols]\nWinDif=lf\nSystemPath=a\nExtensions=b\nPrograms=c\nIcons16=d\nIcons32=e\n"
    "HdBase=f\nPcBase=g\nSdBase=h\nCdBase=i\nOsBase=j\nFloppy=k\nBackUp=l\nDaysToGo.Days=1\nDaysToGo.Hours=2\n"
    "DaysToGo.Minutes=3\n[Other]\nExcludeFromTotals=not the head";

// Holds just the fields that the file can set. Laid over the defaults by With, it leaves Spare1,
// Spare2, TvdExt and TvtExt at their default values.
const Fields kOwnFields = {
    {"SystemPath", "/srv/sys/"}, {"Extensions", "ext.ini"}, {"Programs", "pgm.ini"}, {"Icons16", "i16.bmp"},
    {"Icons32", "i32.bmp"},      {"HdBase", "/hd/"},        {"PcBase", "/pc/"},       {"SdBase", "/sd/"},
    {"CdBase", "/cd/"},          {"OsBase", "/os/"},        {"Floppy", "/fd/"},       {"BackUp", "/backup/"},
    {"DaysToGo.Days", "3"},      {"DaysToGo.Hours", "4"},   {"DaysToGo.Minutes", "5"}, {"WinDif", "diff"},
    // From the ";" on the value is a comment.
    {"ExcludeFromTotals", "thumbs.db"},
};

// The program installed in prog/, the base settings file found in config/ (the user's configuration
// folder), the volume folder vols/ and the temporary folder tmp/, all in a fresh temporary folder.
class VolumeTest : public ::testing::Test {
protected:
  void SetUp() override {
    if (fs::exists("/etc/Corvane.Ini")) GTEST_SKIP() << "/etc/Corvane.Ini would be found first";
    // The default volume folder; an exit would write into it.
    if (fs::exists("/xdDisk")) GTEST_SKIP() << "this machine has a /xdDisk folder";
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);  // an ordinary user looks names up in it
    for (const char* folder : {"prog", "config", "vols", "tmp"}) fs::create_directory(dir.File(folder));
    machine.executablePath = dir.File("prog/pelmora");
    machine.userName = "tester";
    machine.hostName = "box";
    machine.driveType = DRIVE_FIXED;
    machine.tempFolder = dir.File("tmp") + "/";
    machine.configFolder = dir.File("config") + "/";
    // This folder is not created, so a search along the path finds nothing in it.
    machine.searchPath = dir.File("none");
  }
  void TearDown() override {
    // The list is still there when a test stops at a failed ASSERT between Start and Stop; without
    // this call its globals would carry over into the next test. After a skip in SetUp, which does
    // not keep TearDown from running, or after a normal Stop, the pointer is null.
    if (modules) modules->ShutDownStarted();
  }

  std::string Vols() const { return dir.File("vols") + "/"; }
  std::string BasePath() const { return dir.File("config/Corvane.Ini"); }
  std::string VolumePath() const { return dir.File("vols/xdVols.Ini"); }
  std::string BaseText() const { return dir.Read("config/Corvane.Ini"); }
  std::string VolumeText() const { return dir.Read("vols/xdVols.Ini"); }
  void PutBaseFile(const std::string& text) const { dir.Write("config/Corvane.Ini", text); }
  void PutVolumeFile(const std::string& text) const { dir.Write("vols/xdVols.Ini", text); }
  // A base file that names vols/xdVols.Ini.
  std::string BaseNamingVols() const { return "[Vols]\r\nVsPath=" + Vols() + "\r\nVsBase=xdVols.Ini\r\n"; }

  // Starts the modules; the exit code of a start that ends the program, else nothing.
  std::optional<int> Start() {
    // The list is a member so that it outlives a ProgramHalt and Stop can still shut down the
    // modules that had started by then. Returning nothing for a start that ran through keeps it
    // apart from a halt with exit code 0.
    modules = std::make_unique<ModuleList>(TestedModules());
    try {
      modules->StartAll();
    } catch (const ProgramHalt& halt) {
      return halt.exitCode;
    }
    return std::nullopt;
  }
  void Stop() {
    // Moving the list out first leaves modules null even if the shutdown throws, so TearDown does
    // not shut down a second time. A Start has to come before each call.
    std::unique_ptr<ModuleList> started = std::move(modules);
    started->ShutDownStarted();
  }
  void StartAndStop() {
    ASSERT_EQ(Start(), std::nullopt);
    Stop();
  }

  TempDir dir;
  ScriptedMachine machine;
  std::unique_ptr<ModuleList> modules;
};

TEST_F(VolumeTest, TheVolumeConfigurationStartsAfterTheColourRampAndBeforeTheCriticalSection) {
  const std::vector<ModuleRoutines> modules = ProgramModules();
  const auto at = [&modules](void (*initialization)()) {
    // Gives the position of the module with this start-up routine, or the size of the list when
    // there is none. The ASSERT below rules that out for the volume module before its position
    // serves as an index.
    return std::find_if(modules.begin(), modules.end(),
                        [initialization](const ModuleRoutines& m) { return m.initialization == initialization; }) -
           modules.begin();
  };
  ASSERT_LT(at(xoFil20xInitialization), static_cast<long>(modules.size()));
  EXPECT_EQ(at(xtSys30Initialization), 0);
  EXPECT_EQ(at(xoFil20xInitialization), at(HueTableInit) + 1);
  EXPECT_EQ(at(SharedSectionInit), at(xoFil20xInitialization) + 1);
  EXPECT_EQ(modules[at(xoFil20xInitialization)].finalization, xoFil20xFinalization);
}

TEST_F(VolumeTest, AFreshStartWritesTheVolumeKeysIntoTheNewBaseFileAndNothingElse) {
  machine.answers = {IDNO};  // create the base file in the program's folder
  ASSERT_EQ(Start(), std::nullopt);
  // These are the defaults, as no file named a folder. SetUp has made sure that /xdDisk does not
  // exist, so the exit finds no place for a volume file, and it must not create the folder either.
  EXPECT_EQ(VsPath, "/xdDisk/");
  EXPECT_EQ(VsBase, "xdVols.Ini");
  EXPECT_EQ(FieldsOf(VsSys), DefaultFields("/xdDisk/"));
  EXPECT_EQ(ColumnTable, (std::array<std::uint8_t, 24>{1, 3, 4, 6, 34, 44, 54, 10, 15, 18, 21, 24, 27, 30, 60, 65,
                                                        68, 71, 74, 77, 80, 84, 99, 104}));
  EXPECT_NE(W32Ext, nullptr);
  Stop();

  EXPECT_EQ(dir.Read("prog/Corvane.Ini"), "[Vols]\r\nVsPath=/xdDisk/\r\nVsBase=xdVols.Ini\r\n");
  EXPECT_FALSE(fs::exists("/xdDisk"));
  EXPECT_EQ(FolderEntries(dir.File("prog")), std::vector<std::string>{"Corvane.Ini"});
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
  EXPECT_EQ(machine.boxes.size(), 1u);  // the base file's prompt only
  EXPECT_EQ(W32Ext, nullptr);
  // The exit puts the record back to its value-initialised state, so that a later start in the
  // same process finds no values of this one.
  EXPECT_EQ(FieldsOf(VsSys), FieldsOf(recVsSys{}));
  EXPECT_EQ(BaseFile, "");  // the later shutdown ran
}

TEST_F(VolumeTest, TheBaseFileNamesTheVolumeFileAndGetsOnlyTheKeysItLacks) {
  // A key counts inside [Vols], whatever its letter case, and one with an empty value is not
  // missing. The exit puts a lacking key at the end of the section, before the next header, and
  // adds the section at the end of the file if there is none. A file with both keys comes back
  // byte for byte, LF line ends and unended last line included.
  const std::string vols = Vols();
  const struct {
    const char* name;
    std::string before;
    std::string vsPath, vsBase;
    std::string after;
  } cases[] = {
      {"empty", "", "/xdDisk/", "xdVols.Ini", "[Vols]\r\nVsPath=/xdDisk/\r\nVsBase=xdVols.Ini\r\n"},
      {"without Vols", "; shared\r\n[Game]\r\nLevel=3\r\n", "/xdDisk/", "xdVols.Ini",
       "; shared\r\n[Game]\r\nLevel=3\r\n[Vols]\r\nVsPath=/xdDisk/\r\nVsBase=xdVols.Ini\r\n"},
      {"with both keys", "[Vols]\r\nVsPath=" + vols + "\r\nVsBase=my.Ini\r\n", vols, "my.Ini",
       "[Vols]\r\nVsPath=" + vols + "\r\nVsBase=my.Ini\r\n"},
      {"other programs' sections around", "[Game]\r\nLevel=3\r\n[vols]\r\nvspath = " + vols + " ; mine\r\n[Player]\r\nName=x\r\n",
       vols, "xdVols.Ini",
       "[Game]\r\nLevel=3\r\n[vols]\r\nvspath = " + vols + " ; mine\r\nVsBase=xdVols.Ini\r\n[Player]\r\nName=x\r\n"},
      {"keys in the head only", "VsPath=/head/\r\nVsBase=head.Ini\r\n", "/xdDisk/", "xdVols.Ini",
       "VsPath=/head/\r\nVsBase=head.Ini\r\n[Vols]\r\nVsPath=/xdDisk/\r\nVsBase=xdVols.Ini\r\n"},
      {"empty values", "[Vols]\r\nVsPath=\r\nVsBase=\r\n", "", "", "[Vols]\r\nVsPath=\r\nVsBase=\r\n"},
      {"LF line ends", "[Vols]\nVsPath=" + vols + "\nVsBase=xdVols.Ini", vols, "xdVols.Ini",
       "[Vols]\nVsPath=" + vols + "\nVsBase=xdVols.Ini"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutBaseFile(c.before);
    ASSERT_EQ(Start(), std::nullopt);
    EXPECT_EQ(VsPath, c.vsPath);
    EXPECT_EQ(VsBase, c.vsBase);
    Stop();
    EXPECT_EQ(BaseText(), c.after);
    // Several cases name the vols folder, where the exit creates this file; without the removal
    // the next case would start with a volume file already there.
    fs::remove(VolumePath());
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(VolumeTest, TheVolumeFileFillsTheRecordAndTheExitAddsOnlyTheKeysItLacks) {
  const std::string vols = Vols();
  const Fields defaults = DefaultFields(vols);
  // A value that does not convert leaves the default in the record, yet its key is present, so the
  // exit keeps the text: "soon" stays and Days is 0. Hours and minutes keep the low byte: 300
  // becomes 300 - 256 = 44, and -1 becomes 255. ExcludeFromTotals counts in the head alone, so the
  // one inside [VOLS] does not stop the exit from adding another above the first section.
  const struct {
    const char* name;
    std::optional<std::string> before;  // none: no file
    Fields fields;
    std::string after;
  } cases[] = {
      {"missing", std::nullopt, defaults, FullVolumeFile(vols)},
      {"empty", "", defaults, FullVolumeFile(vols)},
      {"every key with its own value", kOwnVolumeFile, With(defaults, kOwnFields), kOwnVolumeFile},
      {"LF line ends and no last line end", kLfVolumeFile,
       With(defaults, {{"WinDif", "lf"}, {"SystemPath", "a"}, {"Extensions", "b"}, {"Programs", "c"}, {"Icons16", "d"},
                       {"Icons32", "e"}, {"HdBase", "f"}, {"PcBase", "g"}, {"SdBase", "h"}, {"CdBase", "i"},
                       {"OsBase", "j"}, {"Floppy", "k"}, {"BackUp", "l"}, {"DaysToGo.Days", "1"},
                       {"DaysToGo.Hours", "2"}, {"DaysToGo.Minutes", "3"}, {"ExcludeFromTotals", "*.log"}}),
       kLfVolumeFile},
      {"values that do not convert", "[Vols]\r\nDaysToGo.Days=soon\r\nDaysToGo.Hours=\r\nDaysToGo.Minutes=99999999999\r\n",
       defaults,
       "ExcludeFromTotals=thumbs.db;zzTmb.*\r\n[Vols]\r\nDaysToGo.Days=soon\r\nDaysToGo.Hours=\r\n"
       "DaysToGo.Minutes=99999999999\r\nSystemPath=zzSys/\r\nExtensions=xdExt.Ini\r\nPrograms=xdPgm.Ini\r\n"
       "Icons16=xdIcons16.Bmp\r\nIcons32=xdIcons32.Bmp\r\nHdBase=HdBase/\r\nPcBase=PcBase/\r\nSdBase=SdBase/\r\n"
       "CdBase=CdBase/\r\nOsBase=OSBase/\r\nFloppy=/xdFloppy/\r\nBackUp=" + vols + "xxBack/\r\nWinDif=\r\n"},
      {"hours and minutes beyond a byte", "ExcludeFromTotals=*.tmp\r\n[Vols]\r\nDaysToGo.Hours=300\r\nDaysToGo.Minutes=-1\r\n",
       With(defaults, {{"DaysToGo.Hours", "44"}, {"DaysToGo.Minutes", "255"}, {"ExcludeFromTotals", "*.tmp"}}),
       "ExcludeFromTotals=*.tmp\r\n[Vols]\r\nDaysToGo.Hours=300\r\nDaysToGo.Minutes=-1\r\nSystemPath=zzSys/\r\n"
       "Extensions=xdExt.Ini\r\nPrograms=xdPgm.Ini\r\nIcons16=xdIcons16.Bmp\r\nIcons32=xdIcons32.Bmp\r\n"
       "HdBase=HdBase/\r\nPcBase=PcBase/\r\nSdBase=SdBase/\r\nCdBase=CdBase/\r\nOsBase=OSBase/\r\n"
       "Floppy=/xdFloppy/\r\nBackUp=" + vols + "xxBack/\r\nDaysToGo.Days=0\r\nWinDif=\r\n"},
      {"other sections, comments and letter case",
       "; volumes of this machine\r\n[Other]\r\nSystemPath=not this one\r\n[VOLS]\r\nosbase = /os/  ; kept\r\n"
       "ExcludeFromTotals=not the head\r\nwindif=\r\n\r\n[After]\r\nx=1\r\n",
       With(defaults, {{"OsBase", "/os/"}}),
       "; volumes of this machine\r\nExcludeFromTotals=thumbs.db;zzTmb.*\r\n[Other]\r\nSystemPath=not this one\r\n"
       "[VOLS]\r\nosbase = /os/  ; kept\r\nExcludeFromTotals=not the head\r\nwindif=\r\n\r\nSystemPath=zzSys/\r\n"
       "Extensions=xdExt.Ini\r\nPrograms=xdPgm.Ini\r\nIcons16=xdIcons16.Bmp\r\nIcons32=xdIcons32.Bmp\r\n"
       "HdBase=HdBase/\r\nPcBase=PcBase/\r\nSdBase=SdBase/\r\nCdBase=CdBase/\r\nFloppy=/xdFloppy/\r\n"
       "BackUp=" + vols + "xxBack/\r\nDaysToGo.Days=0\r\nDaysToGo.Hours=0\r\nDaysToGo.Minutes=10\r\n[After]\r\nx=1\r\n"},
  };
  PutBaseFile(BaseNamingVols());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Takes away the file of the case before, so that the case without a file really starts
    // without one.
    fs::remove(VolumePath());
    if (c.before) PutVolumeFile(*c.before);
    ASSERT_EQ(Start(), std::nullopt);
    EXPECT_EQ(FieldsOf(VsSys), c.fields);
    Stop();
    EXPECT_EQ(VolumeText(), c.after);
    EXPECT_EQ(BaseText(), BaseNamingVols());
    // The listing would show any helper file that the writing left beside the volume file.
    EXPECT_EQ(FolderEntries(dir.File("vols")), std::vector<std::string>{"xdVols.Ini"});
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(VolumeTest, AVolumeFileWithANulByteKeepsEveryByte) {
  // Every key is there; a NUL stands in a comment line between them.
  std::string text = kOwnVolumeFile;
  // The length 7 is given because the literal holds a NUL. The line goes in before HdBase, so the
  // head key and five keys of [Vols] stand before the NUL and the rest behind it. The exit must
  // still find the later ones in the file, or it would add them again and the final comparison
  // would fail.
  text.insert(text.find("HdBase="), std::string("; a\0b\r\n", 7));
  PutBaseFile(BaseNamingVols());
  PutVolumeFile(text);
  ASSERT_EQ(Start(), std::nullopt);
  const Fields fields = FieldsOf(VsSys);
  for (const char* key : {"SystemPath", "Extensions", "Programs", "Icons16", "Icons32", "ExcludeFromTotals"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(fields.at(key), kOwnFields.at(key));  // read before the NUL
  }
  Stop();
  EXPECT_EQ(VolumeText(), text);
  EXPECT_EQ(BaseText(), BaseNamingVols());
}

TEST_F(VolumeTest, AFileThatCannotBeReadGivesTheDefaultsAndIsNotRewritten) {
  enum class Way { Modes, ReadError };
  const struct {
    const char* name;
    bool volumeFile;  // else the base file
    Way way;
  } cases[] = {
      {"volume file without read rights", true, Way::Modes},
      {"volume file with a read error", true, Way::ReadError},
      {"base file without read rights", false, Way::Modes},
      {"base file with a read error", false, Way::ReadError},
  };
  // The base file lacks VsBase, so its exit writes; the volume file lacks WinDif.
  const std::string base = "[Vols]\r\nVsPath=" + Vols() + "\r\n";
  std::string volume = kOwnVolumeFile;
  // WinDif is the last line, so erasing from there to the end removes just that key. An exit that
  // took the file as read would add it again; unchanged text therefore shows that the exit held
  // back.
  volume.erase(volume.find("WinDif="));
  ASSERT_EQ(::chmod(dir.File("config").c_str(), 0777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PutBaseFile(base);
    ASSERT_EQ(::chmod(BasePath().c_str(), 0666), 0);  // an ordinary user may change it
    PutVolumeFile(volume);
    const std::string target = c.volumeFile ? VolumePath() : BasePath();
    // Optionals let the change of user or the read fault begin after the files are written and end
    // before they are read back.
    std::optional<OrdinaryUser> user;
    std::optional<ReadFault> fault;
    if (c.way == Way::Modes) {
      ASSERT_EQ(::chmod(target.c_str(), 0), 0);
      user.emplace();
      if (!user->Active()) GTEST_SKIP() << "file modes do not bind for this process";
    } else {
      fault.emplace(target, 10);  // fails after the first ten bytes
    }
    ASSERT_EQ(Start(), std::nullopt);
    if (c.volumeFile) {
      EXPECT_EQ(VsPath, Vols());
      EXPECT_EQ(FieldsOf(VsSys), DefaultFields(Vols()));
    } else {
      EXPECT_EQ(VsPath, "/xdDisk/");
    }
    Stop();
    user.reset();
    if (fault) {
      // Without a counted failure the read would have gone through, and the case would prove
      // nothing.
      EXPECT_GT(fault->Failures(), 0);
    }
    fault.reset();
    ASSERT_EQ(::chmod(target.c_str(), 0644), 0);
    EXPECT_EQ(VolumeText(), volume);
    // The base file gains VsBase when the volume file was the unreadable one. When it could not be
    // read itself it stays as it was, since writing it then would put defaults in place of
    // settings that the start had not seen.
    EXPECT_EQ(BaseText(), c.volumeFile ? base + "VsBase=xdVols.Ini\r\n" : base);
    EXPECT_EQ(FolderEntries(dir.File("vols")), std::vector<std::string>{"xdVols.Ini"});
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(VolumeTest, AVolumeFileThatCannotBeWrittenLeavesTheRestOfTheExitToRun) {
  // A read-only file lacking a key, in a folder that takes no new file, for an ordinary user.
  std::string readOnly = kOwnVolumeFile;
  readOnly.erase(readOnly.find("WinDif="));
  const struct {
    const char* name;
    std::string vsPath;
    std::function<void(const TempDir&)> arrange;
    bool ordinaryUser;
  } cases[] = {
      {"missing folder", dir.File("none") + "/", [](const TempDir&) {}, false},
      {"a folder of that name", Vols(), [](const TempDir& d) { fs::create_directory(d.File("vols/xdVols.Ini")); }, false},
      {"read-only file", dir.File("ro") + "/",
       [&readOnly](const TempDir& d) {
         // Made before the test changes its user, so the ordinary user owns neither the folder nor
         // the file: it can read the file, but not write it or put a new one beside it.
         fs::create_directory(d.File("ro"));
         ::chmod(d.Write("ro/xdVols.Ini", readOnly).c_str(), 0444);
       },
       true},
  };
  ASSERT_EQ(::chmod(dir.File("config").c_str(), 0777), 0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange(dir);
    PutBaseFile("[Vols]\r\nVsPath=" + c.vsPath + "\r\n");
    ASSERT_EQ(::chmod(BasePath().c_str(), 0666), 0);  // an ordinary user may change it
    std::optional<OrdinaryUser> user;
    if (c.ordinaryUser) {
      user.emplace();
      if (!user->Active()) GTEST_SKIP() << "file modes do not bind for this process";
    }
    ASSERT_EQ(Start(), std::nullopt);
    // A failed write of the volume file must not throw out of the shutdown. The checks below show
    // that the steps around it still took place: the base file got its key, the catalogue was
    // freed and the settings module shut down.
    EXPECT_NO_THROW(Stop());
    user.reset();
    EXPECT_EQ(BaseText(), "[Vols]\r\nVsPath=" + c.vsPath + "\r\nVsBase=xdVols.Ini\r\n");
    EXPECT_EQ(W32Ext, nullptr);
    EXPECT_EQ(BaseFile, "");  // the settings and system module's shutdown ran after it
  }
  EXPECT_FALSE(fs::exists(dir.File("none")));
  // The folder standing in the file's place must be neither replaced nor filled.
  EXPECT_TRUE(fs::is_directory(VolumePath()));
  EXPECT_TRUE(fs::is_empty(VolumePath()));
  EXPECT_EQ(FolderEntries(dir.File("vols")), std::vector<std::string>{"xdVols.Ini"});
  EXPECT_EQ(dir.Read("ro/xdVols.Ini"), readOnly);
  EXPECT_EQ(FolderEntries(dir.File("ro")), std::vector<std::string>{"xdVols.Ini"});
  EXPECT_TRUE(machine.boxes.empty());
}

// Cut at its NUL the name would be another program's file beside it; no file has the whole name,
// so the start reads none and the exit writes none, as for a missing folder.
TEST_F(VolumeTest, AVolumeFileNameWithANulByteNamesNoFile) {
  const std::string other = "[Other]\r\nSystemPath=not ours\r\n";
  dir.Write("vols/Other.Ini", other);
  // The NUL is added as a string of one character, since inside a plain literal it would end the
  // text. Both keys are present, so the exit has no reason to change the base file.
  const std::string base = "[Vols]\r\nVsPath=" + Vols() + "\r\nVsBase=Other.Ini" + std::string(1, '\0') + "x.Ini\r\n";
  PutBaseFile(base);
  ASSERT_EQ(Start(), std::nullopt);
  EXPECT_EQ(VsBase, "Other.Ini" + std::string(1, '\0') + "x.Ini");
  EXPECT_EQ(FieldsOf(VsSys), DefaultFields(Vols()));
  EXPECT_NO_THROW(Stop());
  // This is the check that tells the two names apart. The file has no [Vols] section, so the
  // record would hold the defaults even if it had been read, but an exit that cut the name would
  // have added its keys here.
  EXPECT_EQ(dir.Read("vols/Other.Ini"), other);
  EXPECT_EQ(FolderEntries(dir.File("vols")), std::vector<std::string>{"Other.Ini"});
  EXPECT_EQ(BaseText(), base);
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(VolumeTest, AVolumeFolderIsJoinedToTheFileNameWithOneDelimiterAndStoredAsItStands) {
  const std::string work = dir.File("work");
  fs::create_directory(work);
  // An empty folder means the working folder, so no "/" may be put in front: BackUp is "xxBack/",
  // not a folder at the root of the file system. VsPath itself keeps what the base file says; the
  // delimiter is added where names are joined.
  const struct {
    const char* name;
    std::string vsPath;
    std::string file;  // where the exit creates the volume file
    std::string backUp;
  } cases[] = {
      {"with its delimiter", Vols(), VolumePath(), Vols() + "xxBack/"},
      {"without its delimiter", dir.File("vols"), VolumePath(), Vols() + "xxBack/"},
      {"empty: the working folder", "", work + "/xdVols.Ini", "xxBack/"},
  };
  const WorkingFolder inWork(work);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string base = "[Vols]\r\nVsPath=" + c.vsPath + "\r\nVsBase=xdVols.Ini\r\n";
    PutBaseFile(base);
    ASSERT_EQ(Start(), std::nullopt);
    EXPECT_EQ(VsPath, c.vsPath);
    EXPECT_EQ(VsSys.BackUp, c.backUp);
    Stop();
    // dir.Read takes a name within the folder, so the folder's path and one "/" are cut off the
    // front: the last case reads work/xdVols.Ini. FullVolumeFile joins without a check, so a
    // folder that lacks its "/" gets one here.
    EXPECT_EQ(dir.Read(c.file.substr(dir.Path().size() + 1)), FullVolumeFile(c.vsPath.empty() || c.vsPath.back() == '/'
                                                                                   ? c.vsPath
                                                                                   : c.vsPath + "/"));
    EXPECT_EQ(BaseText(), base);
    // The first two cases create the same file. If it were left, the second would start by reading
    // it and its exit would have nothing to create.
    fs::remove(c.file);
  }
}

TEST_F(VolumeTest, ASecondStartReadsTheRecordTheFirstExitWrote) {
  PutBaseFile(BaseNamingVols());
  ASSERT_EQ(Start(), std::nullopt);
  const Fields first = FieldsOf(VsSys);
  Stop();
  const std::string volume = VolumeText();
  ASSERT_EQ(volume, FullVolumeFile(Vols()));

  ASSERT_EQ(Start(), std::nullopt);
  // The stored default list reads back up to its ";", where a comment begins.
  EXPECT_EQ(FieldsOf(VsSys), With(first, {{"ExcludeFromTotals", "thumbs.db"}}));
  Stop();
  // The record now holds the shortened list, but the key is in the file, so the exit does not
  // write it back and the whole list survives the second run.
  EXPECT_EQ(VolumeText(), volume);
  EXPECT_EQ(BaseText(), BaseNamingVols());
}

TEST_F(VolumeTest, CancelAtThePromptEndsTheStartBeforeTheVolumeConfigurationAndWritesNothing) {
  machine.answers = {IDCANCEL};
  EXPECT_EQ(Start(), 0);
  // Stop still runs after the halt, for the modules that had started before it. The volume module
  // was not among them, so there is no catalogue and the record does not even hold the defaults.
  Stop();
  EXPECT_EQ(W32Ext, nullptr);
  EXPECT_EQ(FieldsOf(VsSys), FieldsOf(recVsSys{}));
  for (const char* folder : {"prog", "config", "vols", "tmp"}) EXPECT_TRUE(fs::is_empty(dir.File(folder))) << folder;
}

// ---- the catalogue ------------------------------------------------------------------------------

TEST_F(VolumeTest, TheCatalogueIsBuiltEmptyWithItsStoresBitmapsAndMaskedImageLists) {
  PutBaseFile(BaseNamingVols());
  ASSERT_EQ(Start(), std::nullopt);
  ASSERT_NE(W32Ext, nullptr);
  const TW32Ext& catalogue = *W32Ext;
  EXPECT_EQ(catalogue.nValue1, -1);
  EXPECT_EQ(catalogue.nValue2, -1);
  // Both stores are set to the text file kind before they have a file name. In that state a store
  // has no stream and makes no file, so building the catalogue touches no disk on their account.
  for (const THdStrings* store : {catalogue.oList1.get(), catalogue.oList2.get()}) {
    ASSERT_NE(store, nullptr);
    EXPECT_EQ(store->Count(), 0);
    EXPECT_EQ(store->nStorage, skTextFile);  // the text in its own file
    EXPECT_EQ(store->GetPath(0), "");
    EXPECT_EQ(store->oStore, nullptr);
  }
  EXPECT_NE(catalogue.oList1, catalogue.oList2);
  for (const TBitmap* bitmap : {catalogue.oBitmap1.get(), catalogue.oBitmap2.get(), catalogue.oBitmap3.get(),
                                catalogue.oBitmap4.get()}) {
    ASSERT_NE(bitmap, nullptr);
    EXPECT_TRUE(bitmap->Empty());
  }
  const struct {
    const TImageList* images;
    int size;
  } lists[] = {{catalogue.oImages16.get(), 16}, {catalogue.oImages32.get(), 32}};
  for (const auto& list : lists) {
    SCOPED_TRACE(list.size);
    ASSERT_NE(list.images, nullptr);
    EXPECT_EQ(list.images->Width(), list.size);
    EXPECT_EQ(list.images->Height(), list.size);
    EXPECT_TRUE(list.images->Masked());
    EXPECT_EQ(list.images->Count(), 0);
  }
  EXPECT_EQ(catalogue.oOwned1, nullptr);
  EXPECT_EQ(catalogue.oOwned2, nullptr);
  EXPECT_TRUE(catalogue.aItems.empty());
  EXPECT_TRUE(catalogue.aPgms.empty());
  EXPECT_TRUE(catalogue.aNames.empty());
  for (const std::string* text : {&catalogue.sText1, &catalogue.sText2, &catalogue.sText3, &catalogue.sText4})
    EXPECT_EQ(*text, "");
  Stop();
  EXPECT_EQ(W32Ext, nullptr);
}

TEST_F(VolumeTest, ACategoryRegistrationKeepsNothingAndGivesMinusOne) {
  // Built directly, without a Start, so the test works on a catalogue of its own and not on the
  // global W32Ext.
  TW32Ext catalogue;
  // Single letters, an empty text, blanks and a letter between blanks all get -1. Nothing is added
  // to the three lists either, so the result is no index into them; RegisterCategories leaves them
  // empty too.
  for (const char* letter : {"B", "W", "V", "Q", "", "   ", " Z "}) {
    SCOPED_TRACE(letter);
    EXPECT_EQ(catalogue.AddCategory(letter, "Name", 7), -1);
  }
  catalogue.RegisterCategories();
  EXPECT_TRUE(catalogue.aItems.empty());
  EXPECT_TRUE(catalogue.aPgms.empty());
  EXPECT_TRUE(catalogue.aNames.empty());
}

// Records its own destruction.
class Owned : public TObject {
public:
  // Keeps a reference to the caller's vector, which therefore has to outlive the object; the test
  // below declares it outside the block that frees the catalogue.
  Owned(std::vector<int>& freed, int id) : freed_(freed), id_(id) {}
  ~Owned() override { freed_.push_back(id_); }

private:
  std::vector<int>& freed_;
  int id_;
};

TEST_F(VolumeTest, FreeingTheCatalogueFreesTheObjectsGivenToIt) {
  std::vector<int> freed;
  {
    TW32Ext catalogue;
    catalogue.oOwned1 = std::make_unique<Owned>(freed, 1);
    catalogue.oOwned2 = std::make_unique<Owned>(freed, 2);
  }
  // Comparing the whole vector checks the order as well: oOwned1 is freed before oOwned2, and each
  // of them once.
  EXPECT_EQ(freed, (std::vector<int>{1, 2}));
}

TEST_F(VolumeTest, BuildingAndFreeingTheCatalogueLeavesNoFileBehind) {
  const std::string work = dir.File("work");
  fs::create_directory(work);
  {
    // A file made under a bare relative name would land in the working folder, so the test enters
    // an empty one first. The two catalogues live side by side and, being declared after inWork,
    // are freed before it ends, so files left by their destructors would be seen as well.
    const WorkingFolder inWork(work);
    TW32Ext first;
    TW32Ext second;
  }
  EXPECT_TRUE(fs::is_empty(dir.File("tmp")));
  EXPECT_TRUE(fs::is_empty(work));
}

}  // namespace
