/*
 * Drives real windows through showing, closing and destruction and checks which hooks ran, what
 * the settings file holds and where nShowState ends up. TProbe logs its hook calls, and the
 * fixture makes the probes, frees the survivors and resets the global pointer they share. Tests
 * that need a restore first write a stored section, so that it shows as the rectangle kStored and
 * the text "stored". Reported errors are read from the scripted machine's boxes. A window without
 * bKeepOnClose still exists when its close returns, so Application.ProcessMessages() must run
 * before a test looks whether it is gone.
 */
#include "system/xgDoc20.h"

#include "platform/os/WinApi.h"
#include "system/IniText.h"
#include "system/xtSys30.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <sys/stat.h>

#include <QPointer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

class TProbe;
// Declared ahead of the class because FormCreate hands its address to FormVariable. It outlives
// the tests, so the fixture resets it on both sides of each one.
TProbe* gProbe = nullptr;

// A window of the system as the derived windows make them: FormCreate sets the hooks and the
// global variable; the first-show hook reads cFil, the close hook writes it.
class TProbe : public TDocCsu {
public:
  // Only OnCreate is set here; it installs the other hooks when it fires.
  TProbe() {
    OnCreate = [this](TObject*) { FormCreate(); };
  }

  // Hook names in the order of the calls. Tests may clear this list but leave senders alone, so
  // the two match index by index only until the first clear.
  std::vector<std::string> log;
  std::vector<TObject*> senders;
  // Copies of the placement taken inside the hooks; comparing them shows on which side of the
  // restore each hook ran.
  QRect rectInOnShow, rectInFormInit;
  // The starting text differs from the "stored" of kStoredSection, so a test can tell whether the
  // first-show hook read the file.
  std::string cFil = "designed";
  bool refuseClose = false;
  bool failInFormInit = false;
  bool failInFormExit = false;

private:
  // OnEnter serves as the first-show hook and OnExit as the close hook, while OnShow runs at every
  // showing.
  void FormCreate() {
    Name = "Probe";
    OnEnter = [this](TObject* sender) { FormInit(sender); };
    OnExit = [this](TObject* sender) { FormExit(sender); };
    OnShow = [this](TObject* sender) {
      Note("OnShow", sender);
      rectInOnShow = NormalRect();
    };
    OnCloseQuery = [this](TObject*, bool& canClose) { canClose = !refuseClose; };
    // Registering the variable lets the base class repoint it on activation and clear it on
    // destruction. The assignment after it makes the newest probe the current one before any
    // window is activated.
    pFormVar = FormVariable(&gProbe);
    gProbe = this;
  }

  // The call is logged before the throw, so a failed run still appears in log, but cFil is then
  // left unread.
  void FormInit(TObject* sender) {
    Note("FormInit", sender);
    if (failInFormInit) throw Exception("First-show hook failed");
    rectInFormInit = NormalRect();
    // The current text goes in as the default, so cFil keeps "designed" when the file has no such
    // key.
    cFil = IniReadValue(SettingsList, Name, "cFil", Variant(cFil), -1, 0, 0).AsString();
  }

  // Writes into SettingsList only; the closing code writes the file once this hook has returned. A
  // throw therefore comes before the list gets the new cFil.
  void FormExit(TObject* sender) {
    Note("FormExit", sender);
    if (failInFormExit) throw Exception("Close hook failed");
    IniWriteValue(SettingsList, Name, "cFil", Variant(cFil), 0, 0);
  }

  void Note(const std::string& what, TObject* sender) {
    log.push_back(what);
    senders.push_back(sender);
  }
};

// The same place as in the section below: Right is 100 + 300 = 400 and Bottom is 120 + 200 = 320.
// The stored edges lie one past what QRect::right() and bottom() return, 399 and 319.
const QRect kStored(100, 120, 300, 200);
const std::string kStoredSection = "[Probe]\r\nLeft=100\r\nTop=120\r\nRight=400\r\nBottom=320\r\ncFil=stored\r\n";

class BaseWindowTest : public WindowFixture {
protected:
  BaseWindowTest() { gProbe = nullptr; }
  // Windows that freed themselves have left a null QPointer, so only survivors are freed. This
  // body runs before the base's members are destroyed, so the scripted machine and the settings
  // file are still there if a window saves on its way out.
  ~BaseWindowTest() override {
    for (TProbe* w : windows_)
      if (w) w->Free();
    gProbe = nullptr;
  }

  // With no options a close frees the window; with bKeepOnClose it only hides it.
  TProbe* NewProbe(std::uint8_t options = 0) {
    TProbe* w = NewForm<TProbe>();
    w->nOptions = options;
    windows_.push_back(w);
    return w;
  }

  // kStoredSection has no Show key, while a save by the window adds one. Finding it means that a
  // save happened since the test last wrote the file.
  bool SettingsSaved() const { return Settings().find("Show=") != std::string::npos; }

  static void ExpectSendersAreTheWindow(const TProbe& w) {
    for (TObject* sender : w.senders) EXPECT_EQ(sender, static_cast<const TObject*>(&w));
  }

private:
  std::vector<QPointer<TProbe>> windows_;
};

// One event of the state table: what happens to the window, what runs, and where it ends up.
struct Step {
  // The leading number is the nShowState in which the step begins.
  const char* event;
  std::function<void(TProbe&)> act;
  std::vector<std::string> runs;
  // Whether the placement equals kStored after the step, and whether the file was written during
  // it.
  bool restores, saves;
  int nextState;
  bool visible;
};

void Show(TProbe& w) { w.Show(); }
// Hiding without closing leaves the state at 1, so the second showing runs OnShow but no
// first-show hook.
void HideAndShow(TProbe& w) {
  w.Hide();
  w.Show();
}
void Close(TProbe& w) { w.Close(); }
// The refusal is withdrawn at the end, so that later steps of the same walk can close the window.
void RefusedClose(TProbe& w) {
  w.refuseClose = true;
  w.Close();
  w.refuseClose = false;
}

TEST_F(BaseWindowTest, TheBaseDescriptionGivesNamePlaceSizeAndAnEditThatStaysHidden) {
  TDocCsu* w = NewForm<TDocCsu>();
  EXPECT_EQ(w->Name, "DocCsu");
  EXPECT_EQ(w->Caption(), "Csu Form");
  EXPECT_EQ(w->NormalRect(), QRect(54, 101, 280, 201));
  EXPECT_EQ(w->nShowState, 0);
  EXPECT_EQ(w->nOptions, 0);
  EXPECT_FALSE(w->bBusy);
  EXPECT_FALSE(w->pFormVar);
  ASSERT_NE(w->xDDE, nullptr);
  EXPECT_EQ(w->xDDE->parentWidget(), w);
  EXPECT_EQ(w->xDDE->geometry(), QRect(8, 4, 113, 24));
  w->Show();
  // Checked after Show(), because a child of a window not yet shown is invisible in any case.
  EXPECT_FALSE(w->xDDE->isVisible());
  w->Free();
}

// State 0 is a window not yet shown and 1 a shown one; a saving close adds 100, giving 100 or 101.
// Showing leads to 1 from each of them, but only 0 and 100 still owe the restore and the
// first-show hook. A close in state 101 neither runs the close hook nor saves again.
TEST_F(BaseWindowTest, StateTableOfAWindowKeptOnClose) {
  const std::vector<Step> shownFirst = {
      {"0 refused close", RefusedClose, {}, false, false, 0, false},
      {"0 becomes visible", Show, {"OnShow", "FormInit"}, true, false, 1, true},
      {"1 hidden and shown again", HideAndShow, {"OnShow"}, false, false, 1, true},
      {"1 refused close", RefusedClose, {}, false, false, 1, true},
      {"1 close", Close, {"FormExit"}, false, true, 101, false},
      {"101 refused close", RefusedClose, {}, false, false, 101, false},
      {"101 close again", Close, {}, false, false, 101, false},
      {"101 becomes visible", Show, {"OnShow"}, false, false, 1, true},
      {"1 close after showing again", Close, {"FormExit"}, false, true, 101, false},
  };
  const std::vector<Step> closedFirst = {
      {"0 close", Close, {"FormExit"}, false, true, 100, false},
      {"100 refused close", RefusedClose, {}, false, false, 100, false},
      {"100 becomes visible", Show, {"OnShow", "FormInit"}, true, false, 1, true},
  };
  // Two walks are needed, since state 100 is reached only by closing a window that was never
  // shown. Each walk uses one window from start to end, so the steps depend on their order.
  for (const auto& walk : {shownFirst, closedFirst}) {
    const QPointer<TProbe> alive = NewProbe(bKeepOnClose);
    TProbe& w = *alive;
    for (const Step& step : walk) {
      SCOPED_TRACE(step.event);
      // Each step starts from a file without Show= and a placement other than kStored. A save or a
      // restore seen afterwards must then come from this step and not from an earlier one.
      WriteSettings(kStoredSection);
      w.SetNormalRect(QRect(30, 40, 300, 200));
      w.log.clear();
      step.act(w);
      // Gives a pending free the chance to happen, without which the next assertion would prove
      // nothing.
      Application.ProcessMessages();
      ASSERT_FALSE(alive.isNull()) << "a window kept on close was freed";
      EXPECT_EQ(w.log, step.runs);
      EXPECT_EQ(w.NormalRect() == kStored, step.restores);
      EXPECT_EQ(SettingsSaved(), step.saves);
      EXPECT_EQ(w.nShowState, step.nextState);
      EXPECT_EQ(w.isVisible(), step.visible);
    }
    ExpectSendersAreTheWindow(w);
  }
  EXPECT_THAT(machine.boxes, IsEmpty());
}

// The frame asks its children in order and stops at the first refusal. The fourth window is no
// child, so it stays at 1 throughout.
TEST_F(BaseWindowTest, AnMdiFrameClosesOnlyWhenEachChildInTurnAgrees) {
  TProbe* frame = NewProbe(bKeepOnClose);
  frame->SetFormStyle(fsMDIForm);
  TProbe* children[] = {NewProbe(bKeepOnClose), NewProbe(bKeepOnClose)};
  for (TProbe* child : children) child->SetFormStyle(fsMDIChild);
  TProbe* other = NewProbe(bKeepOnClose);
  for (TProbe* w : {frame, children[0], children[1], other}) w->Show();
  const auto states = [&] {
    return std::vector<int>{frame->nShowState, children[0]->nShowState, children[1]->nShowState, other->nShowState};
  };

  children[0]->refuseClose = true;
  frame->Close();
  EXPECT_EQ(states(), (std::vector<int>{1, 1, 1, 1})) << "the second child is not asked";
  EXPECT_TRUE(frame->isVisible());

  children[0]->refuseClose = false;
  children[1]->refuseClose = true;
  frame->Close();
  // The first child agreed and closed before the second was asked, and it stays closed although
  // the frame remains open.
  EXPECT_EQ(states(), (std::vector<int>{1, 101, 1, 1}));
  EXPECT_TRUE(frame->isVisible());

  children[1]->refuseClose = false;
  frame->Close();
  EXPECT_EQ(states(), (std::vector<int>{101, 101, 101, 1}));
  EXPECT_FALSE(frame->isVisible());
}

TEST_F(BaseWindowTest, OnShowRunsBeforeTheRestoreAndTheFirstShowHookAfterIt) {
  WriteSettings(kStoredSection);
  TProbe& w = *NewProbe();
  const QRect designed = w.NormalRect();
  // Were the two places equal, the checks below could not tell before from after.
  ASSERT_NE(designed, kStored);
  w.Show();
  EXPECT_THAT(w.log, ElementsAre("OnShow", "FormInit"));
  EXPECT_EQ(w.rectInOnShow, designed);
  EXPECT_EQ(w.rectInFormInit, kStored);
  EXPECT_EQ(w.cFil, "stored");
  ExpectSendersAreTheWindow(w);
}

// The order at a close is: reload the list from the file, put the placement in, run the hook,
// write the file.
TEST_F(BaseWindowTest, AClosePutsThePlacementIntoTheFreshListBeforeTheHookAndWritesTheFileAfterIt) {
  WriteSettings(kStoredSection);
  TProbe& w = *NewProbe();
  w.Show();
  w.cFil = "typed";
  // Goes into the list in memory but not into the file. The close starts from a fresh list, so
  // this key must be absent from everything expected below.
  IniWriteValue(SettingsList, "Probe", "unsaved", Variant("x"), 0, 0);
  // Another window saves its section while this one is open.
  WriteSettings(kStoredSection + "[Other]\r\nLeft=1\r\n");
  std::string listInHook, fileInHook;
  // Replaces the probe's own close hook to capture the list and the file at the moment the hook
  // runs, before it adds its value.
  w.OnExit = [&](TObject*) {
    listInHook = SettingsList->GetTextStr();
    fileInHook = Settings();
    IniWriteValue(SettingsList, "Probe", "cFil", Variant(w.cFil), 0, 0);
  };
  // Saved as edges: Right is 60 + 320 = 380 and Bottom is 70 + 210 = 280.
  w.SetNormalRect(QRect(60, 70, 320, 210));
  w.Close();

  // Known keys keep their lines and new ones join the end of their section, ahead of [Other]. cFil
  // is still "stored", as the hook has not written it yet.
  EXPECT_EQ(listInHook,
            "[Probe]\r\nLeft=60\r\nTop=70\r\nRight=380\r\nBottom=280\r\ncFil=stored\r\n"
            "MinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n[Other]\r\nLeft=1\r\n");
  // Nothing has reached the file while the hook runs.
  EXPECT_EQ(fileInHook, kStoredSection + "[Other]\r\nLeft=1\r\n");
  EXPECT_EQ(Settings(),
            "[Probe]\r\nLeft=60\r\nTop=70\r\nRight=380\r\nBottom=280\r\ncFil=typed\r\n"
            "MinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n[Other]\r\nLeft=1\r\n");
}

TEST_F(BaseWindowTest, ACloseFreesTheWindowWhichThenSavesNothingMoreAndClearsItsVariable) {
  TProbe* w = NewProbe();
  QPointer<TProbe> alive = w;
  w->Show();
  w->close();  // the window manager's close
  EXPECT_TRUE(SettingsSaved());
  // The window is hidden and saved by now, but it is freed only when messages are processed.
  ASSERT_FALSE(alive.isNull());
  EXPECT_EQ(w->nShowState, 101);
  EXPECT_EQ(gProbe, w);

  // With the file gone, a second save during destruction would create it again and be noticed.
  std::filesystem::remove(AppIniFile);
  Application.ProcessMessages();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(gProbe, nullptr);
  EXPECT_FALSE(std::filesystem::exists(AppIniFile));
}

// Destruction makes up for a close that never came: states 0 and 1 are saved, while 100 and 101
// already were.
TEST_F(BaseWindowTest, DestructionSavesOnlyAStateNotSavedSinceTheLastShowing) {
  struct Case {
    int state;
    std::function<void(TProbe&)> arrange;
    bool saves;
  };
  const Case cases[] = {
      {0, [](TProbe&) {}, true},
      {1, Show, true},
      {100, Close, false},
      {101,
       [](TProbe& w) {
         Show(w);
         Close(w);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    TProbe* w = NewProbe(bKeepOnClose);
    c.arrange(*w);
    ASSERT_EQ(w->nShowState, c.state);
    // Removes what the arranging close may have written, so that any file found later comes from
    // the destruction.
    std::filesystem::remove(AppIniFile);
    bool savedBeforeOnDestroy = false, variableSetInOnDestroy = false;
    // Observes the middle of the destruction: the save is already done and the variable still
    // points to the window. It is null only once DestroyForms() has returned.
    w->OnDestroy = [&, w](TObject*) {
      savedBeforeOnDestroy = SettingsSaved();
      variableSetInOnDestroy = gProbe == w;
    };
    Application.DestroyForms();  // as at the program's end
    EXPECT_EQ(savedBeforeOnDestroy, c.saves);
    EXPECT_EQ(SettingsSaved(), c.saves);
    EXPECT_EQ(Settings().find("cFil=designed") != std::string::npos, c.saves);
    EXPECT_TRUE(variableSetInOnDestroy);
    EXPECT_EQ(gProbe, nullptr);
  }
}

TEST_F(BaseWindowTest, TheVariableFollowsTheInstanceActivatedLastAndIsClearedOnlyByItsOwnWindow) {
  TProbe* a = NewProbe();
  TProbe* b = NewProbe();
  EXPECT_EQ(gProbe, b);
  a->Show();
  b->Show();
  // Returning to a shows that the variable follows activation and not the order of creation.
  for (TProbe* w : {a, b, a}) {
    w->activateWindow();
    // Activation arrives as an event, so gProbe changes only once messages are processed.
    Application.ProcessMessages();
    EXPECT_EQ(gProbe, w);
  }
  // Focus entering and leaving the windows fires neither hook.
  EXPECT_THAT(a->log, ElementsAre("OnShow", "FormInit"));
  EXPECT_THAT(b->log, ElementsAre("OnShow", "FormInit"));
  b->Free();
  EXPECT_EQ(gProbe, a);
  gProbe = nullptr;
  TProbe* c = NewProbe();
  gProbe = c;
  // The variable belongs to c by now, so freeing a must not clear it.
  a->Free();
  EXPECT_EQ(gProbe, c);
}

// Neither window is ever shown, so the variable stays with b, the one created last.
TEST_F(BaseWindowTest, DestroyingAnInstanceWhileAnotherIsTheVariablesLeavesItAlone) {
  TProbe* a = NewProbe();
  TProbe* b = NewProbe();
  ASSERT_EQ(gProbe, b);
  a->Free();
  EXPECT_EQ(gProbe, b);
  b->Free();
  EXPECT_EQ(gProbe, nullptr);
}

// The bad value keeps the window's current one; everything else stored is read as usual, so the
// close writes back all that was stored, and the current value in place of the bad one.
TEST_F(BaseWindowTest, ABadPlacementValueIsReportedAndCostsOnlyItself) {
  // The length is given because the text contains a NUL, at which a plain C string would end: 9 +
  // 9 + 1 + 10 + 2 = 31 bytes.
  const std::string other = std::string("[Other]\r\nnote=kept\0with a NUL\r\n", 31);
  WriteSettings(other + "[Probe]\r\nLeft=12a\r\nTop=120\r\ncFil=stored\r\n");
  TProbe* w = NewProbe();
  const QRect designed = w->NormalRect();
  w->Show();
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "'12a' is not a valid integer value.");
  EXPECT_EQ(machine.boxes[0].caption, Application.Title());
  EXPECT_EQ(machine.boxes[0].flags, unsigned{MB_OK | MB_ICONHAND});
  EXPECT_TRUE(w->isVisible());
  // Only Top is taken from the file; the other three edges stay, so the height changes with it.
  // For a top of 101 and a height of 201 the bottom edge is 302, and the new height is 302 - 120 =
  // 182.
  EXPECT_EQ(w->NormalRect(), QRect(designed.left(), 120, designed.width(), designed.bottom() + 1 - 120));
  EXPECT_THAT(w->log, ElementsAre("OnShow", "FormInit"));
  EXPECT_EQ(w->nShowState, 1);
  EXPECT_EQ(w->cFil, "stored");

  w->close();
  const QRect r = designed;
  // The bad Left is replaced on its own line, while Right and Bottom, which the section lacked,
  // follow after cFil.
  EXPECT_EQ(Settings(), other + "[Probe]\r\nLeft=" + std::to_string(r.left()) +
                            "\r\nTop=120\r\ncFil=stored\r\nRight=" + std::to_string(r.left() + r.width()) +
                            "\r\nBottom=" + std::to_string(r.top() + r.height()) +
                            "\r\nMinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n");
  EXPECT_EQ(machine.boxes.size(), 1u);
}

// The state stays 0 when the hook throws, which is why the next showing runs it again. The window
// remains visible all the same.
TEST_F(BaseWindowTest, AFirstShowHookThatFailsIsReportedAndRepeatedAtTheNextShowing) {
  WriteSettings(kStoredSection);
  TProbe* w = NewProbe();
  w->failInFormInit = true;
  w->Show();
  ASSERT_EQ(machine.boxes.size(), 1u);
  // The box adds a full stop to the message of the exception.
  EXPECT_EQ(machine.boxes[0].text, "First-show hook failed.");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->nShowState, 0);

  w->failInFormInit = false;
  w->Hide();
  w->Show();
  EXPECT_THAT(w->log, ElementsAre("OnShow", "FormInit", "OnShow", "FormInit"));
  EXPECT_EQ(w->nShowState, 1);
  EXPECT_EQ(w->cFil, "stored");
  EXPECT_EQ(machine.boxes.size(), 1u);
}

TEST_F(BaseWindowTest, AFileThatCannotBeReadAtTheCloseAbandonsTheCloseUntilItCanBe) {
  WriteSettings(kStoredSection);
  TProbe* w = NewProbe();
  QPointer<TProbe> alive = w;
  w->Show();
  // The file becomes unreadable, while mode 0711 still lets another user pass through the folder.
  // The failure then comes from the file itself.
  ASSERT_EQ(::chmod(AppIniFile.c_str(), 0), 0);
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  {
    // Root ignores permission bits, so the close has to run with an ordinary user's rights.
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
    w->close();
  }
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "Cannot open file " + AppIniFile + ".");
  EXPECT_EQ(machine.boxes[0].caption, Application.Title());
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->nShowState, 1);
  // No FormExit: the failed read ends the close before the hook, and the state stays 1, so a later
  // close does the whole work.
  EXPECT_THAT(w->log, ElementsAre("OnShow", "FormInit"));

  ASSERT_EQ(::chmod(AppIniFile.c_str(), 0644), 0);
  w->close();
  Application.ProcessMessages();
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(SettingsSaved());
}

// The state becomes 101 before the hook runs. The exception keeps the window open this time, and
// the next close finds nothing left to save and skips the hook.
TEST_F(BaseWindowTest, ACloseHookThatFailsMarksTheStateSavedWritesNothingAndTheNextCloseCloses) {
  WriteSettings(kStoredSection);
  TProbe* w = NewProbe();
  QPointer<TProbe> alive = w;
  w->Show();
  w->failInFormExit = true;
  w->close();
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "Close hook failed.");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->nShowState, 101);
  EXPECT_EQ(Settings(), kStoredSection);

  w->log.clear();
  w->close();
  Application.ProcessMessages();
  EXPECT_TRUE(alive.isNull());
  EXPECT_EQ(Settings(), kStoredSection);
  EXPECT_EQ(machine.boxes.size(), 1u);
}

// A file that does not exist or cannot be written raises no box and does not hold up the close.
TEST_F(BaseWindowTest, ASettingsFileThatCannotBeWrittenLetsTheWindowCloseNormally) {
  struct Case {
    const char* name;
    std::function<std::string()> arrange;  // returns the settings file name
  };
  const Case cases[] = {
      {"inside a missing folder", [this] { return dir.File("missing/pelmora.Ini"); }},
      {"a folder named like the file",
       [this] {
         ::mkdir(dir.File("folder.Ini").c_str(), 0755);
         return dir.File("folder.Ini");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppIniFile = c.arrange();
    TProbe* w = NewProbe();
    QPointer<TProbe> alive = w;
    w->Show();
    w->close();
    Application.ProcessMessages();
    EXPECT_TRUE(alive.isNull());
    EXPECT_TRUE(machine.boxes.empty());
  }
  // The save must not create the folder, nor replace a folder that has the file's name.
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.Ini")));
}

// The close writes the file a plain overwrite would write, and only where that could write.
TEST_F(BaseWindowTest, TheCloseSavesThroughALinkAndInPlaceButNeverOverAReadOnlyFile) {
  struct Case {
    const char* name;
    mode_t folderMode, fileMode;
    bool linked, saved;
  };
  // A save by renaming a new file into place would replace the link in the first case, fail in the
  // second and overwrite the read-only file in the third. Writing in place gives the results
  // listed here.
  const Case cases[] = {
      {"through a link to the real file", 0777, 0666, true, true},
      {"in place in a folder that takes no new file", 0555, 0666, false, true},
      {"a read-only file in a writable folder", 0777, 0444, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir folder;
    const std::string real = folder.Write("real.Ini", kStoredSection);
    AppIniFile = real;
    if (c.linked) {
      AppIniFile = folder.File("pelmora.Ini");
      // The target is relative, so it is looked up in the folder that holds the link.
      ASSERT_EQ(::symlink("real.Ini", AppIniFile.c_str()), 0);
    }
    // The modes come last, because a folder of mode 0555 would refuse the file and the link to an
    // ordinary user.
    ASSERT_EQ(::chmod(real.c_str(), c.fileMode), 0);
    ASSERT_EQ(::chmod(folder.Path().c_str(), c.folderMode), 0);
    TProbe* w = NewProbe();
    w->Show();
    w->cFil = "changed";
    {
      OrdinaryUser user;
      if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
      w->close();
    }
    Application.ProcessMessages();
    const std::string text = folder.Read("real.Ini");
    if (c.saved) {
      EXPECT_EQ(text, "[Probe]\r\nLeft=100\r\nTop=120\r\nRight=400\r\nBottom=320\r\ncFil=changed\r\n"
                      "MinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n");
    } else {
      EXPECT_EQ(text, kStoredSection);
    }
    // The link must still be a link afterwards, not a regular file in its place.
    EXPECT_EQ(std::filesystem::is_symlink(AppIniFile), c.linked);
    EXPECT_TRUE(machine.boxes.empty());
    // The settings list outlives the window, so it is reset before the next case points AppIniFile
    // to another file.
    SettingsFileScope::ResetSettingsList();
  }
}

// The save comes to nothing here, yet the window is freed without a box and the file keeps its old
// text.
TEST_F(BaseWindowTest, AReadOnlySettingsFolderLetsTheWindowCloseNormally) {
  WriteSettings(kStoredSection);
  TProbe* w = NewProbe();
  QPointer<TProbe> alive = w;
  w->Show();
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0555), 0);
  {
    OrdinaryUser user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
    w->close();
  }
  Application.ProcessMessages();
  EXPECT_TRUE(alive.isNull());
  EXPECT_TRUE(machine.boxes.empty());
  EXPECT_EQ(Settings(), kStoredSection);
}

}  // namespace
