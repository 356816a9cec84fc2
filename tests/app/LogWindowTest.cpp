/*
 * Tests the error log window and the controls it is built from: placement, menus, the circle that
 * keeps it on top, its saved settings and the line editor that holds the log. The LogWindowTest
 * cases use the real window, which OpenLog creates into gDbg011 and CloseLog closes and sees
 * freed; what outlives it goes through the settings file. Other tests put a control on a bare
 * parent, and LineView wraps a TSynEdit in a fixed-pitch font so that rows and columns turn into
 * pixels. Mouse and key input is made of Qt events sent straight to the widgets.
 */
#include "app/xgDbg11.h"

#include "app/Bzip10.h"
#include "system/rxCtlPx30.h"
#include "system/rxCtlSx30.h"
#include "system/xtSys30.h"
#include "tests/support/LinesOf.h"
#include "tests/support/MessagePasses.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::IsEmpty;

namespace {

void SendMouse(QWidget* w, QEvent::Type type) {
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  // In Qt the buttons held during a release no longer include the one just let go, while a press
  // and a double click do include it.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, at, w->mapToGlobal(at), Qt::LeftButton, held, Qt::NoModifier);
  // sendEvent delivers before it returns, so the handlers have run by the next line and the event
  // can live on the stack.
  QApplication::sendEvent(w, &event);
}

void Click(QWidget* w) {
  SendMouse(w, QEvent::MouseButtonPress);
  SendMouse(w, QEvent::MouseButtonRelease);
}

// As the platform delivers it: press, release, the second press as a double click, release.
void DoubleClick(QWidget* w) {
  Click(w);
  SendMouse(w, QEvent::MouseButtonDblClick);
  SendMouse(w, QEvent::MouseButtonRelease);
}

// The key code is 0 and the character travels in the event's text, so this reaches code that
// inserts text, not code that looks at key codes. Keys such as Enter or Delete go through
// LineView::Press or Keys.
void Type(QWidget* w, const QString& text) {
  for (const QChar c : text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
    QApplication::sendEvent(w, &press);
  }
}

// Separators show up as "-", so a comparison with this list checks the grouping as well as the
// order.
std::vector<std::string> Captions(const TPopupMenu* menu) {
  std::vector<std::string> captions;
  for (int i = 0; i < menu->Count(); ++i) captions.push_back(menu->Items(i)->Caption());
  return captions;
}

// Reads the item's own Checked, not isChecked of the action. Tests that need the two to agree ask
// for both.
std::vector<std::string> Ticked(const TPopupMenu* menu) {
  std::vector<std::string> ticked;
  for (int i = 0; i < menu->Count(); ++i)
    if (menu->Items(i)->Checked()) ticked.push_back(menu->Items(i)->Caption());
  return ticked;
}

// The program's windows as the split search finds them: the main window first, so that it is the
// application's main window, then the log window created into gDbg011.
class LogWindowTest : public WindowFixture {
protected:
  LogWindowTest() { Application.CreateForm(gBzip010); }
  ~LogWindowTest() override { Application.DestroyForms(); }

  static TDbg011* OpenLog() {
    Application.CreateForm(gDbg011);
    gDbg011->Show();
    return gDbg011;
  }

  // The user's close: the window saves, then is freed once the pending events are handled.
  static void CloseLog() {
    // The QPointer turns null when the window is destroyed, which tells a freed window from a
    // hidden one. Messages have to be processed before the check, and pointers to the window or
    // its controls that a test still holds are dangling afterwards.
    const QPointer<TDbg011> alive = gDbg011;
    gDbg011->close();
    Application.ProcessMessages();
    EXPECT_TRUE(alive.isNull());
    EXPECT_EQ(gDbg011, nullptr);
  }
};

TEST_F(LogWindowTest, ItIsCreatedHiddenAtItsDesignPlaceWithThePanelsAroundTheLog) {
  Application.CreateForm(gDbg011);
  TDbg011* w = gDbg011;
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->Name, "Dbg011");
  EXPECT_EQ(w->Caption(), "Error Log");
  EXPECT_EQ(w->FormStyle(), fsNormal);
  EXPECT_TRUE(w->pFormVar.Holds(w));
  w->Show();
  EXPECT_EQ(w->NormalRect(), QRect(716, 69, 587, 449));
  // The frame takes 587 - 579 = 8 pixels. The rectangles below are worked out from 579, so another
  // client width ends the test here, while the height is read from the window and enters the
  // expectations as a variable.
  ASSERT_EQ(w->ClientWidth(), 579);
  const int clientHeight = w->ClientHeight();

  EXPECT_EQ(w->pnFil->geometry(), QRect(0, 0, 579, 24));
  EXPECT_EQ(w->pInfo->geometry(), QRect(0, clientHeight - 20, 579, 20));
  // The log gets what the panels leave: 24 pixels go at the top and 20 at the bottom, 44 together.
  EXPECT_EQ(w->eLog->geometry(), QRect(0, 24, 579, clientHeight - 44));
  // Inside the lowered bevels: the button takes the right edge, the label lies to its left.
  EXPECT_EQ(w->bcCmd01->geometry(), QRect(543, 1, 35, 22));
  // 539 + 4 = 543, so the narrow label ends where the button begins. The button ends at 578, one
  // pixel inside the panel's 579 for the bevel.
  EXPECT_EQ(w->pnFil_n2->geometry(), QRect(539, 1, 4, 22));
  EXPECT_EQ(w->cFil->geometry(), QRect(252, 0, 280, 24));
  EXPECT_EQ(w->tbTop->geometry(), QRect(0, 0, 180, 24));
  EXPECT_EQ(w->shTop->geometry(), QRect(1, 1, 14, 18));
  EXPECT_EQ(w->lInfo->geometry(), QRect(15, 1, 563, 18));
  EXPECT_EQ(w->eWld->geometry(), QRect(26, 1, 156, 18));
  EXPECT_EQ(w->eWld->Align(), alNone);
  EXPECT_EQ(w->cFil->Align(), alNone);
  EXPECT_EQ(w->bcCmd01->Align(), alRight);

  // The client area grows by 100 and 50. cFil has no alignment but still widens from 280 to 380
  // and keeps its distance to both edges, while the button moves from 543 to 643 at its old width.
  // The bottom panel's top goes from clientHeight - 20 to clientHeight + 30.
  w->resize(679, clientHeight + 50);
  EXPECT_EQ(w->pnFil->geometry(), QRect(0, 0, 679, 24));
  EXPECT_EQ(w->cFil->geometry(), QRect(252, 0, 380, 24));
  EXPECT_EQ(w->bcCmd01->geometry(), QRect(643, 1, 35, 22));
  EXPECT_EQ(w->pInfo->geometry(), QRect(0, clientHeight + 30, 679, 20));
  EXPECT_EQ(w->eLog->geometry(), QRect(0, 24, 679, clientHeight + 6));
  EXPECT_EQ(w->lInfo->geometry(), QRect(15, 1, 663, 18));
}

TEST_F(LogWindowTest, ControlsCarryTheirTextsTagsAndHints) {
  TDbg011* w = OpenLog();
  // control and widget are the same object seen through two base classes: the Tag is read from the
  // one, the tool tip from the other. The texts are copied while the table is built, so the window
  // has to be open by then.
  struct Case {
    const char* name;
    const TControl* control;
    QWidget* widget;
    std::string text;
    const char* designText;
    int tag;
    const char* hint;
  };
  const Case cases[] = {
      {"cFil", w->cFil, w->cFil, w->cFil->Text(), "", 0,
       "Dir command line, use vertical bars for multiple wildcard definitions"},
      {"bcCmd01", w->bcCmd01, w->bcCmd01, FromQt(w->bcCmd01->text()), "GO !", 1, "Get files to editor"},
      {"pnFil_n2", w->pnFil_n2, w->pnFil_n2, w->pnFil_n2->Caption(), "", 201, "Cursor position"},
      {"shTop", w->shTop, w->shTop, "", "", 991, "Set always on top"},
      {"eWld", w->eWld, w->eWld, w->eWld->Text(), "*.htm|*.html", 0, ""},
      {"lInfo", w->lInfo, w->lInfo, w->lInfo->Caption(), "", 201, ""},
      {"eLog", w->eLog, w->eLog, w->eLog->Text(), "", 0, ""},
      {"tbTop", w->tbTop, w->tbTop, w->tbTop->Caption(), "tbTop", 0, ""},
      {"tmF", w->tmF, w->tmF, w->tmF->Caption(), "&F", 0, ""},
      {"tmV", w->tmV, w->tmV, w->tmV->Caption(), "&V", 0, ""},
      {"tmS", w->tmS, w->tmS, w->tmS->Caption(), "F&unction", 0, ""},
      {"tmO", w->tmO, w->tmO, w->tmO->Caption(), "&Options", 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.text, c.designText);
    EXPECT_EQ(c.control->Tag, c.tag);
    EXPECT_EQ(FromQt(c.widget->toolTip()), c.hint);
  }
  EXPECT_EQ(w->shTop->BrushColor(), clRed);
  EXPECT_EQ(w->tmS->Style(), tbsDropDown);
  EXPECT_EQ(w->tmS->DropdownMenu(), w->mG);
  EXPECT_EQ(w->tmO->Style(), tbsButton);
  EXPECT_EQ(w->tmO->DropdownMenu(), w->mO);
  EXPECT_EQ(w->tmF->DropdownMenu(), nullptr);
  // The tool buttons sit side by side in their order, each as wide as its caption needs.
  EXPECT_LT(w->tmF->geometry().right(), w->tmV->geometry().left());
  EXPECT_LT(w->tmV->geometry().right(), w->tmS->geometry().left());
  EXPECT_LT(w->tmS->geometry().right(), w->tmO->geometry().left());
  EXPECT_LT(w->tmF->width(), w->tmO->width());
}

TEST_F(LogWindowTest, TheMenusHoldTheirItemsInOrderWithTheirMarksGroupsAndHelpContexts) {
  TDbg011* w = OpenLog();
  EXPECT_THAT(Captions(w->mO),
              testing::ElementsAre("Directories", "Files", "Subs", "-", "Resucrsive path", "Strip path",
                                   "Strip extension", "Add slash to subs", "-", "Wildcards to subs", "No wildcards",
                                   "VS format ", "Vs Path Lines"));
  EXPECT_THAT(Ticked(w->mO), testing::ElementsAre("Files"));
  EXPECT_EQ(w->mO->Items(3), w->MenuItem3);
  EXPECT_EQ(w->mO->Items(8), w->N1);
  EXPECT_TRUE(w->N1->isSeparator());
  for (int i = 0; i < w->mO->Count(); ++i) {
    const TMenuItem* item = w->mO->Items(i);
    SCOPED_TRACE(item->Caption());
    // A shared group alone does not tie these items together, because RadioItem is off. The next
    // test has Directories and Files ticked at the same time.
    EXPECT_EQ(item->GroupIndex, 1);
    EXPECT_FALSE(item->RadioItem);
    EXPECT_EQ(item->Tag, 0);
    // The items before index 10 have a handler, apart from the separators at 3 and 8. The last
    // three, from "No wildcards" on, have none, and a click on such an item leaves its mark alone.
    EXPECT_EQ(static_cast<bool>(item->OnClick), i < 10 && !item->isSeparator());
  }

  EXPECT_THAT(Captions(w->mG),
              testing::ElementsAre("Insert rows", "Delete rows", "Move Rows", "Swap Rows", "-", "Insert cols",
                                   "Delete cols", "Move cols", "Swap cols", "-", "Add cells", "Delete cells",
                                   "Move cells", "Swap cells"));
  EXPECT_THAT(Ticked(w->mG), testing::ElementsAre("Insert rows"));
  // The contexts count up in menu order, with 0 for the separators at 4 and 9.
  const int helpContexts[] = {1, 2, 3, 4, 0, 5, 6, 7, 8, 0, 9, 10, 11, 12};
  for (int i = 0; i < w->mG->Count(); ++i) {
    const TMenuItem* item = w->mG->Items(i);
    SCOPED_TRACE(item->Caption());
    EXPECT_EQ(item->HelpContext, helpContexts[i]);
    EXPECT_EQ(item->GroupIndex, 1);
    EXPECT_TRUE(item->RadioItem);
    EXPECT_EQ(item->Tag, 1);
    EXPECT_TRUE(item->OnClick);
  }
  EXPECT_EQ(w->mG->Items(7), w->mgMoveCol);
  EXPECT_EQ(w->mG->Items(13), w->mgSwapCell);
}

TEST_F(LogWindowTest, AMenuClickTogglesTheItemsMarkAndARadioTickClearsTheOthersOfItsGroup) {
  TDbg011* w = OpenLog();
  // Files starts ticked, so the first trigger clears it and the second brings it back. The item's
  // mark and the action's are both checked, since the tick on screen could otherwise drift from
  // the stored one.
  w->moFiles->trigger();
  EXPECT_THAT(Ticked(w->mO), IsEmpty());
  EXPECT_FALSE(w->moFiles->isChecked());
  w->moFiles->trigger();
  w->moDirs->trigger();
  EXPECT_THAT(Ticked(w->mO), testing::ElementsAre("Directories", "Files")) << "plain check items stand alone";
  w->moNotWild->trigger();
  EXPECT_FALSE(w->moNotWild->Checked()) << "an item without a handler keeps its mark";
  EXPECT_FALSE(w->moNotWild->isChecked());

  w->mgMoveCol->trigger();
  EXPECT_THAT(Ticked(w->mG), testing::ElementsAre("Move cols"));
  EXPECT_TRUE(w->mgMoveCol->isChecked());
  EXPECT_FALSE(w->mgInsRow->isChecked());
  w->mgMoveCol->trigger();
  EXPECT_THAT(Ticked(w->mG), IsEmpty()) << "clicking the ticked radio item clears it";
  // The menu has no tick at this point. Two radio items triggered in turn leave the later one
  // ticked, which clears "Swap cells".
  w->mgSwapCell->trigger();
  w->mgInsRow->trigger();
  EXPECT_THAT(Ticked(w->mG), testing::ElementsAre("Insert rows"));
}

TEST_F(LogWindowTest, ClicksOnTheCircleToggleStayingOnTopAndItsColour) {
  TDbg011* w = OpenLog();
  Click(w->shTop);
  // Qt hides a shown window when its flags change, so a toggle has to show it again. That is why
  // visibility is checked after both clicks.
  EXPECT_EQ(w->FormStyle(), fsStayOnTop);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->shTop->BrushColor(), RGB(0x00, 0xFF, 0x00));
  EXPECT_TRUE(w->isVisible());
  Click(w->shTop);
  EXPECT_EQ(w->FormStyle(), fsNormal);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(w->shTop->BrushColor(), RGB(0xFF, 0x00, 0x00));
  EXPECT_TRUE(w->isVisible());
}

TEST_F(LogWindowTest, TogglingStayingOnTopKeepsTheWindowsStateAndPlacement) {
  TDbg011* w = OpenLog();
  // Away from its design place, so that a toggle falling back to the default position would be
  // noticed.
  w->move(100, 120);
  const QRect normal = w->NormalRect();
  struct Case {
    const char* name;
    std::function<void()> enter;
    TWindowState state;
  };
  const Case cases[] = {
      {"maximized", [w] { w->showMaximized(); }, wsMaximized},
      {"normal", [w] { w->showNormal(); }, wsNormal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.enter();
    ASSERT_EQ(w->WindowState(), c.state);
    // Two clicks, on and then off, so that a case ends in fsNormal as it began and the next one
    // can expect fsStayOnTop first. NormalRect is the place without maximizing, so it has to stay
    // equal to the one taken before the loop.
    for (const TFormStyle style : {fsStayOnTop, fsNormal}) {
      Click(w->shTop);
      EXPECT_EQ(w->FormStyle(), style);
      EXPECT_TRUE(w->isVisible());
      EXPECT_EQ(w->WindowState(), c.state);
      EXPECT_EQ(w->NormalRect(), normal);
    }
  }
}

TEST_F(LogWindowTest, GoAndTheTwoLabelsPassTagsThatDoNothing) {
  // act is the gesture that passes the control's Tag on: a click for the button, a double click
  // for the labels. With their own tags, 1 and 201, nothing may change.
  struct Case {
    const char* name;
    std::function<TControl*(TDbg011*)> control;
    std::function<void(TDbg011*)> act;
  };
  const Case cases[] = {
      {"GO", [](TDbg011* w) { return w->bcCmd01; }, [](TDbg011* w) { w->bcCmd01->click(); }},
      {"lInfo", [](TDbg011* w) { return w->lInfo; }, [](TDbg011* w) { DoubleClick(w->lInfo); }},
      {"pnFil_n2", [](TDbg011* w) { return w->pnFil_n2; }, [](TDbg011* w) { DoubleClick(w->pnFil_n2); }},
  };
  TDbg011* w = OpenLog();
  w->cFil->SetText("dir");
  w->eLog->Lines().Add("kept");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.act(w);
    EXPECT_EQ(w->FormStyle(), fsNormal);
    EXPECT_EQ(w->shTop->BrushColor(), clRed);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->cFil->Text(), "dir");
    EXPECT_EQ(LinesOf(w->eLog->Lines()), std::vector<std::string>{"kept"});
    // The same control with the circle's tag does act: the event reaches the command dispatcher.
    c.control(w)->Tag = 991;
    c.act(w);
    EXPECT_EQ(w->FormStyle(), fsStayOnTop);
    // Toggles back, so that the next case again starts from fsNormal with a red circle. The
    // control keeps tag 991, which does not matter because it has a single row in the table.
    w->ExecCmd(991);
  }
  EXPECT_THAT(machine.boxes, IsEmpty());
}

TEST_F(LogWindowTest, ABadPlacementValueIsReportedAndTheCloseWritesBackTheStoredCommandLine) {
  // Left is no number while the other keys are valid. One message box is expected, and Top and
  // cFil still have to be loaded.
  dir.Write("pelmora.Ini", "[Dbg011]\r\nLeft=abc\r\nTop=120\r\ncFil=dir *.bz2\r\n[Later]\r\nk=1\r\n");
  TDbg011* w = OpenLog();
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "'abc' is not a valid integer value.");
  EXPECT_EQ(w->cFil->Text(), "dir *.bz2");
  const QRect r = w->NormalRect();
  EXPECT_EQ(r.top(), 120);
  CloseLog();
  // Keys already present are rewritten where they stood, new ones follow at the end of the
  // section, and [Later] stays as it was. Right is left + width; QRect::right() would be one less.
  // The unreadable abc gives way to the place the window really had.
  EXPECT_EQ(Settings(), "[Dbg011]\r\nLeft=" + std::to_string(r.left()) + "\r\nTop=120\r\ncFil=dir *.bz2\r\nRight=" +
                            std::to_string(r.left() + r.width()) + "\r\nBottom=" + std::to_string(120 + r.height()) +
                            "\r\nMinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n[Later]\r\nk=1\r\n");
}

TEST_F(LogWindowTest, ACloseSavesTheCommandLineFreesTheWindowAndANewWindowStartsFromTheFile) {
  TDbg011* w = OpenLog();
  EXPECT_EQ(w->cFil->Text(), "");
  // The list entry, the circle and the menu ticks are changed to show what is not kept: in the
  // next window they are back at their start values, while the command line and the place come
  // from the file.
  w->cFil->Items().Add("not stored");
  w->cFil->SetText("dir *.bz2 | *.txt");
  w->move(100, 120);
  Click(w->shTop);
  w->moFiles->trigger();
  w->mgDelCell->trigger();
  CloseLog();
  EXPECT_THAT(Settings(), testing::HasSubstr("[Dbg011]\r\nLeft=100\r\nTop=120\r\n"));
  EXPECT_THAT(Settings(), testing::HasSubstr("cFil=dir *.bz2 | *.txt\r\n"));
  EXPECT_THAT(Settings(), testing::Not(testing::HasSubstr("not stored")));

  // The old pointer went with the closed window, so w has to be set again before it is used.
  w = OpenLog();
  EXPECT_EQ(w->cFil->Text(), "dir *.bz2 | *.txt");
  EXPECT_EQ(w->cFil->Items().Count(), 0);
  EXPECT_EQ(w->NormalRect().topLeft(), QPoint(100, 120));
  EXPECT_EQ(w->FormStyle(), fsNormal);
  EXPECT_EQ(w->shTop->BrushColor(), clRed);
  EXPECT_THAT(Ticked(w->mO), testing::ElementsAre("Files"));
  EXPECT_THAT(Ticked(w->mG), testing::ElementsAre("Insert rows"));
  EXPECT_THAT(machine.boxes, IsEmpty());
}

TEST_F(LogWindowTest, AtTheProgramsEndTheOpenLogSavesAfterTheMainWindowSoBothSectionsReachTheFile) {
  gBzip010->Show();
  TDbg011* w = OpenLog();
  w->cFil->SetText("ls -l");
  gBzip010->Close();  // the main window saves and ends the message loop
  ASSERT_THAT(Settings(), testing::HasSubstr("[Bzip010]"));
  EXPECT_THAT(Settings(), testing::Not(testing::HasSubstr("[Dbg011]")));
  // Nothing has closed the log window so far, so its section is written here. It has to join what
  // the main window saved: writing out settings read earlier would lose [Bzip010].
  Application.DestroyForms();
  EXPECT_EQ(gDbg011, nullptr);
  EXPECT_THAT(Settings(), testing::HasSubstr("[Bzip010]"));
  EXPECT_THAT(Settings(), testing::HasSubstr("[Dbg011]"));
  EXPECT_THAT(Settings(), testing::HasSubstr("cFil=ls -l\r\n"));

  // The main window comes first again, as in the fixture's constructor, because the first form
  // created becomes the application's main window. The destructor then frees this second pair.
  Application.CreateForm(gBzip010);
  EXPECT_EQ(OpenLog()->cFil->Text(), "ls -l");
}

TEST_F(LogWindowTest, TheLogIsClearedAndAppendedLineByLineAndTakesWhatTheUserTypes) {
  TDbg011* w = OpenLog();
  TStrings& lines = w->eLog->Lines();
  EXPECT_EQ(lines.Add("/data/file.bz2"), 0);
  EXPECT_EQ(lines.Add(" 4"), 1);
  EXPECT_EQ(lines.Count(), 2);
  EXPECT_EQ(lines.Get(1), " 4");
  EXPECT_EQ(w->eLog->Text(), "/data/file.bz2\n 4");
  lines.Add(" 9000");
  // An added line may wait before the view takes it. No FlushLines is called, so passing messages
  // for a while has to be enough.
  PassMessagesFor(std::chrono::milliseconds(200));
  EXPECT_EQ(w->eLog->Text(), "/data/file.bz2\n 4\n 9000") << "the pending line reaches the view";

  w->eLog->MoveCaretToStart();
  w->eLog->setFocus();
  Type(w->eLog, ">");
  lines.Add(" 12");
  EXPECT_EQ(LinesOf(w->eLog->Lines()), (std::vector<std::string>{">/data/file.bz2", " 4", " 9000", " 12"}));
  // "inserted" goes in at index 1, deleting index 0 drops the path line and moves the new one to
  // the top, and index 2 is by then " 9000", which Put replaces.
  lines.Insert(1, "inserted");
  lines.Delete(0);
  lines.Put(2, " 9001");
  EXPECT_EQ(w->eLog->Text(), "inserted\n 4\n 9001\n 12");

  lines.Clear();
  EXPECT_EQ(lines.Count(), 0);
  EXPECT_EQ(w->eLog->Text(), "");
  lines.Add("again");
  EXPECT_EQ(w->eLog->Text(), "again");
  // The list holds one line, at index 0, so 1 is the first index outside it.
  EXPECT_THROW(lines.Get(1), std::out_of_range);
}

TEST_F(LogWindowTest, FiftyThousandLinesWithMessagesPassedAfterEachStayFast) {
  TDbg011* w = OpenLog();
  TStrings& lines = w->eLog->Lines();
  // The path takes index 0, so the number from pass i lands at index i: the last one is 50000 * 7
  // = 350000 at index 50000.
  lines.Add("/data/big.bz2");
  const auto start = std::chrono::steady_clock::now();
  for (int i = 1; i <= 50000; ++i) {
    lines.Add(" " + std::to_string(i * 7));
    // The view can refresh after each added line. If a refresh walked through the whole log, the
    // total work would grow with the square of the line count and run past the limit below.
    Application.ProcessMessages();
  }
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // A guard against work that grows with the length of the log, not a benchmark.
  EXPECT_LT(elapsed, std::chrono::seconds(10));
  EXPECT_EQ(lines.Count(), 50001);
  EXPECT_EQ(lines.Get(50000), " 350000");
  w->eLog->FlushLines();
  EXPECT_EQ(w->eLog->Lines().Count(), 50001);
  const QScrollBar* vertical = w->eLog->verticalScrollBar();
  // The scroll bar's maximum is the number of lines less one page, so adding the page back gives
  // the line count.
  EXPECT_EQ(vertical->maximum() + vertical->pageStep(), 50001) << "the scroll range takes every line";
  EXPECT_EQ(w->eLog->verticalScrollBar()->value(), 0) << "appending leaves the view where it was";
}

TEST(ControlClasses, AShapeRxClickFiresOnClickAndADoubleClickOnDblClick) {
  QWidget parent;
  TShapeRx shape(&parent);
  shape.resize(14, 18);
  std::vector<std::string> fired;
  shape.OnClick = [&](TObject* sender) {
    // The sender is compared as a TObject, since with several base classes the address of that
    // part can differ from the address of the shape.
    EXPECT_EQ(sender, static_cast<TObject*>(&shape));
    fired.push_back("click");
  };
  shape.OnDblClick = [&](TObject*) { fired.push_back("double"); };
  Click(&shape);
  EXPECT_THAT(fired, testing::ElementsAre("click"));
  // A double click begins with an ordinary click, which fires OnClick; the second press then fires
  // OnDblClick. The release after it must not count as one more click.
  DoubleClick(&shape);
  EXPECT_THAT(fired, testing::ElementsAre("click", "click", "double"));
}

TEST(ControlClasses, TheAddedPropertiesStartAtTheirDefaultsAndAlignmentPlacesTheControl) {
  QWidget parent;
  parent.resize(200, 100);
  TEditRx edit(&parent);
  EXPECT_EQ(edit.dtTyp, sdNone);
  EXPECT_EQ(edit.dtFld, "");
  EXPECT_EQ(edit.lbForm, nullptr);
  EXPECT_EQ(edit.Align(), alNone);
  TComboSx combo(&parent);
  EXPECT_EQ(combo.Align(), alNone);
  TButtonSx button(&parent);
  EXPECT_EQ(button.Align(), alNone);

  button.resize(35, 22);
  // The button is aligned before the edit, yet the edit gets the full width of 200: the top edge
  // is laid out before the right one whatever the order of the calls. The button keeps 100 - 18 =
  // 82 of the height, and the combo box fills the remaining 200 - 35 = 165 of the width.
  button.SetAlign(alRight);
  edit.resize(50, 18);
  edit.SetAlign(alTop);
  combo.SetAlign(alClient);
  EXPECT_EQ(button.geometry(), QRect(165, 18, 35, 82)) << "the top edge goes first";
  EXPECT_EQ(edit.geometry(), QRect(0, 0, 200, 18));
  EXPECT_EQ(combo.geometry(), QRect(0, 18, 165, 82));
  combo.SetAlign(alNone);
  // Qt holds back the resize event of a hidden widget until it is shown, so the parent is shown
  // before its size changes. The combo box, now without alignment, has to keep its last place.
  parent.show();
  parent.resize(300, 100);
  EXPECT_EQ(combo.geometry(), QRect(0, 18, 165, 82));
  EXPECT_EQ(button.geometry(), QRect(265, 18, 35, 82));
}


// A line view of its own, shown, with room for about ten lines of forty columns.
struct LineView {
  // The font is set first because the row height, the column width and the view's size follow from
  // it. The lines are flushed before the constructor returns, so that a test finds them in the
  // view with the scroll ranges in place.
  explicit LineView(const std::vector<std::string>& lines) {
    QFont fixed("Monospace");
    fixed.setStyleHint(QFont::TypeWriter);
    fixed.setPixelSize(13);
    edit.setFont(fixed);
    const QFontMetrics metrics(fixed);
    rowHeight = metrics.lineSpacing();
    // The width of one letter serves for all columns, which holds because the font has a fixed
    // pitch.
    columnWidth = metrics.horizontalAdvance(QLatin1Char('M'));
    edit.resize(TSynEdit::kGutterWidth + 40 * columnWidth, 10 * rowHeight + 30);
    parent.show();
    for (const std::string& line : lines) edit.Lines().Add(line);
    edit.FlushLines();
    edit.setFocus();
  }

  void Press(int key, const QString& text = {}, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&edit, &press);
  }

  void ClickAt(int line, int column) {
    // These are viewport coordinates, so the gutter does not count. The text starts 2 pixels in,
    // and one pixel more puts the point at the left edge of the cell, so that the caret goes
    // before the character: column 2 of "defg" is the gap between e and f.
    const QPointF at(2 + column * columnWidth + 1, line * rowHeight + rowHeight / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, edit.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(edit.viewport(), &press);
  }

  // The point inside the character cell at a row of the view and a column.
  QPoint At(int row, int column) const { return QPoint(2 + column * columnWidth + 1, row * rowHeight + rowHeight / 2); }

  void Drag(int fromRow, int fromColumn, int toRow, int toColumn, Qt::KeyboardModifiers modifiers = {}) {
    QTest::mousePress(edit.viewport(), Qt::LeftButton, modifiers, At(fromRow, fromColumn));
    // The pointer passes a point half way, as in a real drag. Rows outside the text are allowed,
    // such as -3 for a place above the view, and equal ends make a plain click that selects
    // nothing.
    QTest::mouseMove(edit.viewport(), At((fromRow + toRow) / 2, (fromColumn + toColumn) / 2));
    QTest::mouseMove(edit.viewport(), At(toRow, toColumn));
    QTest::mouseRelease(edit.viewport(), Qt::LeftButton, modifiers, At(toRow, toColumn));
  }

  void ShiftClickAt(int row, int column) {
    QTest::mouseClick(edit.viewport(), Qt::LeftButton, Qt::ShiftModifier, At(row, column));
  }

  // Shift is the default, so Keys(Qt::Key_Right, 2) extends the selection, while an explicit {}
  // moves the caret without selecting.
  void Keys(int key, int times, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier) {
    for (int i = 0; i < times; ++i) QTest::keyClick(&edit, static_cast<Qt::Key>(key), modifiers);
  }

  // The parent is declared before the editor, so the editor is destroyed first and takes itself
  // off the parent's children. In the other order the parent would delete a member that was not
  // allocated by itself.
  QWidget parent;
  TSynEdit edit{&parent};
  int rowHeight = 0;
  int columnWidth = 0;
};

TEST(LineView, KeysMoveTheCaretAndEditTheLinesInPlace) {
  using Keys = std::function<void(LineView&)>;
  struct Case {
    const char* name;
    std::vector<std::string> start;
    Keys keys;
    std::vector<std::string> lines;
    int caretLine;
    // Counts bytes of UTF-8, not characters: a plain letter followed by a two-byte one ends at
    // byte 3, and Backspace there goes back to byte 1.
    std::size_t caretByte;
  };
  // Two rows worth tracing: Tab at column 1 fills up to the stop at column 8, so seven spaces go
  // in and the caret stands at byte 8. Down from column 4 stops after the single "e", but the
  // wanted column is remembered, so the next Down reaches column 4 of "fghij" and x lands before
  // j.
  const Case cases[] = {
      {"typing at the end", {"abc", "de"}, [](LineView& v) { v.Press(Qt::Key_End); Type(&v.edit, "x!"); },
       {"abcx!", "de"}, 0, 5},
      {"Enter splits the line", {"abc", "de"}, [](LineView& v) { v.Press(Qt::Key_Right); v.Press(Qt::Key_Right); v.Press(Qt::Key_Return, "\r"); },
       {"ab", "c", "de"}, 1, 0},
      {"Delete at a line's end joins the next", {"abc", "de"}, [](LineView& v) { v.Press(Qt::Key_End); v.Press(Qt::Key_Delete); },
       {"abcde"}, 0, 3},
      {"Delete takes the character after the caret", {"abc"}, [](LineView& v) { v.Press(Qt::Key_Delete); },
       {"bc"}, 0, 0},
      {"Backspace at a line's start joins the previous", {"abc", "de"}, [](LineView& v) { v.Press(Qt::Key_Down); v.Press(Qt::Key_Backspace); },
       {"abcde"}, 0, 3},
      {"Backspace takes a whole multi-byte character", {"a\xC3\xA9"}, [](LineView& v) { v.Press(Qt::Key_End); v.Press(Qt::Key_Backspace); },
       {"a"}, 0, 1},
      {"Backspace and Left stop at the first line's start", {"abc"}, [](LineView& v) { v.Press(Qt::Key_Backspace); v.Press(Qt::Key_Left); v.Press(Qt::Key_Up); Type(&v.edit, "x"); },
       {"xabc"}, 0, 1},
      {"Tab types spaces to the next tab stop", {"abc"}, [](LineView& v) { v.Press(Qt::Key_Right); v.Press(Qt::Key_Tab, "\t"); },
       {"a       bc"}, 0, 8},
      {"Right at a line's end goes to the next line", {"abc", "de"}, [](LineView& v) { v.Press(Qt::Key_End); v.Press(Qt::Key_Right); Type(&v.edit, "x"); },
       {"abc", "xde"}, 1, 1},
      {"Down keeps the column as far as the line goes", {"abcd", "e", "fghij"}, [](LineView& v) { v.Press(Qt::Key_End); v.Press(Qt::Key_Down); v.Press(Qt::Key_Down); Type(&v.edit, "x"); },
       {"abcd", "e", "fghixj"}, 2, 5},
      {"Home goes to the line's start", {"abc"}, [](LineView& v) { v.Press(Qt::Key_End); v.Press(Qt::Key_Home); Type(&v.edit, "x"); },
       {"xabc"}, 0, 1},
      {"a control key types nothing", {"abc"}, [](LineView& v) { v.Press(Qt::Key_C, "c", Qt::ControlModifier); },
       {"abc"}, 0, 0},
      {"an empty view takes what is typed", {}, [](LineView& v) { Type(&v.edit, "x"); v.Press(Qt::Key_Return, "\r"); },
       {"x", ""}, 1, 0},
      {"a click places the caret", {"abc", "defg"}, [](LineView& v) { v.ClickAt(1, 2); Type(&v.edit, "x"); },
       {"abc", "dexfg"}, 1, 3},
      {"a click below the last line goes to the last line", {"abc", "de"}, [](LineView& v) { v.ClickAt(5, 9); Type(&v.edit, "x"); },
       {"abc", "dex"}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new view for each case, with the caret at the start of the first line. The key sequences
    // in the table count from there.
    LineView view(c.start);
    c.keys(view);
    EXPECT_EQ(LinesOf(view.edit.Lines()), c.lines);
    EXPECT_EQ(view.edit.CaretLine(), c.caretLine);
    EXPECT_EQ(view.edit.CaretByte(), c.caretByte);
  }
}

TEST(LineView, MouseDragsShiftWithMovementKeysAndCtrlASelectAndWhatIsTypedReplacesTheSelection) {
  using Act = std::function<void(LineView&)>;
  const std::vector<std::string> two = {"abc", "defg"};
  struct Case {
    const char* name;
    std::vector<std::string> start;
    Act act;
    std::string selected;
    std::vector<std::string> lines;  // empty: as at the start
    int caretLine;
    std::size_t caretByte;
  };
  // A selection runs from a fixed end to the caret. With Shift+End from column 2 and then
  // Shift+Home, the fixed end stays at 2, so the result is "ab" and not the "c" selected in
  // between. A backward drag gives the same text as a forward one but leaves the caret at the
  // upper end. Replacing "bc\nd" joins what remains of both lines, "a" and "efg", around the typed
  // text.
  const Case cases[] = {
      {"Shift+Right selects characters", two, [](LineView& v) { v.Keys(Qt::Key_Right, 1, {}); v.Keys(Qt::Key_Right, 2); },
       "bc", {}, 0, 3},
      {"Shift+Down selects across the line break", two, [](LineView& v) { v.Keys(Qt::Key_Right, 1, {}); v.Keys(Qt::Key_Down, 1); },
       "bc\nd", {}, 1, 1},
      {"Shift+Up selects backward", two, [](LineView& v) { v.Keys(Qt::Key_Down, 1, {}); v.Keys(Qt::Key_Right, 1, {}); v.Keys(Qt::Key_Up, 1); },
       "bc\nd", {}, 0, 1},
      {"Shift+End and Shift+Home", two, [](LineView& v) { v.Keys(Qt::Key_Right, 2, {}); v.Keys(Qt::Key_End, 1); v.Keys(Qt::Key_Home, 1); },
       "ab", {}, 0, 0},
      {"a move without Shift ends the selection", two, [](LineView& v) { v.Keys(Qt::Key_Right, 2); v.Keys(Qt::Key_Right, 1, {}); },
       "", {}, 0, 3},
      {"Shift+Right keeps whole multi-byte characters", {"a\xC3\xA9" "b"}, [](LineView& v) { v.Keys(Qt::Key_Right, 2); },
       "a\xC3\xA9", {}, 0, 3},
      {"Ctrl+A selects every line", {"a", "bc", ""}, [](LineView& v) { v.Keys(Qt::Key_A, 1, Qt::ControlModifier); },
       "a\nbc\n", {}, 2, 0},
      {"Ctrl+A in an empty view selects nothing", {}, [](LineView& v) { v.Keys(Qt::Key_A, 1, Qt::ControlModifier); },
       "", {}, 0, 0},
      {"a drag selects from the press to the release", two, [](LineView& v) { v.Drag(0, 1, 1, 2); },
       "bc\nde", {}, 1, 2},
      {"a drag backward", two, [](LineView& v) { v.Drag(1, 2, 0, 1); },
       "bc\nde", {}, 0, 1},
      {"a drag below the last line and past its end selects to the end", two, [](LineView& v) { v.Drag(0, 1, 6, 30); },
       "bc\ndefg", {}, 1, 4},
      {"a drag above the view selects to the first line", two, [](LineView& v) { v.Drag(1, 1, -3, 1); },
       "bc\nd", {}, 0, 1},
      {"Shift with a click extends the selection", two, [](LineView& v) { v.Drag(0, 1, 0, 2); v.ShiftClickAt(1, 3); },
       "bc\ndef", {}, 1, 3},
      {"a click ends the selection", two, [](LineView& v) { v.Keys(Qt::Key_A, 1, Qt::ControlModifier); v.Drag(1, 1, 1, 1); },
       "", {}, 1, 1},
      {"typing replaces the selection", two, [](LineView& v) { v.Drag(0, 1, 1, 1); Type(&v.edit, "X"); },
       "", {"aXefg"}, 0, 2},
      {"Delete removes just the selection", two, [](LineView& v) { v.Drag(0, 1, 1, 1); v.Keys(Qt::Key_Delete, 1, {}); },
       "", {"aefg"}, 0, 1},
      {"Backspace removes just the selection", two, [](LineView& v) { v.Drag(1, 1, 0, 1); v.Keys(Qt::Key_Backspace, 1, {}); },
       "", {"aefg"}, 0, 1},
      {"Enter replaces the selection with a line break", two, [](LineView& v) { v.Drag(0, 1, 1, 1); v.Keys(Qt::Key_Return, 1, {}); },
       "", {"a", "efg"}, 1, 0},
      {"Ctrl+A and typing replace everything", two, [](LineView& v) { v.Keys(Qt::Key_A, 1, Qt::ControlModifier); Type(&v.edit, "x"); },
       "", {"x"}, 0, 1},
      {"a selection within one line, replaced", two, [](LineView& v) { v.Drag(1, 1, 1, 3); Type(&v.edit, "XY"); },
       "", {"abc", "dXYg"}, 1, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineView view(c.start);
    c.act(view);
    EXPECT_EQ(view.edit.SelectedText(), c.selected);
    // An empty list stands for unchanged lines. For the case that starts without lines both
    // choices are the same.
    EXPECT_EQ(LinesOf(view.edit.Lines()), c.lines.empty() ? c.start : c.lines);
    EXPECT_EQ(view.edit.CaretLine(), c.caretLine);
    EXPECT_EQ(view.edit.CaretByte(), c.caretByte);
  }
}

TEST(LineView, CtrlCCopiesTheSelectionToTheClipboardAndLeavesTheLines) {
  // The literal is split after \xA9 because a hex escape takes in as many hex digits as follow,
  // and the zeros would become part of it.
  LineView view({"/data/file.bz2", " 4", " 9\xC3\xA9" "000", " 12"});
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("before");
  view.Keys(Qt::Key_C, 1, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), "before") << "nothing selected, nothing copied";

  view.Drag(1, 0, 3, 2);
  view.Keys(Qt::Key_C, 1, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QString::fromUtf8(" 4\n 9\xC3\xA9" "000\n 1"));

  view.Keys(Qt::Key_A, 1, Qt::ControlModifier);
  view.Keys(Qt::Key_C, 1, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(), QString::fromUtf8("/data/file.bz2\n 4\n 9\xC3\xA9" "000\n 12"));
  EXPECT_EQ(LinesOf(view.edit.Lines()), (std::vector<std::string>{"/data/file.bz2", " 4", " 9\xC3\xA9" "000", " 12"}));
}

// Only an X server has the primary selection; elsewhere this runs as a skip (see tests/CMakeLists.txt).
TEST(LineView, SelectingOffersThePrimarySelectionWhereThePlatformHasOne) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) GTEST_SKIP() << "the platform has no primary selection";
  LineView view({"abc", "defg"});
  clipboard->setText("before", QClipboard::Selection);
  clipboard->setText("clipboard");
  view.Drag(0, 1, 1, 2);
  EXPECT_EQ(clipboard->text(QClipboard::Selection), "bc\nde");
  // Shift+Left pulls the caret's end back from column 2 to 1 while the end at the press stays, and
  // the offered text has to follow at once.
  view.Keys(Qt::Key_Left, 1);
  EXPECT_EQ(clipboard->text(QClipboard::Selection), "bc\nd");
  view.Keys(Qt::Key_A, 1, Qt::ControlModifier);
  EXPECT_EQ(clipboard->text(QClipboard::Selection), "abc\ndefg");
  EXPECT_EQ(clipboard->text(), "clipboard") << "selecting leaves the clipboard alone";
}

TEST(LineView, TheGutterWidensToFitTheLargestLineNumberAndKeepsItsShading) {
  // The counts run from one digit to six, so both the minimum width and a widened gutter come up.
  // The lines themselves are single digits and play no part in the width.
  for (const int count : {1, 9, 99, 121, 1000, 123456}) {
    SCOPED_TRACE(count);
    std::vector<std::string> lines;
    for (int i = 0; i < count; ++i) lines.push_back(std::to_string(i % 7));
    LineView view(lines);
    const QWidget* gutter = view.edit.findChild<QWidget*>("gutter");
    ASSERT_NE(gutter, nullptr);
    // The last line has the largest number, and it equals the count.
    const int numberWidth = QFontMetrics(gutter->font()).horizontalAdvance(QString::number(count));
    const int width = view.edit.GutterWidth();
    EXPECT_GE(width, TSynEdit::kGutterWidth);
    EXPECT_GE(width, numberWidth + 4) << "the number, a pixel on its left and the border on its right";
    // If the number has a pixel to spare beyond what it needs, the gutter must keep its minimum
    // width. For larger numbers just the lower bounds above apply.
    if (numberWidth + 5 <= TSynEdit::kGutterWidth) {
      EXPECT_EQ(width, TSynEdit::kGutterWidth);
    }
    EXPECT_EQ(gutter->width(), width);
    EXPECT_EQ(view.edit.viewport()->geometry().left(), view.edit.contentsRect().left() + width)
        << "the text starts right of the gutter";

    const QImage image = view.edit.grab().toImage();
    const QRect area = view.edit.contentsRect();
    const QColor left = image.pixelColor(area.left(), area.bottom() - 1);
    // Column width - 1 is the white border, so width - 2 is the last one that carries the shading.
    const QColor right = image.pixelColor(area.left() + width - 2, area.bottom() - 1);
    EXPECT_NEAR(left.red(), 0xE8, 2) << "the shading starts light";
    EXPECT_NEAR(left.green(), 0xE1, 2);
    EXPECT_NEAR(left.blue(), 0xE8, 2);
    EXPECT_LE(right.red(), 0xD8) << "and darkens towards the border";
    EXPECT_GT(right.red(), right.green());
    EXPECT_EQ(image.pixelColor(area.left() + width - 1, area.bottom() - 1), QColor(Qt::white));
  }
  // Three digits no longer fit the minimum width, as the assertion makes sure. Clearing the list
  // has to bring the gutter back, not just stop it from growing.
  LineView view(std::vector<std::string>(200, "x"));
  ASSERT_GT(view.edit.GutterWidth(), TSynEdit::kGutterWidth);
  view.edit.Lines().Clear();
  view.edit.Lines().Add("x");
  view.edit.FlushLines();
  EXPECT_EQ(view.edit.GutterWidth(), TSynEdit::kGutterWidth) << "a short list gets the narrow gutter again";
}

TEST(LineView, PagingScrollsToTheCaretAndAppendingLeavesTheViewWhereItIs) {
  std::vector<std::string> start;
  for (int i = 0; i < 100; ++i) start.push_back(std::to_string(i));
  LineView view(start);
  const QScrollBar* vertical = view.edit.verticalScrollBar();
  // The number of rows depends on the font the platform supplies, so the expectations below are
  // formulas in it.
  const int rows = vertical->pageStep();
  ASSERT_GT(rows, 1);
  EXPECT_EQ(vertical->maximum(), 100 - rows);

  view.Press(Qt::Key_PageDown);
  view.Press(Qt::Key_PageDown);
  EXPECT_EQ(view.edit.CaretLine(), 2 * rows);
  EXPECT_EQ(vertical->value(), rows + 1) << "the caret's line is the last one in sight";
  for (int i = 0; i < 1000; ++i) view.edit.Lines().Add(std::string(i % 50, 'x'));
  view.edit.FlushLines();
  const int rowsNow = vertical->pageStep();  // the horizontal scroll bar may take a row now
  ASSERT_GT(rowsNow, 1);
  EXPECT_EQ(vertical->value(), rows + 1);
  EXPECT_EQ(vertical->maximum(), 1100 - rowsNow);
  // The added lines have up to 49 characters, and the caret can stand after the last of them,
  // which makes 50 columns.
  EXPECT_EQ(view.edit.horizontalScrollBar()->maximum(), 50 - view.edit.horizontalScrollBar()->pageStep())
      << "the longest line and the caret's place after it";
  view.Press(Qt::Key_PageUp);
  // Say 10 rows became 9: the caret goes from 20 to 11, where the view already starts. If there
  // are still 10, it goes to 10 and the view follows by one line. Either way it ends on the first
  // row in sight.
  EXPECT_EQ(view.edit.CaretLine(), 2 * rows - rowsNow);
  EXPECT_EQ(vertical->value(), 2 * rows - rowsNow) << "the caret's line is the first one in sight";
  view.Press(Qt::Key_Up);
  EXPECT_EQ(vertical->value(), 2 * rows - rowsNow - 1) << "moving above the view scrolls it";
}

TEST(LineView, ItPaintsTheShadedGutterWithItsBorderAndTheLinesInSight) {
  LineView view({"MMMMMMMM", "second"});
  const QImage image = view.edit.grab().toImage();
  const QRect area = view.edit.contentsRect();
  const QColor shade = image.pixelColor(area.left(), area.top() + 1);
  EXPECT_GE(shade.red(), 0xD5);
  EXPECT_LE(shade.red(), 0xE8);
  EXPECT_GT(shade.red(), shade.green()) << "the gutter's lilac shading";
  EXPECT_EQ(image.pixelColor(area.left() + TSynEdit::kGutterWidth - 1, area.top() + 1), QColor(Qt::white));
  // Sampled at the right end of the first row. The eight letters fill 8 of about 40 columns, so
  // the text does not reach this point.
  const QColor background = image.pixelColor(area.right() - 1, area.top() + 1);
  bool textInk = false;
  // The scan starts past the gutter's border and covers the height of one row. A single pixel that
  // differs from the background is enough, so the result does not hang on the shape of the
  // letters.
  for (int x = area.left() + TSynEdit::kGutterWidth + 2; x < area.left() + TSynEdit::kGutterWidth + 40; ++x)
    for (int y = area.top(); y < area.top() + view.rowHeight; ++y) textInk |= image.pixelColor(x, y) != background;
  EXPECT_TRUE(textInk) << "the first line is drawn";
}

}  // namespace
