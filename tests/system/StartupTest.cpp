/*
 * Checks the program's start-up through InitSystemInfo against a scripted machine and real
 * temporary folders: the names derived from the executable path, the user and computer names, and
 * the search for the base file Corvane.Ini with the prompt that follows when it is not found.
 * Results land in globals such as AppDir, AppIniFile and BaseFile, so tests that start more than
 * once call xtSys30Finalization between starts. Tests that are not about the prompt put a base
 * file in place first, while the others script the user's answer. The last two tests use
 * ModuleList by itself and check the order in which modules start and shut down.
 */
#include "system/xtSys30.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/Modules.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/Forms.h"
#include "system/EntityTables.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Counts the user-name calls; past ten it gives a name, so a retry loop that never ends fails the
// test instead of hanging it.
class StartupMachine : public ScriptedMachine {
public:
  int userNameCalls = 0;
  bool UserName(std::string& name) override {
    // The largest number of calls expected in these tests is 3, so the limit of ten does not
    // disturb them. A loop that runs away ends with a wrong name and a wrong count.
    if (++userNameCalls > 10) {
      name = "runaway";
      return true;
    }
    return ScriptedMachine::UserName(name);
  }
};

// A program installed in prog/, the user's configuration folder config/, the temporary folder tmp/
// and a PATH of two folders, the second of which is bin/.
class StartupTest : public ::testing::Test {
protected:
  void SetUp() override {
    // This path is part of the search but lies outside the temporary folder, so the tests cannot
    // control it.
    if (fs::exists("/etc/Corvane.Ini")) GTEST_SKIP() << "/etc/Corvane.Ini would be found first";
    for (const char* folder : {"prog", "config", "tmp", "bin"}) fs::create_directory(dir.File(folder));
    machine.executablePath = Prog() + "pelmora";
    machine.userName = "tester";
    machine.hostName = "box";
    machine.driveType = DRIVE_FIXED;
    machine.tempFolder = Tmp();
    machine.configFolder = Config();
    // The first PATH folder, none, is never created, so a file in bin/ is found just when the
    // search goes on past a folder that does not exist.
    machine.searchPath = dir.File("none") + ":" + dir.File("bin");
  }
  // Many tests have already called this themselves, so a repeated shutdown must do no harm.
  void TearDown() override { xtSys30Finalization(); }

  // These paths end in a slash, as AppDir and the machine's folder settings do, so a file name can
  // be added directly.
  std::string Prog() const { return dir.File("prog") + "/"; }
  std::string Config() const { return dir.File("config") + "/"; }
  std::string Tmp() const { return dir.File("tmp") + "/"; }
  std::string Bin() const { return dir.File("bin") + "/"; }
  // Puts a base file that the search will find.
  void PutBaseFileInConfig() const { dir.Write("config/Corvane.Ini", ""); }

  TempDir dir;
  StartupMachine machine;
};

// The extension starts at the last dot of the file name, and dots in folders do not count:
// tool.old.exe gives tool.old, while /opt/my.dir/tool stays tool. For .hidden the only dot comes
// first, so the name is empty and the settings file is called just .Ini.
TEST_F(StartupTest, NamesComeFromTheFileNamePartOfTheExecutablePath) {
  const struct {
    const char* exe;
    const char* appDir;
    const char* appName;
    const char* appIniFile;
  } cases[] = {
      {"/opt/tools/tool.old.exe", "/opt/tools/", "tool.old", "/opt/tools/tool.old.Ini"},
      {"/opt/my.dir/tool.exe", "/opt/my.dir/", "tool", "/opt/my.dir/tool.Ini"},
      {"/opt/my.dir/tool", "/opt/my.dir/", "tool", "/opt/my.dir/tool.Ini"},
      {"/opt/tools/pelmora", "/opt/tools/", "pelmora", "/opt/tools/pelmora.Ini"},
      {"/opt/tools/.hidden", "/opt/tools/", "", "/opt/tools/.Ini"},
  };
  PutBaseFileInConfig();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exe);
    machine.executablePath = c.exe;
    InitSystemInfo();
    EXPECT_EQ(AppDir, c.appDir);
    EXPECT_EQ(AppName, c.appName);
    EXPECT_EQ(AppIniFile, c.appIniFile);
    xtSys30Finalization();
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(StartupTest, FromACdRomTheProgramFolderIsTheTemporaryFolder) {
  PutBaseFileInConfig();
  // The drive type is set before the start, because it decides whether the settings file goes
  // beside the program or into the temporary folder.
  machine.driveType = DRIVE_CDROM;
  InitSystemInfo();
  EXPECT_EQ(AppDir, Tmp());
  EXPECT_EQ(AppName, "pelmora");
  EXPECT_EQ(AppIniFile, Tmp() + "pelmora.Ini");
  xtSys30Finalization();

  machine.tempFolder = "";  // the system gives no temporary folder
  InitSystemInfo();
  // Without a temporary folder the program folder is empty too, which leaves a settings file name
  // relative to the current folder.
  EXPECT_EQ(AppDir, "");
  EXPECT_EQ(AppIniFile, "pelmora.Ini");
}

TEST_F(StartupTest, ALongUserNameIsReadAgainWithA41CharacterLargerBuffer) {
  const struct {
    std::size_t length;
    int calls;
  } cases[] = {{40, 1}, {41, 2}, {81, 2}, {82, 3}};
  PutBaseFileInConfig();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const std::string name(c.length, 'u');
    machine.userName = name;
    // The counter belongs to the fixture's machine and would otherwise add up over the cases.
    machine.userNameCalls = 0;
    InitSystemInfo();
    EXPECT_EQ(UserName, name);
    EXPECT_EQ(machine.userNameCalls, c.calls);
    xtSys30Finalization();
  }
}

TEST_F(StartupTest, AMissingUserNameIsEmptyAndAskedForOnce) {
  PutBaseFileInConfig();
  machine.userName = "";
  // A stale last error must not pass for "buffer too small".
  SetLastError(ERROR_INSUFFICIENT_BUFFER);
  InitSystemInfo();
  EXPECT_EQ(UserName, "");
  EXPECT_EQ(machine.userNameCalls, 1);
}

// Sixteen places include the closing null, so 15 characters fit and 16 do not. A name that is too
// long is replaced by the dot, not cut short.
TEST_F(StartupTest, TheComputerNameFitsInSixteenCharactersOrIsADot) {
  const struct {
    const char* host;
    const char* expected;
  } cases[] = {
      {"box", "box"},
      {"fifteen-chars-x", "fifteen-chars-x"},
      {"sixteen-chars-xy", "."},
      {"a-much-longer-host-name.example", "."},
      {"", "."},  // the system gives none
  };
  PutBaseFileInConfig();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    machine.hostName = c.host;
    InitSystemInfo();
    EXPECT_EQ(ComputerName, c.expected);
    xtSys30Finalization();
  }
}

TEST_F(StartupTest, AnExistingBaseFileIsTakenFromTheFirstFolderOfTheSearchWithoutAsking) {
  const struct {
    const char* name;
    std::vector<std::string> holders;  // folders that hold a Corvane.Ini file
    std::string found;
  } cases[] = {
      {"program folder", {"prog"}, "prog"},
      {"configuration folder", {"config"}, "config"},
      {"PATH folder", {"bin"}, "bin"},
      {"program folder first", {"prog", "config", "bin"}, "prog"},
      {"configuration folder before PATH", {"config", "bin"}, "config"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Files left by the previous case would win the search, so all three places are emptied first.
    for (const char* folder : {"prog", "config", "bin"}) fs::remove(dir.File(folder) + "/Corvane.Ini");
    // The content names its folder, so the check below also shows that the file found was not
    // emptied or overwritten.
    for (const std::string& folder : c.holders) dir.Write(folder + "/Corvane.Ini", "[Vols]\r\nVsPath=" + folder + "\r\n");
    InitSystemInfo();
    EXPECT_EQ(BaseFile, dir.File(c.found) + "/Corvane.Ini");
    EXPECT_EQ(dir.Read(c.found + "/Corvane.Ini"), "[Vols]\r\nVsPath=" + c.found + "\r\n");
    xtSys30Finalization();
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(StartupTest, AFolderNamedLikeTheBaseFileIsPassedOver) {
  // The program folder is searched first, so a test for mere existence would stop at this folder
  // instead of going on to the file in config/.
  fs::create_directory(dir.File("prog/Corvane.Ini"));
  PutBaseFileInConfig();
  InitSystemInfo();
  EXPECT_EQ(BaseFile, Config() + "Corvane.Ini");
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(StartupTest, AMissingBaseFileBringsUpThePrompt) {
  machine.answers = {IDNO};
  InitSystemInfo();
  // The text is compared byte for byte, its spelling included. The configuration folder has one
  // blank in front and the program folder two.
  const std::string expected =
      "Base file Corvane.Ini was not found. Cannot go on without it.\r\n"
      "The file has paths for playlist, slidshow custom root, volume, etc. sub systems.\r\n"
      "It is intended to be into Windows direcory, the data is common to all Nolvex powered programs and games.\r\n"
      "In application directory file is unique to the programs in the application's directory.\r\n"
      "\r\n"
      "Yes - Creates the file into Windows directory :\r\n"
      " " + Config() + "\r\n"
      "\r\n"
      "No  - Creates the file into application direcory :\r\n"
      "  " + Prog() + "\r\n"
      "\r\n"
      "Cancel terminates program.\r\n"
      "\r\n"
      "? You can add, synchronize and maintain multiple locations /  operating systems from the maintenance screen.\r\n"
      "? If you or Windows setup deletes the file, you'll get to answer this for recreational purposes.\r\n";
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, expected);
  EXPECT_EQ(machine.boxes[0].caption, "Nolvex SysInit");
  EXPECT_EQ(machine.boxes[0].flags, 0x23u | MB_TASKMODAL);
  // The prompt text can also be built without showing a box, and must be the same as what the user
  // saw.
  EXPECT_EQ(BaseFilePrompt(), expected);
}

TEST_F(StartupTest, YesAndNoCreateAnEmptyBaseFileInTheirFolder) {
  const struct {
    int answer;
    const char* folder;
  } cases[] = {{IDYES, "config"}, {IDNO, "prog"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    machine.answers = {c.answer};
    InitSystemInfo();
    const std::string file = dir.File(c.folder) + "/Corvane.Ini";
    EXPECT_EQ(BaseFile, file);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(fs::file_size(file), 0u);
    xtSys30Finalization();
    // Without this the next start would find the file and ask nothing, and the count of two boxes
    // below would fail.
    fs::remove(file);
  }
  EXPECT_EQ(machine.boxes.size(), 2u);
}

TEST_F(StartupTest, TheBaseFileCreatedOnNoIsFoundAtTheNextStart) {
  machine.answers = {IDNO};
  InitSystemInfo();
  xtSys30Finalization();
  // One answer was scripted, and the box count stays at 1, so the second start finds the file
  // through the search.
  InitSystemInfo();
  EXPECT_EQ(BaseFile, Prog() + "Corvane.Ini");
  EXPECT_EQ(machine.boxes.size(), 1u);
}

TEST_F(StartupTest, CancelEndsTheProgramWithExitCodeZeroAndWritesNothing) {
  machine.answers = {IDCANCEL};
  try {
    InitSystemInfo();
    ADD_FAILURE() << "no halt";
  } catch (const ProgramHalt& halt) {
    // Halt reaches the test as a ProgramHalt exception that carries the exit code, so the test can
    // go on and look at what was left behind.
    EXPECT_EQ(halt.exitCode, 0);
  }
  EXPECT_EQ(BaseFile, "");
  for (const char* folder : {"prog", "config", "tmp", "bin"}) EXPECT_TRUE(fs::is_empty(dir.File(folder))) << folder;
}

TEST_F(StartupTest, APromptThatCannotBeShownFailsToCreateAnUnnamedFile) {
  // An answer of 0 is none of the three buttons. No folder is chosen, so the file name stays empty
  // and creating it fails, which is why the message ends after the blank.
  machine.answers = {0};
  try {
    InitSystemInfo();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_STREQ(error.what(), "Cannot create file ");
  }
  EXPECT_EQ(BaseFile, "");
  for (const char* folder : {"prog", "config", "tmp", "bin"}) EXPECT_TRUE(fs::is_empty(dir.File(folder))) << folder;
}

TEST_F(StartupTest, YesMakesAMissingConfigurationFolderPrivateToTheUser) {
  // Neither home nor .config exists yet, so both levels have to be made, and the loop below checks
  // the mode of each.
  machine.configFolder = dir.File("home/.config") + "/";
  machine.answers = {IDYES};
  InitSystemInfo();
  EXPECT_EQ(BaseFile, dir.File("home/.config/Corvane.Ini"));
  EXPECT_TRUE(fs::is_regular_file(BaseFile));
  EXPECT_EQ(fs::file_size(BaseFile), 0u);
  for (const char* folder : {"home", "home/.config"}) {
    struct stat st {};
    ASSERT_EQ(::stat(dir.File(folder).c_str(), &st), 0) << folder;
    // The mask keeps the permission and special bits and drops the file type, which stat returns
    // in the same field.
    EXPECT_EQ(st.st_mode & 07777, 0700u) << folder;
  }
  xtSys30Finalization();
  InitSystemInfo();
  EXPECT_EQ(machine.boxes.size(), 1u) << "the next start finds the file";
}

TEST_F(StartupTest, AFolderThatCannotBeMadeGivesCannotCreateFileWithItsPath) {
  // A regular file stands where a parent folder is needed, so config/ cannot be made below it. The
  // error must name the base file's full path, and the file in the way must stay unchanged.
  dir.Write("plain", "a file where the folder would go");
  machine.configFolder = dir.File("plain/config") + "/";
  machine.answers = {IDYES};
  try {
    InitSystemInfo();
    ADD_FAILURE() << "no error";
  } catch (const EFCreateError& error) {
    EXPECT_EQ(std::string(error.what()), "Cannot create file " + dir.File("plain/config") + "/Corvane.Ini");
  }
  EXPECT_EQ(dir.Read("plain"), "a file where the folder would go");
}

TEST_F(StartupTest, AFileAlreadyAtTheChosenPlaceKeepsItsContent) {
  // From a CD-ROM the program folder is the temporary folder, which the search does not cover.
  machine.driveType = DRIVE_CDROM;
  // The search misses this file, so the prompt appears, and No then points to the very folder that
  // holds it. Creating the base file must therefore leave an existing one alone and not empty it.
  const std::string content = "[Vols]\r\nVsPath=/media/vols/\r\nVsBase=Vols.cfg\r\n";
  dir.Write("tmp/Corvane.Ini", content);
  machine.answers = {IDNO};
  InitSystemInfo();
  EXPECT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(BaseFile, Tmp() + "Corvane.Ini");
  EXPECT_EQ(dir.Read("tmp/Corvane.Ini"), content);
}

TEST_F(StartupTest, ATitleThatIsSetBecomesTheProgramNameAndAnEmptyOneStays) {
  PutBaseFileInConfig();
  const struct {
    const char* before;
    const char* after;
  } cases[] = {{"Starting", "pelmora"}, {"", ""}};
  // The title works as a switch: one that is set is replaced by the program name, and an empty one
  // is not filled in.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before);
    Application.SetTitle(c.before);
    InitSystemInfo();
    EXPECT_EQ(Application.Title(), c.after);
    xtSys30Finalization();
  }
}

TEST_F(StartupTest, StartUpBuildsTheEntityTablesAndShutdownEmptiesEverything) {
  PutBaseFileInConfig();
  InitSystemInfo();
  EXPECT_EQ(HtmlEntities['&'], "&amp;");
  EXPECT_EQ(TextEntities['<'], "&lt;");
  EXPECT_EQ(UserName, "tester");
  EXPECT_EQ(ComputerName, "box");

  VsPath = "/media/vols/";
  VsBase = "Vols.cfg";
  // The second pointer keeps the list's address, so the check after the shutdown can tell the same
  // list from a new one.
  TStringList* const settings = SettingsList = new TStringList;
  settings->Add("[Bzip010]");
  xtSys30Finalization();

  for (const std::string* name : {&AppIniFile, &AppName, &AppDir, &VsBase, &VsPath, &BaseFile, &ComputerName, &UserName})
    EXPECT_EQ(*name, "");
  // The tables are indexed by character code, and all 256 entries must be empty again, not just
  // the two looked at above.
  for (int code = 0; code < 256; ++code) {
    EXPECT_EQ(HtmlEntities[code], "") << code;
    EXPECT_EQ(TextEntities[code], "") << code;
  }
  // The settings list outlives the module.
  ASSERT_EQ(SettingsList, settings);
  EXPECT_EQ(SettingsList->GetCount(), 1);
  // The shutdown leaves the list alone, so the test has to clear it away itself.
  SettingsFileScope::ResetSettingsList();
}

TEST_F(StartupTest, TheModuleStartUpWorksOnlyTheFirstTime) {
  machine.answers = {IDNO};
  xtSys30Initialization();
  EXPECT_EQ(UserName, "tester");
  // A second start-up that did its work again would pick up this name, so UserName staying at
  // tester shows that the call did nothing.
  machine.userName = "other";
  xtSys30Initialization();
  EXPECT_EQ(UserName, "tester");
  EXPECT_EQ(machine.boxes.size(), 1u);
}

// ---- the modules' start-up and shutdown order --------------------------------------------------

std::vector<std::string> g_calls;

// Module entries are plain functions without arguments, so the number is a template parameter and
// each instance records its own name in g_calls.
template <int N>
void Start() { g_calls.push_back("start " + std::to_string(N)); }
template <int N>
void Stop() { g_calls.push_back("stop " + std::to_string(N)); }
// Records its call before it halts, so the list shows that the start-up was entered although it
// never returned.
void StartAndHalt() {
  g_calls.push_back("start halting");
  Halt(3);
}

TEST(ModuleList, StartsFirstToLastAndShutsDownLastToFirstOnce) {
  g_calls.clear();
  // Either function of a module may be null. The third has no start-up, yet its shutdown still
  // runs in its turn, between those of modules 4 and 1.
  ModuleList modules({{Start<1>, Stop<1>}, {Start<2>, nullptr}, {nullptr, Stop<3>}, {Start<4>, Stop<4>}});
  modules.StartAll();
  modules.ShutDownStarted();
  // The first call has used up the list of started modules, so this one must add nothing to
  // g_calls.
  modules.ShutDownStarted();
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start 1", "start 2", "start 4", "stop 4", "stop 3", "stop 1"}));
}

// A module counts as started before its start-up function runs. The second one halts midway and is
// still shut down, so its shutdown must cope with a start-up that did not finish; the third was
// not reached and is left out.
TEST(ModuleList, AHaltInAStartUpShutsDownThatModuleAndTheEarlierOnesOnly) {
  g_calls.clear();
  ModuleList modules({{Start<1>, Stop<1>}, {StartAndHalt, Stop<2>}, {Start<3>, Stop<3>}});
  int exitCode = -1;
  try {
    modules.StartAll();
  } catch (const ProgramHalt& halt) {
    exitCode = halt.exitCode;
  }
  modules.ShutDownStarted();
  EXPECT_EQ(exitCode, 3);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"start 1", "start halting", "stop 2", "stop 1"}));
}

}  // namespace
