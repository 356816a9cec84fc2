/*
 * Drives a TBzip010 window through its own controls with keystrokes, clicks, drags, resizes and
 * closes, then checks its labels, histories, settings text, output pieces and picture. Tests get a
 * window from OpenWindow, or from Application.CreateForm followed by Track, so that the fixture
 * can free what is still alive and clear gBzip010. Settings text has to be in place before a
 * window opens, since the window reads it then, and is compared after CloseWindow, since the close
 * writes it. Message boxes and file dialogs go through machine, which records them and hands out
 * queued answers, so a test clears or refills it before the action it measures.
 */
#include "app/Bzip10.h"

#include "platform/os/WinApi.h"
#include "platform/ui/QtText.h"
#include "system/IniText.h"
#include "system/xtSys30.h"
#include "tests/support/Bzip2Data.h"
#include "tests/support/LinesOf.h"
#include "tests/support/ScriptedMachine.h"
#include "tests/support/SettingsFileScope.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowFixture.h"

#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QMetaObject>
#include <QTest>
#include <QTextBoundaryFinder>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using testing::ElementsAre;
using testing::IsEmpty;

namespace {

// "<prefix><first>" to "<prefix><last>", counting up or down.
std::vector<std::string> Names(const std::string& prefix, int first, int last) {
  const int step = first <= last ? 1 : -1;
  std::vector<std::string> names;
  // Stopping at last + step makes last part of the result: Names("name", 26, 2) counts down with
  // step -1, stops at 1 and returns 25 names, name26 to name2.
  for (int i = first; i != last + step; i += step) names.push_back(prefix + std::to_string(i));
  return names;
}

// Empties the field with a keystroke, then types text into it key by key.
void Retype(TEdit* field, const std::string& text) {
  field->selectAll();
  // For an empty text this is the one key sent, so a label that turns to "-" does so because of
  // the Backspace. If the field is empty already, there is nothing to delete and the text does not
  // change.
  QTest::keyClick(field, Qt::Key_Backspace);
  QTest::keyClicks(field, QString::fromStdString(text));
}

// Holds the windows a test opens and the helpers shared by the tests. The pointers in windows_ are
// QPointers because a window may be destroyed in mid-test, by CloseWindow or by Free, while its
// entry stays in the list.
class MainWindowTest : public WindowFixture {
protected:
  ~MainWindowTest() override {
    // A window that is already gone has left a null QPointer here, so it is skipped and not freed
    // twice.
    for (const QPointer<TBzip010>& w : windows_)
      if (w) w->Free();
    // Cleared last, after the windows are gone, so that the next test starts without a pointer to
    // a window of this one.
    gBzip010 = nullptr;
  }

  TBzip010* OpenWindow() {
    TBzip010* w = NewForm<TBzip010>();
    // Tracked before it is shown, so the destructor knows the window even if a later check ends
    // the test early.
    Track(w);
    w->Show();
    return w;
  }
  // Freed at the end of the test, so that it never takes gBzip010 back in a later one.
  void Track(TBzip010* w) { windows_.push_back(w); }
  // A Decomp of a missing input with a long name: a status text wider than the designed window.
  std::string ShowLongStatus(TBzip010* w) {
    // The directory part comes from the test's temporary folder, so the exact text differs from
    // run to run; callers compare with the returned caption instead of a fixed string.
    w->ciFil->SetText(dir.File("no such input with a long name.bz2"));
    w->bsRun01->click();
    return w->lInfo->Caption();
  }

  // The user's close: the window saves, then is gone once the pending events are handled.
  static void CloseWindow(TBzip010* w) {
    // Copied into a QPointer because w itself dangles once the window is destroyed; the QPointer
    // turns null and can still be asked.
    const QPointer<TBzip010> alive = w;
    w->close();
    // The window's destruction waits for the event loop, so without this call alive would still be
    // set and the next window would open beside the old one.
    Application.ProcessMessages();
    EXPECT_TRUE(alive.isNull());
  }

  // The placement keys as the base window writes them for a window shown normally.
  static std::string PlacementKeys(const QRect& r) {
    // Right and Bottom are computed as start plus size because QRect::right() and bottom() give
    // the last pixel inside. With left 100 and width 360 the key is Right=460, where right() would
    // give 459. The order of the keys matters too, since tests compare the settings text byte for
    // byte.
    return "Left=" + std::to_string(r.left()) + "\r\nTop=" + std::to_string(r.top()) +
           "\r\nRight=" + std::to_string(r.left() + r.width()) + "\r\nBottom=" + std::to_string(r.top() + r.height()) +
           "\r\nMinX=-1\r\nMinY=-1\r\nMaxX=-1\r\nMaxY=-1\r\nShow=0\r\n";
  }

  static QPoint CentredFor(int width, int height) {
    // Integer division, so an odd remainder drops its half pixel: a screen 1365 wide and a window
    // 360 wide give 1005 / 2 = 502.
    return {(Screen.Width() - width) / 2, (Screen.Height() - height) / 2};
  }

private:
  std::vector<QPointer<TBzip010>> windows_;
};

TEST_F(MainWindowTest, AFirstRunWithoutSettingsShowsTheDesignedFieldsAndFormattedLabelsCentred) {
  // A settings file left behind would replace the designed values checked below, so the test stops
  // here if there is one.
  ASSERT_FALSE(std::filesystem::exists(AppIniFile));
  TBzip010* w = nullptr;
  // Goes through Application instead of OpenWindow because creating the form there is what makes
  // it the main form, which is checked below.
  Application.CreateForm(w);
  Track(w);
  EXPECT_EQ(gBzip010, w);
  EXPECT_EQ(Application.MainForm(), w);
  w->Show();

  EXPECT_EQ(w->Caption(), "Pelmora - Idle");
  EXPECT_EQ(w->ciFil->Text(), "");
  EXPECT_EQ(w->coFil->Text(), "");
  EXPECT_THAT(LinesOf(w->ciFil->Items()), IsEmpty());
  EXPECT_THAT(LinesOf(w->coFil->Items()), IsEmpty());
  EXPECT_EQ(w->eBeg->Text(), "63422931202");
  EXPECT_EQ(w->ldBeg->Caption(), " 63 422 931 202 b");
  EXPECT_EQ(w->eEnd->Text(), "");
  EXPECT_EQ(w->ldEnd->Caption(), "-");
  EXPECT_EQ(w->eSiz->Text(), "204000");
  // The label shows the field's value divided by 1024: 204000 / 1024 = 199.21875, rounded to three
  // decimals.
  EXPECT_EQ(w->ldSizGB->Caption(), " 199.219 ");
  EXPECT_TRUE(w->cbEOS->Checked());
  EXPECT_EQ(w->Width(), 360);
  EXPECT_EQ(w->Height(), 421);
  EXPECT_EQ(w->ClientWidth(), 352);
  EXPECT_EQ(w->pos(), CentredFor(360, 421));
  EXPECT_FALSE(w->CancelRequested());
  EXPECT_THAT(machine.boxes, IsEmpty());
}

// One row of a typing table: what is typed and what the label reads afterwards. The label is
// compared once the whole text is in, so the captions in between are not checked.
struct Typing {
  const char* typed;  // typed key by key into the emptied field
  const char* shown;  // the label after the last key
};

// A text that stops converting leaves the label at the value of its last converting start.
const Typing kPositionTyping[] = {
    {"5", "    5 b"},
    {"63422931202", " 63 422 931 202 b"},
    {"$FF", "    255 b"},
    {"0x10", "    16 b"},
    {" 7", "    7 b"},
    {"12x", "    12 b"},
    {"12 ", "    12 b"},
    {"-5", "-    5 b"},
    {"922337203685477", "922 337 203 685 477 b"},
    {"922337203685478", "92 233 720 368 547 b"},
    {"-922337203685478", "-92 233 720 368 547 b"},
    {"", "-"},
};

// Runs the same table through both position fields. Besides the field's own label it watches the
// other two, so a handler that refreshed the wrong label would show up. For "12x" the label
// follows 1 and 12, then stays at 12 when the x makes the text unreadable; 922337203685478
// likewise stays at the value without its last digit, 92 233 720 368 547.
TEST_F(MainWindowTest, BeginAndEndLabelsFollowEveryKeystrokeOfTheirOwnField) {
  TBzip010* w = OpenWindow();
  const std::pair<TEdit*, TLabel*> fields[] = {{w->eBeg, w->ldBeg}, {w->eEnd, w->ldEnd}};
  for (const auto& [field, label] : fields) {
    // The init-capture label = label gives the lambda a variable of its own, because C++17 does
    // not let a lambda capture a structured binding directly.
    const auto otherCaptions = [&, label = label] {
      std::vector<std::string> captions;
      for (TLabel* l : {w->ldBeg, w->ldEnd, w->ldSizGB})
        if (l != label) captions.push_back(l->Caption());
      return captions;
    };
    // Taken before the first key of this field. The second round therefore compares with what the
    // first round left in the other label, not with the designed captions.
    const std::vector<std::string> others = otherCaptions();
    for (const Typing& t : kPositionTyping) {
      SCOPED_TRACE(std::string(t.typed) + " into " + (field == w->eBeg ? "eBeg" : "eEnd"));
      Retype(field, t.typed);
      EXPECT_EQ(label->Caption(), t.shown);
    }
    EXPECT_EQ(otherCaptions(), others);
  }
  EXPECT_THAT(machine.boxes, IsEmpty());
}

TEST_F(MainWindowTest, TheMaxSizeLabelShowsGigabytesAndFollowsEveryKeystroke) {
  // The label is the number divided by 1024, so 204800 gives 200.00 and $400, which is 1024, gives
  // 1.00. The largest accepted row is 944473296573928448 / 1024 = 922337203685477. One more no
  // longer converts, so the label stays at the text without its last digit: 94447329657392844 /
  // 1024 = 92233720368547.699.
  const Typing cases[] = {
      {"204000", " 199.219 "},
      {"204800", " 200.00 "},
      {"1", " 0.001 "},
      {"$400", " 1.00 "},
      {"1024x", " 1.00 "},
      {"-1024", "- 1.00 "},
      {"944473296573928448", "922337203685 477.00 "},
      {"944473296573928449", "92233720368 547.699 "},
      {"", "-"},
  };
  TBzip010* w = OpenWindow();
  // Both captions joined into one string, so a change in either of them makes the comparison at
  // the end fail.
  const std::string positions = w->ldBeg->Caption() + w->ldEnd->Caption();
  for (const Typing& t : cases) {
    SCOPED_TRACE(t.typed);
    Retype(w->eSiz, t.typed);
    EXPECT_EQ(w->ldSizGB->Caption(), t.shown);
  }
  EXPECT_EQ(w->ldBeg->Caption() + w->ldEnd->Caption(), positions);
}

TEST_F(MainWindowTest, LeavingANumberFieldRefreshesItsLabel) {
  TBzip010* w = OpenWindow();
  const std::pair<TEdit*, TLabel*> fields[] = {{w->eBeg, w->ldBeg}, {w->eEnd, w->ldEnd}, {w->eSiz, w->ldSizGB}};
  for (const auto& [field, label] : fields) {
    field->SetText("2048");  // no keystroke
    // The event is sent straight to the field, so the test does not depend on the window really
    // holding the keyboard focus.
    QFocusEvent focusOut(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(field, &focusOut);
    // The size label divides by 1024, 2048 / 1024 = 2.00, while the position labels show the
    // number itself with its digits grouped.
    EXPECT_EQ(label->Caption(), field == w->eSiz ? " 2.00 " : "   2 048 b");
  }
}

TEST_F(MainWindowTest, HistoryKeepsTheTwentyFiveMostRecentAndMovesARepeatToTheTopAsStored) {
  TBzip010* w = OpenWindow();
  w->ciFil->SetText("typed");
  TStrings& items = w->ciFil->Items();
  // 26 different names go into a list that keeps 25, so the oldest, name1, drops out and name26
  // stands first.
  for (int i = 1; i <= 26; ++i) w->AddToHistory("name" + std::to_string(i), items);
  EXPECT_EQ(LinesOf(items), Names("name", 26, 2));

  // The lookup ignores case, and the entry that moves up keeps its stored spelling: the top line
  // reads name10, not NAME10. The length stays 25.
  w->AddToHistory("NAME10", items);
  std::vector<std::string> expected = Names("name", 26, 2);
  expected.erase(std::find(expected.begin(), expected.end(), "name10"));
  expected.insert(expected.begin(), "name10");
  EXPECT_EQ(LinesOf(items), expected);

  w->AddToHistory("", items);
  // An empty name counts as an entry like another. It takes the first place and pushes out the
  // last, name2.
  expected.insert(expected.begin(), "");
  expected.pop_back();
  EXPECT_EQ(LinesOf(items), expected);
  EXPECT_EQ(w->ciFil->Text(), "typed") << "the history never changes the box's text";
  EXPECT_THAT(LinesOf(w->coFil->Items()), IsEmpty());
}

TEST_F(MainWindowTest, ALongerHistoryFromTheFileShowsWholeUntilTheNextNewName) {
  std::string section = "[Bzip010]\r\nciFil=chosen\r\n";
  // 30 entries, five more than AddToHistory keeps when it adds a new name. Reading them does not
  // shorten the list.
  for (int i = 0; i < 30; ++i) section += "ciFil#" + std::to_string(i) + "=old" + std::to_string(i) + "\r\n";
  WriteSettings(section);
  TBzip010* w = OpenWindow();
  TStrings& items = w->ciFil->Items();
  EXPECT_EQ(w->ciFil->Text(), "chosen");
  EXPECT_EQ(LinesOf(items), Names("old", 0, 29));

  // The last entry, in other letter case. Moving a repeat does not trim the list, so 30 entries
  // remain, old29 first and old28 last.
  w->AddToHistory("OLD29", items);
  std::vector<std::string> expected = Names("old", 0, 28);
  expected.insert(expected.begin(), "old29");
  EXPECT_EQ(LinesOf(items), expected);

  w->AddToHistory("new", items);
  expected.insert(expected.begin(), "new");
  // A new name does trim: 31 entries are cut to 25, which leaves new, old29 and old0 to old22.
  expected.resize(25);
  EXPECT_EQ(LinesOf(items), expected);
  EXPECT_EQ(w->ciFil->Text(), "chosen");
}

TEST_F(MainWindowTest, ACloseWritesTheFieldsAfterThePlacementAndTheNextWindowReadsThemBack) {
  const std::string other = "[Other]\r\nx=1\r\n";
  const std::string kept = "[Bzip010]\r\nbDir1=/kept/folder ; as it was\r\n";
  // Two things the window does not write itself stand ahead of its keys: a foreign section, and a
  // key with a trailing remark in its own section. Both have to come through the close unchanged.
  WriteSettings(other + kept);
  TBzip010* first = OpenWindow();
  first->ciFil->SetText("in.bz2");
  first->AddToHistory("old.bz2", first->ciFil->Items());
  // Added after old.bz2, so it becomes entry 0 in the file.
  first->AddToHistory("in.bz2", first->ciFil->Items());
  first->coFil->SetText("out");
  first->AddToHistory("stale", first->coFil->Items());
  first->AddToHistory("", first->coFil->Items());  // an empty output name reaches the history too
  Retype(first->eBeg, "$FF");
  Retype(first->eEnd, "12x");
  Retype(first->eSiz, "");
  first->cbEOS->SetChecked(false);
  first->SetOuterSize(420, 450);
  // Read before the close, because the window no longer exists afterwards.
  const QRect placed = first->NormalRect();
  CloseWindow(first);
  EXPECT_EQ(gBzip010, nullptr);

  // The new keys follow bDir1 in the same section, placement first and then the fields. The fields
  // are stored as typed, $FF and 12x, not as the numbers they convert to.
  EXPECT_EQ(Settings(), other + kept + PlacementKeys(placed) +
                            "ciFil=in.bz2\r\nciFil#0=in.bz2\r\nciFil#1=old.bz2\r\n"
                            "coFil=out\r\ncoFil#0=\r\ncoFil#1=stale\r\n"
                            "eBeg=$FF\r\neEnd=12x\r\neSiz=\r\ncbEOS=0\r\n");

  TBzip010* second = OpenWindow();
  EXPECT_EQ(second->ciFil->Text(), "in.bz2");
  EXPECT_THAT(LinesOf(second->ciFil->Items()), ElementsAre("in.bz2", "old.bz2"));
  EXPECT_EQ(second->coFil->Text(), "out");
  // coFil#0 is empty in the file, so reading stops there and coFil#1=stale is not reached.
  EXPECT_THAT(LinesOf(second->coFil->Items()), IsEmpty()) << "the list ends at its first empty entry";
  EXPECT_EQ(second->eBeg->Text(), "$FF");
  EXPECT_EQ(second->ldBeg->Caption(), "    255 b");
  EXPECT_EQ(second->eEnd->Text(), "12x");
  // Here the text arrives whole from the file. No keystroke gave the label a value for 12 first,
  // as typing 12x did in the first window.
  EXPECT_EQ(second->ldEnd->Caption(), "000 ") << "a text that does not convert leaves the designed caption";
  EXPECT_EQ(second->eSiz->Text(), "");
  EXPECT_EQ(second->ldSizGB->Caption(), "-");
  EXPECT_FALSE(second->cbEOS->Checked());
  EXPECT_EQ(second->Width(), 420);
  EXPECT_EQ(second->Height(), 450);
  // The size comes from the stored placement but the position does not: Left and Top are in the
  // file, yet the window stands where CentredFor puts 420 by 450.
  EXPECT_EQ(second->pos(), CentredFor(420, 450)) << "the main window always opens centred";

  CloseWindow(second);
  const std::string settings = Settings();
  // The second window had read an empty output history, so its close leaves neither coFil#0 nor
  // coFil#1 in the file.
  EXPECT_EQ(settings.find("coFil#"), std::string::npos) << "the stale entries are removed";
  EXPECT_EQ(settings.substr(0, (other + kept).size()), other + kept) << "bDir1 stays untouched";
  EXPECT_THAT(machine.boxes, IsEmpty());
}

TEST_F(MainWindowTest, AStoredNameWithASemicolonReadsBackCutThere) {
  TBzip010* first = OpenWindow();
  first->ciFil->SetText("in;1.bz2");
  first->AddToHistory("old;2.bz2", first->ciFil->Items());
  CloseWindow(first);
  TBzip010* second = OpenWindow();
  EXPECT_EQ(second->ciFil->Text(), "in");
  EXPECT_THAT(LinesOf(second->ciFil->Items()), ElementsAre("old"));
}

// The fields and histories as a close writes them, and the sections of others around them.
const std::string kOtherSection = std::string("[Other]\r\nnote=kept\0after a NUL ; c\0d\r\n", 38);
// Spelled and ordered just as a close writes them. This lets the tests below expect the same bytes
// back after a window has read and rewritten them.
const std::string kStoredFields =
    "ciFil=/data/in.bz2\r\nciFil#0=/data/in.bz2\r\nciFil#1=/data/old.bz2\r\n"
    "coFil=/out/part.txt\r\ncoFil#0=/out/part.txt\r\n"
    "eBeg=$FF\r\neEnd=\r\neSiz=1000\r\ncbEOS=0\r\n";
// The length is passed because a string built from the literal alone would end at its first NUL.
// It counts 7 bytes of section name, 2 of line end, 2 for z=, the NUL and 2 more of line end, 14
// in all; it must be adjusted whenever the text changes.
const std::string kLaterSection = std::string("[Later]\r\nz=\0\r\n", 14);

TEST_F(MainWindowTest, ABadPlacementValueIsReportedAndTheCloseWritesBackTheStoredFieldsAndHistories) {
  WriteSettings(kOtherSection + "[Bzip010]\r\nLeft=abc\r\n" + kStoredFields + kLaterSection);
  TBzip010* w = OpenWindow();
  // One box for one bad value. The fields that follow Left in the file are still read, as the next
  // checks show.
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "'abc' is not a valid integer value.");
  EXPECT_EQ(w->ciFil->Text(), "/data/in.bz2");
  EXPECT_THAT(LinesOf(w->ciFil->Items()), ElementsAre("/data/in.bz2", "/data/old.bz2"));
  EXPECT_EQ(w->eSiz->Text(), "1000");
  EXPECT_FALSE(w->cbEOS->Checked());
  const std::string keys = PlacementKeys(w->NormalRect());
  // The index just past the first line end, which splits the keys into the Left line and the other
  // placement lines.
  const std::size_t leftEnd = keys.find("\r\n") + 2;
  CloseWindow(w);
  // A key that exists is replaced where it stands, so Left stays ahead of the fields. The missing
  // placement keys are added at the end of the section, before [Later].
  EXPECT_EQ(Settings(), kOtherSection + "[Bzip010]\r\n" + keys.substr(0, leftEnd) + kStoredFields +
                            keys.substr(leftEnd) + kLaterSection);
  EXPECT_EQ(machine.boxes.size(), 1u);
}

TEST_F(MainWindowTest, APlainOpenAndCloseKeepsTheFileByteForByteNulsIncluded) {
  const std::string stored =
      kOtherSection + "[Bzip010]\r\n" + PlacementKeys(QRect(CentredFor(360, 421), QSize(360, 421))) + kStoredFields +
      kLaterSection;
  // The stored placement is the one the window takes when it opens centred at its designed size.
  // With another position the close would write different numbers and the files could not be
  // equal.
  WriteSettings(stored);
  CloseWindow(OpenWindow());
  EXPECT_EQ(Settings(), stored);
  EXPECT_THAT(machine.boxes, IsEmpty());
}

// A Linux file name may hold a line feed; such a name is not stored, and neither the key it would
// replace nor the rest of the file changes.
TEST_F(MainWindowTest, ANameWithLineBreaksPlantsNoKeysOrSectionsAtTheClose) {
  const std::string stored =
      kOtherSection + "[Bzip010]\r\n" + PlacementKeys(QRect(CentredFor(360, 421), QSize(360, 421))) + kStoredFields +
      "[Dbg011]\r\ncFil=*.log\r\n";
  WriteSettings(stored);
  TBzip010* w = OpenWindow();
  // Written as it is, this name would become four lines. One of them, eSiz=77, would compete with
  // the stored eSiz=1000, and another would open a second [Dbg011] section.
  const std::string hostile = "/data/a\neSiz=77\n[Dbg011]\ncFil=injected";
  w->AddToHistory(hostile, w->ciFil->Items());
  w->ciFil->SetText(hostile);
  w->coFil->SetText("/out/b\r\n[X]\r\nk=1");
  // The box must really hold the line feeds. Had it dropped them, the close would have an ordinary
  // name to store and the comparison below would test something else.
  ASSERT_EQ(w->ciFil->Text(), hostile);
  CloseWindow(w);
  EXPECT_EQ(Settings(), stored);
}

// Linux names are bytes: a Latin-1 name is no UTF-8, and it is found, decompressed and stored as
// it is.
TEST_F(MainWindowTest, ALatin1FileNameKeepsItsBytesThroughDecompAndTheSettings) {
  // The byte E9 stands alone and is not valid UTF-8, so a plain conversion to text and back would
  // change the name. The three empty streams at the end add nothing to the output checked below.
  const std::string input = dir.Write("caf\xE9.bz2", Bzip2("one line\n") + Bzip2("") + Bzip2("") + Bzip2(""));
  ASSERT_GE(input.size(), 0u);
  ASSERT_TRUE(std::filesystem::create_directory(dir.File("out\xE9")));
  TBzip010* w = OpenWindow();
  w->ciFil->SetText(input);
  w->coFil->SetText(dir.File("out\xE9/caf\xE9.txt"));
  // The field opens with 63422931202, far more than this small input holds, so it is emptied
  // before the run.
  Retype(w->eBeg, "");
  EXPECT_EQ(w->ciFil->Text(), input);
  w->bsRun01->click();
  EXPECT_EQ(w->lInfo->Caption(), " Finished decompress");
  const std::vector<Piece> pieces = ReadPieces(dir.File("out\xE9"));
  ASSERT_EQ(pieces.size(), 1u);
  // Five bytes: c, a, f, the single byte E9 and the underscore. Had E9 been turned into UTF-8 it
  // would take two bytes and the comparison would fail.
  EXPECT_EQ(pieces[0].name.substr(0, 5), "caf\xE9_");
  EXPECT_EQ(pieces[0].bytes, "one line\n");
  EXPECT_THAT(LinesOf(w->ciFil->Items()), ElementsAre(input));
  CloseWindow(w);
  const std::string settings = Settings();
  // The name stands in the file twice, as the box's text and as entry 0 of the history, which the
  // run added.
  EXPECT_THAT(settings, testing::HasSubstr("\r\nciFil=" + input + "\r\nciFil#0=" + input + "\r\n"));

  TBzip010* again = OpenWindow();
  EXPECT_EQ(again->ciFil->Text(), input);
  EXPECT_THAT(LinesOf(again->ciFil->Items()), ElementsAre(input));
  CloseWindow(again);
  EXPECT_EQ(Settings(), settings) << "a plain open and close changes no byte";
  EXPECT_THAT(machine.boxes, IsEmpty());
}

TEST_F(MainWindowTest, ResizingKeepsTheRightHandControlsAtTheEdgeAndStretchesTheRowsDownToTheMinimumWidth) {
  TBzip010* w = OpenWindow();
  struct Placed {
    QWidget* control;
    QRect at360;  // design place; 60 pixels wider the right-hand ones move, the stretched ones grow
    bool stretch;
  };
  const Placed placed[] = {
      {w->lInfo, {0, 0, 352, 16}, true},       {w->ciFil, {80, 20, 242, 24}, true},
      {w->coFil, {80, 48, 242, 24}, true},     {w->pBar, {4, 316, 280, 8}, true},
      {w->sbUncomp, {328, 20, 20, 22}, false}, {w->sbComp, {328, 48, 20, 24}, false},
      {w->bsRun01, {276, 120, 68, 25}, false}, {w->ldPrc, {288, 312, 60, 16}, false},
  };
  for (const Placed& p : placed) EXPECT_EQ(p.control->geometry(), p.at360);
  w->SetOuterSize(420, 421);
  // 420 - 360 = 60 more pixels. A stretched control keeps its left edge and grows by 60, so ciFil
  // goes from 242 to 302 wide; the others keep their size and move right by 60.
  for (const Placed& p : placed)
    EXPECT_EQ(p.control->geometry(), p.stretch ? p.at360.adjusted(0, 0, 60, 0) : p.at360.translated(60, 0));
  EXPECT_EQ(w->eBeg->geometry(), QRect(84, 76, 100, 18)) << "the others stay";
  w->SetOuterSize(300, 421);
  // 300 is below the minimum, so the window stops at 360 and the controls are back at their
  // designed places.
  EXPECT_EQ(w->Width(), 360);
  for (const Placed& p : placed) EXPECT_EQ(p.control->geometry(), p.at360);
}

TEST_F(MainWindowTest, TheBrowseButtonsStartAtTheBoxTextAndReplaceItOnlyWhenConfirmed) {
  TBzip010* w = OpenWindow();
  const std::pair<TSpeedButton*, TComboBox*> browsers[] = {{w->sbUncomp, w->ciFil}, {w->sbComp, w->coFil}};
  for (const bool busy : {false, true}) {
    w->bBusy = busy;  // browsing works while a job runs
    for (const auto& [button, box] : browsers) {
      for (const std::optional<std::string>& answer : {std::optional<std::string>("/data/chosen.bz2"),
                                                       std::optional<std::string>()}) {
        SCOPED_TRACE(std::string(busy ? "busy, " : "") + (answer ? "confirmed" : "cancelled"));
        TComboBox* other = box == w->ciFil ? w->coFil : w->ciFil;
        box->SetText("start name");
        other->SetText("other");
        // Emptied for each round, so that the one recorded start belongs to the click below.
        machine.openFileStarts.clear();
        // One answer is queued for the one dialog the click opens; an empty optional stands for a
        // cancelled dialog.
        machine.openFileAnswers = {answer};
        button->click();
        EXPECT_THAT(machine.openFileStarts, ElementsAre("start name"));
        EXPECT_EQ(box->Text(), answer ? *answer : "start name");
        EXPECT_EQ(other->Text(), "other");
        EXPECT_THAT(LinesOf(box->Items()), IsEmpty()) << "browsing adds nothing to the history";
      }
    }
  }
  EXPECT_THAT(machine.boxes, IsEmpty());
  EXPECT_FALSE(w->CancelRequested());
}

TEST_F(MainWindowTest, WhileBusyDecompAndSplitsOnlyAskWhetherToCancel) {
  struct Case {
    const char* name;
    int answer;
    bool cancels;
  };
  const Case cases[] = {{"Yes", IDYES, true}, {"No", IDNO, false}};
  for (const Case& c : cases) {
    for (const bool splits : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (splits ? " to Splits" : " to Decomp"));
      // A new window for each case, because a Yes leaves the cancel request set and would spoil
      // the following No.
      TBzip010* w = OpenWindow();
      w->ciFil->SetText(dir.Write("input.bz2", "BZh9"));
      // Set by hand: no job is running, so the click meets a busy window without any timing
      // involved.
      w->bBusy = true;
      machine.boxes.clear();
      machine.answers = {c.answer};
      (splits ? w->Button1 : w->bsRun01)->click();
      ASSERT_EQ(machine.boxes.size(), 1u);
      EXPECT_EQ(machine.boxes[0].text, "This Pelmora copy is reserved, wish to cancel ?");
      EXPECT_EQ(machine.boxes[0].caption, "Pelmora");
      EXPECT_EQ(machine.boxes[0].flags, unsigned{MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL});
      EXPECT_EQ(w->CancelRequested(), c.cancels);
      // Nothing started: no status text, no history entry, no other caption, still busy.
      EXPECT_EQ(w->lInfo->Caption(), "");
      EXPECT_THAT(LinesOf(w->ciFil->Items()), IsEmpty());
      EXPECT_EQ(w->Caption(), "Pelmora - Idle");
      EXPECT_TRUE(w->bBusy);
      w->bBusy = false;
      w->Free();
    }
  }
}

// The user closes the main window while a decompression runs: the settings are written at once,
// the job runs on to its end with the window still there, then the message loop ends and the
// window goes.
TEST_F(MainWindowTest, ClosingTheMainWindowDuringAJobSavesAtOnceAndEndsTheProgramOnceTheJobIsDone) {
  std::string text;
  // The scattered numbers keep the text from shrinking to almost nothing, and about 3 million
  // bytes give the job time to handle events while it runs. i ends near 252000, so i * 7919 stays
  // near 2.0 billion, within a 32-bit int; a text above roughly 3.2 million bytes would go past
  // it.
  for (int i = 0; text.size() < 3000000; ++i) text += "line " + std::to_string(i * 7919 % 1000003) + "\n";
  const std::string input = dir.Write("input.bz2", Bzip2(text));
  TBzip010* w = nullptr;
  Application.CreateForm(w);
  Track(w);
  const QPointer<TBzip010> alive = w;
  w->ciFil->SetText(input);
  w->coFil->SetText(dir.File("part.txt"));
  w->eBeg->SetText("");
  w->eSiz->SetText("");

  std::string settingsAtClose, statusAtClose, statusAtEnd;
  bool shownAfterClose = false, terminatedAfterClose = false;
  // The last moment at which the label can be read: when Run returns, the window has been
  // destroyed.
  w->OnDestroy = [&](TObject*) { statusAtEnd = w->lInfo->Caption(); };
  // Starts the job from inside the message loop. The close is queued before the click, and since
  // the click does not return until the job ends, the queued call runs when the job handles
  // pending events. Calling close directly here would close the window before the job began.
  QTimer::singleShot(0, w, [&] {
    QMetaObject::invokeMethod(
        w,
        [&] {
          w->close();
          settingsAtClose = Settings();
          statusAtClose = w->lInfo->Caption();
          shownAfterClose = w->isVisible();
          terminatedAfterClose = Application.Terminated();
        },
        Qt::QueuedConnection);
    w->bsRun01->click();
  });
  bool hung = false;
  // Ends the loop after 30 seconds if the job or the close hangs, so the test fails instead of
  // blocking. The timer belongs to w and goes with it, so it does not fire after a normal end.
  QTimer::singleShot(30000, w, [&hung] {
    hung = true;
    Application.Terminate();
  });
  Application.Run();

  EXPECT_FALSE(hung);
  EXPECT_EQ(statusAtClose, "Decompressing file " + input) << "the close comes during the job";
  EXPECT_NE(settingsAtClose.find("[Bzip010]\r\n"), std::string::npos);
  // The history entry is there already because the job added it at its start, before the close was
  // handled.
  EXPECT_NE(settingsAtClose.find("\r\nciFil=" + input + "\r\nciFil#0=" + input + "\r\n"), std::string::npos)
      << settingsAtClose;
  EXPECT_TRUE(shownAfterClose);
  EXPECT_TRUE(terminatedAfterClose);
  EXPECT_EQ(statusAtEnd, " Finished decompress");
  EXPECT_TRUE(alive.isNull());
  // The number in the piece's name is all zeros, padded to as many digits as 13 times the
  // compressed size has. A size of 700000 gives 9100000, seven digits, and so part_0000000.txt.
  const std::string piece = dir.Read("part_" + std::string(std::to_string(13 * Bzip2(text).size()).size(), '0') + ".txt");
  EXPECT_EQ(piece.size(), text.size());
  // Compared inside EXPECT_TRUE so that a failure does not print two texts of 3 million bytes.
  EXPECT_TRUE(piece == text);
  EXPECT_THAT(machine.boxes, IsEmpty());
}

// A box with Tag 0 must start nothing, but that alone would not prove that its changes reach the
// dispatcher. So the box first gets a tag that opens the file dialog, where each change leaves a
// trace, and then goes back to 0.
TEST_F(MainWindowTest, TheFileBoxesPassEveryChangeToTheDispatcherWhereTheirTagZeroStartsNothing) {
  TBzip010* w = OpenWindow();
  for (TComboBox* box : {w->ciFil, w->coFil}) {
    EXPECT_EQ(box->Tag, 0);
    box->Items().Add("listed");
    const auto typeAndChoose = [box] {
      QTest::keyClicks(box, "ab");
      emit box->activated(0);
    };
    box->Tag = 21;  // a browse tag makes each change that reaches the dispatcher visible
    machine.openFileStarts.clear();
    typeAndChoose();
    // Two typed characters and one chosen entry make three changes, each opening the dialog once.
    EXPECT_EQ(machine.openFileStarts.size(), 3u);

    box->Tag = 0;
    machine.openFileStarts.clear();
    for (const bool busy : {false, true}) {
      w->bBusy = busy;
      typeAndChoose();
    }
    w->bBusy = false;
    EXPECT_THAT(machine.openFileStarts, IsEmpty());
  }
  EXPECT_THAT(machine.boxes, IsEmpty()) << "no cancel question while busy";
  EXPECT_EQ(w->lInfo->Caption(), "") << "no job started";
  EXPECT_EQ(w->Caption(), "Pelmora - Idle");
  EXPECT_FALSE(w->CancelRequested());
}

// The control of the window that holds w: an edit inside a combo box stands for the box.
QWidget* ControlOf(QWidget* w, const QWidget* window) {
  while (w && w->parentWidget() != window) w = w->parentWidget();
  // Null when the walk starts at the window itself or at a widget outside it, since no ancestor
  // then has window as its parent. Callers have to check for that.
  return w;
}

TEST_F(MainWindowTest, TheTabKeyVisitsTheFieldsInTheDesignedOrder) {
  TBzip010* w = OpenWindow();
  std::vector<QWidget*> visited;
  QWidget* at = w->ciFil;
  // Follows Qt's focus chain, which is a ring, once round until it is back at ciFil.
  do {
    QWidget* control = ControlOf(at, w);
    const bool takesTab = (at->focusPolicy() & Qt::TabFocus) && at->isVisible() && at->isEnabled();
    // A combo box and the edit inside it are separate links of the chain but stand for the same
    // control, so a control already listed is left out. The window is in the chain too and gives a
    // null control.
    if (takesTab && control && std::find(visited.begin(), visited.end(), control) == visited.end())
      visited.push_back(control);
    at = at->nextInFocusChain();
  } while (at != w->ciFil);
  EXPECT_THAT(visited, ElementsAre(w->ciFil, w->coFil, w->eBeg, w->bsRun01, w->eEnd, w->eSiz, w->cbEOS, w->cbPrg,
                                   w->cbData, w->cbShw1, w->Button1));
  // These take no focus at all, neither by Tab nor by a click.
  for (QWidget* never : std::initializer_list<QWidget*>{w->pBar, w->sbUncomp, w->sbComp})
    EXPECT_EQ(never->focusPolicy(), Qt::NoFocus);
}

TEST_F(MainWindowTest, TheControlsShowTheirDesignedLook) {
  TBzip010* w = OpenWindow();
  EXPECT_EQ(w->bsRun01->Caption(), "Decomp");
  EXPECT_EQ(w->Button1->Caption(), "Splits");
  EXPECT_EQ(w->sbUncomp->Caption(), "...");
  EXPECT_EQ(w->cbEOS->Caption(), "Streamed file");
  EXPECT_EQ(w->cbEOS->layoutDirection(), Qt::RightToLeft) << "the caption left of the box";
  EXPECT_EQ(w->cbPrg->layoutDirection(), Qt::LeftToRight);
  EXPECT_EQ(w->pBar->Min(), 0);
  EXPECT_EQ(w->pBar->Max(), 10000);
  for (TEdit* field : {w->eBeg, w->eEnd, w->eSiz}) EXPECT_FALSE(field->hasFrame());
  const std::pair<TLabel*, Qt::Alignment> labels[] = {
      {w->Label2, Qt::AlignLeft | Qt::AlignTop},     {w->ldBeg, Qt::AlignRight | Qt::AlignVCenter},
      {w->liFil, Qt::AlignLeft | Qt::AlignVCenter},  {w->ldTme1, Qt::AlignHCenter | Qt::AlignVCenter},
      {w->ldPrc, Qt::AlignHCenter | Qt::AlignVCenter}, {w->lInfo, Qt::AlignLeft | Qt::AlignVCenter},
  };
  for (const auto& [label, alignment] : labels) {
    SCOPED_TRACE(label->Caption());
    EXPECT_EQ(label->alignment(), alignment);
  }
}

void SendMouse(QWidget* w, QEvent::Type type, QPoint at) {
  // Qt reports the buttons as they are after the event, so a release of the left button carries
  // none, while a press or a move during a drag carries the left one.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent event(type, QPointF(at), QPointF(w->mapToGlobal(at)), Qt::LeftButton, held, Qt::NoModifier);
  QApplication::sendEvent(w, &event);
}

void ClickAt(QWidget* w, QPoint at) {
  SendMouse(w, QEvent::MouseButtonPress, at);
  SendMouse(w, QEvent::MouseButtonRelease, at);
}

// Clicks at from, so that no earlier selection is dragged away, then presses the left button
// there, drags to to and lets go.
void DragAcross(QWidget* w, QPoint from, QPoint to) {
  // This release also ends any drag still in progress, so the press that follows starts from a
  // clean state.
  ClickAt(w, from);
  SendMouse(w, QEvent::MouseButtonPress, from);
  SendMouse(w, QEvent::MouseMove, to);
  SendMouse(w, QEvent::MouseButtonRelease, to);
}

std::string Copied(QWidget* w) {
  // A known text goes in first. If the widget copies nothing, before comes back, which callers use
  // to recognise an empty selection.
  QGuiApplication::clipboard()->setText("before");
  QTest::keyClick(w, Qt::Key_C, Qt::ControlModifier);
  return FromQt(QGuiApplication::clipboard()->text());
}

TEST_F(MainWindowTest, AStatusTextLongerThanTheDesignedWidthShowsWholeCharactersAndAnEllipsisAndIsWholeInItsHint) {
  TBzip010* w = OpenWindow();
  const std::string existing = dir.Write("input.bz2", Bzip2("one line\n"));
  struct Case {
    const char* name;
    std::string input, output, status;
  };
  // Names made of characters of several code units each, and a byte that is no UTF-8, so that no
  // cut can fall between the units of one character unseen.
  std::string accents, faces;
  // An e followed by a combining accent, one visible character in two code units, and then a lone
  // byte that is no UTF-8. Cutting between the e and its accent would be a fault that the boundary
  // check below can see.
  for (int i = 0; i < 40; ++i) accents += "e\xCC\x81\xE9";
  // One character of four bytes in UTF-8 and two units in UTF-16, so a cut in the middle would
  // leave half a pair.
  for (int i = 0; i < 40; ++i) faces += "\xF0\x9F\x98\x80";
  const std::string missing = dir.File("no such input with a long name.bz2");
  const Case cases[] = {
      {"a missing input", missing, "part.txt", "Error : File " + missing + " does not exist"},
      {"accents", dir.File(accents), "part.txt", "Error : File " + dir.File(accents) + " does not exist"},
      {"faces", dir.File(faces), "part.txt", "Error : File " + dir.File(faces) + " does not exist"},
  };
  const QRect room = w->lInfo->contentsRect();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    w->ciFil->SetText(c.input);
    w->coFil->SetText(c.output);
    w->bsRun01->click();
    ASSERT_EQ(w->lInfo->Caption(), c.status);
    EXPECT_EQ(FromQt(w->lInfo->toolTip()), c.status) << "the whole text is the hint";

    const std::string shown = w->lInfo->ShownText();
    // The ellipsis is U+2026, a single character but three bytes in UTF-8, so its size is taken
    // from the string and not assumed to be 1.
    const std::string ellipsis = "\xE2\x80\xA6";
    ASSERT_GT(shown.size(), ellipsis.size());
    ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    const std::string start = shown.substr(0, shown.size() - ellipsis.size());
    ASSERT_EQ(c.status.substr(0, start.size()), start) << "the shown text starts as the status";
    const QString status = ToQt(c.status);
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, status);
    // The finder counts UTF-16 units, not bytes, so the length of the shown start is measured
    // after the conversion.
    characters.setPosition(ToQt(start).size());
    EXPECT_TRUE(characters.isAtBoundary()) << "cut between whole characters";
    const QFontMetrics metrics = w->lInfo->fontMetrics();
    EXPECT_LE(metrics.horizontalAdvance(ToQt(shown)), room.width());
    // Moves one whole character past the cut. Together with the ellipsis that longer text has to
    // reach the edge of the label, which shows that the cut was not made too early.
    const qsizetype next = characters.toNextBoundary();
    EXPECT_GE(metrics.horizontalAdvance(status.left(next) + QChar(0x2026)), room.width())
        << "one more character would not fit (widths are rounded to pixels)";
  }

  w->ciFil->SetText(existing);
  // The input exists this time, and part has no extension, which brings up a message short enough
  // to fit.
  w->coFil->SetText("part");
  w->bsRun01->click();
  ASSERT_EQ(w->lInfo->Caption(), "Error : Missing proper output file name");
  EXPECT_EQ(w->lInfo->ShownText(), w->lInfo->Caption()) << "a text that fits shows as it is";
  EXPECT_EQ(w->lInfo->toolTip(), "");
}

TEST_F(MainWindowTest, AWiderWindowShowsALongStatusTextWholeAndTheDesignedSizeCutsItAgain) {
  TBzip010* w = OpenWindow();
  w->ciFil->SetText(dir.File("no such input with a long name.bz2"));
  w->bsRun01->click();
  const std::string status = w->lInfo->Caption();
  ASSERT_NE(w->lInfo->ShownText(), status);
  const int needed = w->lInfo->fontMetrics().horizontalAdvance(ToQt(status));
  // At 360 the label is 352 wide and it grows with the window, so adding the width of the whole
  // text leaves room to spare whatever the temporary path's length.
  w->SetOuterSize(360 + needed, 421);
  EXPECT_EQ(w->lInfo->ShownText(), status);
  EXPECT_EQ(w->lInfo->toolTip(), "");
  w->SetOuterSize(360, 421);
  EXPECT_NE(w->lInfo->ShownText(), status);
  EXPECT_EQ(FromQt(w->lInfo->toolTip()), status);
}

TEST_F(MainWindowTest, TheStatusTextIsSelectedWithTheMouseAndCopiedWholeWhereTheSelectionTakesInTheEllipsis) {
  TBzip010* w = OpenWindow();
  TLabel* status = w->lInfo;
  const std::string text = ShowLongStatus(w);
  ASSERT_NE(status->ShownText(), text);
  const int middle = status->height() / 2;
  // The far end of the label, where the ellipsis stands when the text is cut.
  const int right = status->contentsRect().right();
  EXPECT_EQ(status->focusPolicy(), Qt::ClickFocus) << "out of the Tab order";

  EXPECT_EQ(Copied(status), "before") << "nothing selected, nothing copied";
  // From inside the first character to the right edge. The selection takes in the ellipsis, which
  // stands for the hidden rest, so the copy holds the full status.
  DragAcross(status, {1, middle}, {right, middle});
  EXPECT_EQ(Copied(status), text) << "the whole text, not the shown part";

  const std::string word = "Error";
  // The width of the word in the label's own font, so the drag ends right after the last r and
  // selects five characters.
  const int wordEnd = status->fontMetrics().horizontalAdvance(ToQt(word));
  DragAcross(status, {1, middle}, {wordEnd, middle});
  EXPECT_EQ(Copied(status), word);

  // Starts in the middle and takes in the ellipsis, so the copy runs on through the hidden part to
  // the end. Where exactly it begins depends on the font, so the checks ask for a shorter,
  // matching tail and not for a fixed text.
  DragAcross(status, {right / 2, middle}, {right, middle});
  const std::string tail = Copied(status);
  ASSERT_FALSE(tail.empty());
  EXPECT_LT(tail.size(), text.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail) << "from where the drag began to the text's end";

  ClickAt(status, {1, middle});  // a click clears the selection
  EXPECT_EQ(Copied(status), "before");
  QTest::keyClick(status, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Copied(status), text);

  // A short text copies as it is shown.
  w->coFil->SetText("part");
  w->ciFil->SetText(dir.Write("input.bz2", Bzip2("one line\n")));
  w->bsRun01->click();
  QTest::keyClick(status, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(Copied(status), "Error : Missing proper output file name");
}

TEST_F(MainWindowTest, SelectingTheStatusTextOffersItWholeAsThePrimarySelectionWhereThePlatformHasOne) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) GTEST_SKIP() << "the platform has no primary selection";
  TBzip010* w = OpenWindow();
  TLabel* status = w->lInfo;
  const std::string text = ShowLongStatus(w);
  ASSERT_NE(status->ShownText(), text);
  const int middle = status->height() / 2;
  clipboard->setText("clipboard");
  // Each of the two clipboards gets a text of its own, so the checks can tell which one a
  // selection has changed.
  clipboard->setText("before", QClipboard::Selection);
  DragAcross(status, {1, middle}, {status->fontMetrics().horizontalAdvance("Error"), middle});
  EXPECT_EQ(FromQt(clipboard->text(QClipboard::Selection)), "Error");
  DragAcross(status, {1, middle}, {status->contentsRect().right(), middle});
  EXPECT_EQ(FromQt(clipboard->text(QClipboard::Selection)), text);
  ClickAt(status, {1, middle});
  // Reset because the drag before has already put the whole text there, and Ctrl+A could otherwise
  // pass without doing anything.
  clipboard->setText("before", QClipboard::Selection);
  QTest::keyClick(status, Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(FromQt(clipboard->text(QClipboard::Selection)), text);
  EXPECT_EQ(clipboard->text(), "clipboard") << "selecting leaves the clipboard alone";
}

TEST_F(MainWindowTest, TheWindowRendersAtItsSizeIntoAPicture) {
  TBzip010* w = OpenWindow();
  // With a status text too long for the window, to see how it is cut.
  w->ciFil->SetText(dir.File("no such input with a long name.bz2"));
  w->bsRun01->click();
  const std::string path = PELMORA_MAIN_WINDOW_PNG;
  // Removes the picture of an earlier run, so that the image loaded below is the one saved now. It
  // is no error if there is none.
  std::filesystem::remove(path);
  ASSERT_TRUE(w->grab().save(QString::fromStdString(path), "PNG"));
  const QImage saved(QString::fromStdString(path));
  ASSERT_FALSE(saved.isNull());
  EXPECT_EQ(saved.size(), w->size());
  // The picture shows the client area without the frame: 360 by 421 outside is 352 by 394 inside,
  // 8 pixels less in width and 27 in height.
  EXPECT_EQ(saved.size(), QSize(352, 394));
}

}  // namespace
