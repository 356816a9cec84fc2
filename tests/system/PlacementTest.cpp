/*
 * Checks how a window's rectangle, minimized and maximized positions and show state travel between
 * a TForm and the settings file through RestoreFormPlacement and SaveFormPlacement. A typical
 * restore test writes a section with the window's name, builds a hidden window of that name,
 * restores it and compares its normal rectangle. The global SettingsList stands between window and
 * file: the tests expect both calls to reload it from AppIniFile first, and a save to reach the
 * disk with a true second argument or through SaveSettingsList. Expected positions that depend on
 * the desktop are written in terms of its size, w and h.
 */
#include "system/Placement.h"

#include "platform/ui/Forms.h"
#include "system/IniText.h"
#include "system/xtSys30.h"
#include "tests/support/OrdinaryUser.h"
#include "tests/support/LinesOf.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// Lets a unique_ptr release a window through Free() in place of a plain delete, also when a failed
// ASSERT leaves the test early.
struct FormFree {
  void operator()(TForm* form) const { form->Free(); }
};
using FormPtr = std::unique_ptr<TForm, FormFree>;

// Left, top, right and bottom, as the placement keys hold them.
struct Edges {
  int left, top, right, bottom;
  friend bool operator==(const Edges&, const Edges&) = default;
  friend std::ostream& operator<<(std::ostream& out, const Edges& e) {
    return out << "(" << e.left << ", " << e.top << ", " << e.right << ", " << e.bottom << ")";
  }
};

// Right and bottom are left plus width and top plus height. QRect::right() is one less, so a
// window at 100 with width 300 would end at 399 and not match a stored Right=400.
Edges NormalEdges(const TForm& form) {
  const QRect r = form.NormalRect();
  return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}

// Gives the four edge lines without a section header, so callers put "[Probe]\r\n" in front and
// may add "Show=2\r\n" behind. A test also searches a saved file for this text, so the order of
// the keys matters.
std::string EdgeKeys(const Edges& e) {
  return "Left=" + std::to_string(e.left) + "\r\nTop=" + std::to_string(e.top) + "\r\nRight=" +
         std::to_string(e.right) + "\r\nBottom=" + std::to_string(e.bottom) + "\r\n";
}

class PlacementTest : public WindowFixture {
protected:
  // A hidden sizeable window named `name`, its normal rectangle at `at`.
  static FormPtr Window(const std::string& name, Edges at = {100, 120, 400, 320}) {
    FormPtr form(NewForm<TForm>());
    // The name selects the section: a window named Probe is restored from [Probe].
    form->Name = name;
    form->SetNormalRect(QRect(at.left, at.top, at.right - at.left, at.bottom - at.top));
    return form;
  }
};

// The right edge must reach at least 5 and the left edge at most w - 5, and likewise for bottom
// and top; both edges of an axis move together. Stored -500 to -200 is 300 wide, so the right edge
// goes to 5 and the left edge to 5 - 300 = -295.
TEST_F(PlacementTest, StoredEdgesArePulledBackToFivePixelsOnTheDesktopKeepingTheSize) {
  const int w = Screen.DesktopWidth(), h = Screen.DesktopHeight();
  // One case stores a left edge of 3000, which has to lie past the desktop for the expected w - 5
  // to come out.
  ASSERT_LT(w, 3000);
  struct Case {
    const char* name;
    Edges stored, restored;
  };
  const Case cases[] = {
      {"wholly left of the desktop", {-500, 100, -200, 300}, {-295, 100, 5, 300}},
      {"right edge one short of the limit", {-296, 100, 4, 300}, {-295, 100, 5, 300}},
      {"right edge on the limit", {-295, 100, 5, 300}, {-295, 100, 5, 300}},
      {"left edge far right", {3000, 100, 3300, 300}, {w - 5, 100, w + 295, 300}},
      {"left edge one past the limit", {w - 4, 100, w + 296, 300}, {w - 5, 100, w + 295, 300}},
      {"left edge on the limit", {w - 5, 100, w + 295, 300}, {w - 5, 100, w + 295, 300}},
      {"wholly above", {100, -600, 400, -400}, {100, -195, 400, 5}},
      {"top far below", {100, h + 100, 400, h + 300}, {100, h - 5, 400, h + 195}},
      {"both axes at once", {-900, -900, -800, -800}, {-95, -95, 5, 5}},
      {"between the limits", {20, 30, 420, 330}, {20, 30, 420, 330}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("[Probe]\r\n" + EdgeKeys(c.stored));
    FormPtr form = Window("Probe");
    RestoreFormPlacement(form.get());
    EXPECT_EQ(NormalEdges(*form), c.restored);
  }
}

TEST_F(PlacementTest, AllNineKeysAreRestoredExactlyFromAnyLineEnding) {
  // Mixes lone CR, lone LF and CR LF. Left=1 in [Other] comes first and must not be taken for
  // Probe.
  WriteSettings("[Other]\nLeft=1\r[Probe]\nLeft=20\rTop=30\r\nRight=420\nBottom=330\r\n"
                "MinX=-32000\nMinY=-31000\nMaxX=-4\nMaxY=-6\nShow=0\n");
  FormPtr form = Window("Probe");
  RestoreFormPlacement(form.get());
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  GetWindowPlacement(form.get(), &wp);
  EXPECT_EQ(NormalEdges(*form), (Edges{20, 30, 420, 330}));
  // The minimized and maximized positions come back as stored; the pull-back onto the desktop
  // applies to the normal rectangle and not to them.
  EXPECT_EQ(wp.ptMinPosition.x, -32000);
  EXPECT_EQ(wp.ptMinPosition.y, -31000);
  EXPECT_EQ(wp.ptMaxPosition.x, -4);
  EXPECT_EQ(wp.ptMaxPosition.y, -6);
  EXPECT_EQ(form->WindowState(), wsNormal);
}

// The other border styles still take the stored left and top, but keep the width and height the
// window already has.
TEST_F(PlacementTest, OnlySizeableBordersTakeTheStoredSize) {
  struct Case {
    TFormBorderStyle style;
    bool storedSize;
  };
  const Case cases[] = {{bsNone, false},   {bsSingle, false},     {bsSizeable, true},
                        {bsDialog, false}, {bsToolWindow, false}, {bsSizeToolWin, true}};
  WriteSettings("[Probe]\r\n" + EdgeKeys({20, 30, 520, 430}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    FormPtr form = Window("Probe");
    form->BorderStyle = c.style;
    // Set after the border style and read back before the restore, so the expected edges use the
    // size the window really has with that border. 300 by 200 differs from the stored 500 by 400,
    // so a size taken from the wrong side shows.
    form->SetNormalRect(QRect(100, 120, 300, 200));
    const int width = form->Width(), height = form->Height();
    RestoreFormPlacement(form.get());
    const Edges expected = c.storedSize ? Edges{20, 30, 520, 430} : Edges{20, 30, 20 + width, 30 + height};
    EXPECT_EQ(NormalEdges(*form), expected);
  }
}

TEST_F(PlacementTest, ShowGivesTheStateTheWindowOpensIn) {
  struct Case {
    const char* show;
    TWindowState state;
  };
  const Case cases[] = {{"0", wsNormal}, {"1", wsMinimized}, {"2", wsMaximized}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    WriteSettings("[Probe]\r\n" + EdgeKeys({20, 30, 420, 330}) + "Show=" + c.show + "\r\n");
    FormPtr form = Window("Probe");
    RestoreFormPlacement(form.get());
    // The restore works on a hidden window, so the state is checked once the window has opened and
    // its messages are handled.
    form->Show();
    Application.ProcessMessages();
    EXPECT_EQ(form->WindowState(), c.state);
    EXPECT_EQ(form->isMaximized(), c.state == wsMaximized);
    EXPECT_EQ(form->isMinimized(), c.state == wsMinimized);
  }
}

TEST_F(PlacementTest, AMaximizedWindowReturnsToTheStoredNormalRectangle) {
  WriteSettings("[Probe]\r\n" + EdgeKeys({20, 30, 420, 330}) + "Show=2\r\n");
  FormPtr form = Window("Probe");
  RestoreFormPlacement(form.get());
  form->Show();
  Application.ProcessMessages();
  ASSERT_TRUE(form->isMaximized());
  // The maximized window must stand somewhere other than the stored corner, or the checks below
  // could not tell the two rectangles apart.
  EXPECT_NE(form->pos(), QPoint(20, 30));
  EXPECT_EQ(NormalEdges(*form), (Edges{20, 30, 420, 330}));

  form->SetWindowState(wsNormal);
  Application.ProcessMessages();
  EXPECT_EQ(NormalEdges(*form), (Edges{20, 30, 420, 330}));
  EXPECT_EQ(form->pos(), QPoint(20, 30));
}

TEST_F(PlacementTest, AMaximizedWindowSavesItsNormalRectangleUnchanged) {
  FormPtr form = Window("Probe", {20, 30, 420, 330});
  form->Show();
  Application.ProcessMessages();
  // The window is 400 by 300, so moving its corner to (40, 50) makes the normal rectangle (40, 50,
  // 440, 350), which the save below must write instead of the maximized one.
  form->move(40, 50);  // as the user drags it
  Application.ProcessMessages();
  // The second round would show a normal rectangle that drifts when the window is maximized, saved
  // and returned to normal.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    form->SetWindowState(wsMaximized);
    Application.ProcessMessages();
    ASSERT_TRUE(form->isMaximized());
    SaveFormPlacement(form.get(), true);
    EXPECT_THAT(Settings(), testing::HasSubstr(EdgeKeys({40, 50, 440, 350})));
    form->SetWindowState(wsNormal);
    Application.ProcessMessages();
  }
}

TEST_F(PlacementTest, ANullWindowOnlyReloadsTheList) {
  WriteSettings("[A]\r\nk=1\r\n");
  RestoreFormPlacement(nullptr);
  ASSERT_NE(SettingsList, nullptr);
  EXPECT_THAT(LinesOf(*SettingsList), testing::ElementsAre("[A]", "k=1"));

  // This line exists in memory alone. The reload replaces the list instead of merging into it, and
  // does not write the old content back to the file.
  SettingsList->Add("written, not saved");
  WriteSettings("[B]\r\n");
  RestoreFormPlacement(nullptr);
  EXPECT_THAT(LinesOf(*SettingsList), testing::ElementsAre("[B]"));
  EXPECT_EQ(Settings(), "[B]\r\n");
}

TEST_F(PlacementTest, WithoutAUsableFileTheWindowKeepsItsPlacementPulledOntoTheDesktop) {
  const int w = Screen.DesktopWidth();
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no file", [] {}},
      {"an empty file", [this] { WriteSettings(""); }},
      {"a folder named like the file", [this] { ::mkdir(AppIniFile.c_str(), 0755); }},
      {"no file name (after the module's shutdown)", [] { AppIniFile.clear(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps what one case creates from being found by the next.
    TempDir folder;
    AppIniFile = folder.File("pelmora.Ini");
    c.arrange();
    SettingsList = new TStringList;
    // With a line already in the list, a count of 0 proves that the restore emptied it even though
    // there was nothing to read.
    SettingsList->Add("stale");
    // No keys are stored, yet the current rectangle is still pulled back: 3000 to 3300 becomes w -
    // 5 to w + 295, with the width of 300 kept.
    FormPtr form = Window("Probe", {3000, 40, 3300, 240});
    RestoreFormPlacement(form.get());
    EXPECT_EQ(SettingsList->Count(), 0);
    EXPECT_EQ(NormalEdges(*form), (Edges{w - 5, 40, w + 295, 240}));
    EXPECT_EQ(form->WindowState(), wsNormal);
    SettingsFileScope::ResetSettingsList();
  }
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(PlacementTest, SavingTheListBeforeAnyWindowDoesNothing) {
  // Saving does not create the list. The pointer stays null until a restore or a save of a window
  // makes one, and without a list no file is written.
  SaveSettingsList();
  EXPECT_EQ(SettingsList, nullptr);
  EXPECT_FALSE(std::filesystem::exists(AppIniFile));
  EXPECT_TRUE(machine.boxes.empty());
}

TEST_F(PlacementTest, ANewSectionGetsTheNineKeysInOrderAndTheFileEndsEveryLineWithCrLf) {
  WINDOWPLACEMENT wp{};
  wp.length = sizeof(wp);
  wp.ptMinPosition = {-32000, -32000};
  wp.ptMaxPosition = {-8, -9};
  wp.rcNormalPosition = {10, 20, 310, 220};
  FormPtr a = Window("A");
  SetWindowPlacement(a.get(), &wp);
  // B is given no minimized or maximized position, which is why its section below holds -1 for
  // those four keys.
  FormPtr b = Window("B", {5, 6, 105, 106});

  // With false the placement goes into the list and the disk stays untouched. The later save of B
  // keeps the section of A, since that is in the file by then.
  SaveFormPlacement(a.get(), false);
  EXPECT_FALSE(std::filesystem::exists(AppIniFile));
  SaveFormPlacement(a.get(), true);
  SaveFormPlacement(b.get(), true);

  EXPECT_EQ(Settings(),
            "[A]\r\nLeft=10\r\nTop=20\r\nRight=310\r\nBottom=220\r\n"
            "MinX=-32000\r\nMinY=-32000\r\nMaxX=-8\r\nMaxY=-9\r\nShow=0\r\n"
            "[B]\r\nLeft=5\r\nTop=6\r\nRight=105\r\nBottom=106\r\n"
            "MinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n");
}

TEST_F(PlacementTest, KeysWrittenIntoTheListAndNotSavedAreLostAtTheNextReload) {
  FormPtr form = Window("Probe");
  RestoreFormPlacement(form.get());
  IniWriteValue(SettingsList, "Probe", "cFil", Variant("unsaved"), 0, 0);
  // The save reloads the list before it adds the window's keys, so cFil is gone when the file is
  // written. Code that puts its own keys into the list must call SaveSettingsList before the next
  // placement call.
  SaveFormPlacement(form.get(), true);
  EXPECT_THAT(Settings(), testing::Not(testing::HasSubstr("cFil")));

  IniWriteValue(SettingsList, "Probe", "cFil", Variant("unsaved"), 0, 0);
  RestoreFormPlacement(form.get());
  SaveSettingsList();
  EXPECT_THAT(Settings(), testing::Not(testing::HasSubstr("cFil")));
}

// A bad value does not stop the restore: the other keys are applied first and the exception comes
// at the end. With Bottom=12a the window gets 20, 30 and 420 from the file, keeps its own bottom
// of 320, and Show=2 still maximizes it.
TEST_F(PlacementTest, AValueThatIsNoIntegerCostsOnlyItselfAndIsReportedAfterTheRestore) {
  struct Case {
    const char* bottom;
    const char* show;
    const char* message;
  };
  const Case cases[] = {{"12a", "2", "'12a' is not a valid integer value"},
                        {"100\t;c", "2", "'100\t' is not a valid integer value"},
                        {"", "2", "'' is not a valid integer value"},
                        {"x", "y", "'x' is not a valid integer value"}};  // the first bad value is told
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bottom);
    WriteSettings(std::string("[Probe]\r\nLeft=20\r\nTop=30\r\nRight=420\r\nBottom=") + c.bottom +
                  "\r\nShow=" + c.show + "\r\n");
    FormPtr form = Window("Probe");
    try {
      RestoreFormPlacement(form.get());
      ADD_FAILURE() << "no error";
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
    EXPECT_EQ(NormalEdges(*form), (Edges{20, 30, 420, 320})) << "the bad Bottom keeps the current one";
    // In the last case Show is bad too, so the state stays normal.
    EXPECT_EQ(form->WindowState(), c.show[0] == '2' ? wsMaximized : wsNormal);
  }
}

// The desktop platform never makes a window larger than the desktop; the edges are computed in 64
// bits, so no stored pair of 32-bit edges overflows.
TEST_F(PlacementTest, AStoredSizeBeyondTheDesktopIsLimitedToItBeforeThePullBack) {
  const int w = Screen.DesktopWidth(), h = Screen.DesktopHeight();
  // The minimum is written as a subtraction because 2147483648 does not fit an int, and negating
  // it would give a wider type.
  constexpr int kMin = -2147483647 - 1, kMax = 2147483647;
  struct Case {
    const char* name;
    Edges stored, restored;
  };
  // The size is limited first and the position second. For the whole 32-bit range the size is cut
  // to w by h with the left edge still at kMin; the right edge must then reach 5, so left becomes
  // 5 - w.
  const Case cases[] = {
      {"far right and below", {0, 0, 100000, 100000}, {0, 0, w, h}},
      {"a bottom edge of twenty million", {100, 100, 400, 20000000}, {100, 100, 400, 100 + h}},
      {"exactly the desktop", {0, 0, w, h}, {0, 0, w, h}},
      {"the whole 32-bit range", {kMin, kMin, kMax, kMax}, {5 - w, 5 - h, 5, 5}},
      // An empty rectangle still has the window's frame, 8 by 27 pixels.
      {"edges the wrong way round", {kMax, kMax, kMin, kMin}, {w - 5, h - 5, w + 3, h + 22}},
      {"the largest left edge", {kMax, 10, kMax, 210}, {w - 5, 10, w + 3, 210}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteSettings("[Probe]\r\n" + EdgeKeys(c.stored));
    FormPtr form = Window("Probe");
    RestoreFormPlacement(form.get());
    EXPECT_EQ(NormalEdges(*form), c.restored);
    form->Show();
    Application.ProcessMessages();
    // On a desktop smaller than the window's frame, the frame sets the bound.
    EXPECT_LE(form->Width(), std::max(w, 8));
    EXPECT_LE(form->Height(), std::max(h, 27));
  }
}

TEST_F(PlacementTest, AFileThatCannotBeReadStopsRestoreAndSaveWithTheListEmpty) {
  WriteSettings("[Probe]\r\n" + EdgeKeys({20, 30, 420, 330}));
  ASSERT_EQ(::chmod(AppIniFile.c_str(), 0), 0);
  // Others may pass through the folder but not list it, so the open fails because of the file's
  // own mode. Both modes are set before root's rights are given up, since root could read the file
  // whatever its mode.
  ASSERT_EQ(::chmod(dir.Path().c_str(), 0711), 0);
  OrdinaryUser user;
  if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights";
  FormPtr form = Window("Probe");
  const std::string message = "Cannot open file " + AppIniFile;
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {{"restore", [&] { RestoreFormPlacement(form.get()); }},
                        {"save", [&] { SaveFormPlacement(form.get(), false); }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SettingsList = new TStringList;
    SettingsList->Add("[Probe]");
    try {
      c.act();
      ADD_FAILURE() << "no error";
    } catch (const EFOpenError& error) {
      EXPECT_EQ(error.what(), message);
    }
    EXPECT_EQ(SettingsList->Count(), 0);
    EXPECT_EQ(NormalEdges(*form), (Edges{100, 120, 400, 320}));
    SettingsFileScope::ResetSettingsList();
  }
}

TEST_F(PlacementTest, ASaveThatFailsIsIgnored) {
  struct Case {
    const char* name;
    std::string file;
  };
  const Case cases[] = {
      {"inside a missing folder", dir.File("missing/pelmora.Ini")},
      {"over a folder", dir.File("folder.Ini")},
      {"no file name (after the module's shutdown)", ""},
  };
  ::mkdir(dir.File("folder.Ini").c_str(), 0755);
  FormPtr form = Window("Probe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The failed write raises nothing and shows no box. The window's section is still in the list
    // afterwards, and the missing folder is not created.
    AppIniFile = c.file;
    EXPECT_NO_THROW(SaveFormPlacement(form.get(), true));
    EXPECT_NO_THROW(SaveSettingsList());
    EXPECT_EQ(LinesOf(*SettingsList).front(), "[Probe]");
  }
  EXPECT_FALSE(std::filesystem::exists(dir.File("missing")));
  EXPECT_TRUE(std::filesystem::is_directory(dir.File("folder.Ini")));
  EXPECT_TRUE(machine.boxes.empty());
}

}  // namespace
