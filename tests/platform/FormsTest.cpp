#include "platform/ui/Forms.h"

#include "platform/os/WinApi.h"
#include "platform/rtl/SysUtils.h"
#include "platform/ui/StdCtrls.h"
#include "tests/support/MessagePasses.h"
#include "tests/support/ScriptedMachine.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A form that notes what its showing step sees.
class ShowProbe : public TForm {
public:
  int shows = 0;
  // Starts as true, so a DoShow that never ran would fail the check for false.
  bool visibleInDoShow = true;
  QPoint posInDoShow;
  bool failInDoShow = false;

protected:
  void DoShow() override {
    ++shows;
    visibleInDoShow = isVisible();
    posInDoShow = pos();
    // Thrown after the notes are taken, so they hold even for a failing step.
    if (failInDoShow) throw EConvertError("'x' is not a valid integer value");
  }
};

TEST(Forms, DoShowRunsWhileInvisibleAndBeforeTheCentringOfTheFirstShowingOnly) {
  ShowProbe* form = NewForm<ShowProbe>();
  form->Position = poScreenCenter;
  form->SetNormalRect(QRect(7, 9, 300, 200));
  form->Show();
  EXPECT_EQ(form->shows, 1);
  EXPECT_FALSE(form->visibleInDoShow);
  EXPECT_EQ(form->posInDoShow, QPoint(7, 9));
  EXPECT_TRUE(form->isVisible());
  // Position is still (7, 9) inside DoShow and centred afterwards, so centring comes between
  // DoShow and the end of Show.
  EXPECT_EQ(form->pos(), QPoint((Screen.Width() - form->Width()) / 2, (Screen.Height() - form->Height()) / 2));

  form->Hide();
  // Position is still poScreenCenter, yet the second showing must keep this place.
  form->move(11, 13);
  form->Show();
  EXPECT_EQ(form->shows, 2);
  EXPECT_FALSE(form->visibleInDoShow);
  EXPECT_EQ(form->pos(), QPoint(11, 13));

  form->Show();  // already showing: no new showing step
  EXPECT_EQ(form->shows, 2);
  form->Free();
}

std::vector<std::string> gWarnings;

void KeepWarning(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtWarningMsg) gWarnings.push_back(FromQt(message));
}

TEST(Forms, ShowingAVisibleFormRaisesItOnlyWhereThePlatformCan) {
  TForm* form = NewForm<TForm>();
  form->Show();
  gWarnings.clear();
  const QtMessageHandler previous = qInstallMessageHandler(KeepWarning);
  form->Show();
  qInstallMessageHandler(previous);
  EXPECT_THAT(gWarnings, testing::IsEmpty()) << "the offscreen platform has no window stack";
  EXPECT_TRUE(form->isVisible());
  form->Free();
}

TEST(Forms, AnErrorInDoShowGoesToTheExceptionBoxAndTheWindowStillShows) {
  ScriptedMachine machine;
  ShowProbe* form = NewForm<ShowProbe>();
  form->failInDoShow = true;
  form->Show();
  ASSERT_EQ(machine.boxes.size(), 1u);
  // The box adds the full stop that the thrown text lacks.
  EXPECT_EQ(machine.boxes[0].text, "'x' is not a valid integer value.");
  EXPECT_EQ(machine.boxes[0].caption, Application.Title());
  // Two empty titles would also compare equal above.
  EXPECT_FALSE(Application.Title().empty());
  EXPECT_EQ(machine.boxes[0].flags, unsigned{MB_OK | MB_ICONHAND});
  EXPECT_TRUE(form->isVisible());
  form->Free();
}

TEST(Forms, CloseCarriesOutTheActionThatDoCloseLeaves) {
  struct Case {
    TCloseAction action;
    bool visible, minimized, freed;
  };
  // In the caFree row only freed is checked, since no form is left to ask for the rest.
  const Case cases[] = {{caNone, true, false, false},
                        {caHide, false, false, false},
                        {caMinimize, true, true, false},
                        {caFree, true, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action);
    QPointer<TForm> form = NewForm<TForm>();
    std::vector<TCloseAction> proposed;
    // The handler first notes the action it is given, caHide each time, then replaces it with that
    // of the case.
    form->OnClose = [&](TObject*, TCloseAction& action) {
      proposed.push_back(action);
      action = c.action;
    };
    form->Show();
    form->Close();
    // caFree deletes the form in a later event, not within Close.
    Application.ProcessMessages();
    EXPECT_THAT(proposed, testing::ElementsAre(caHide));
    ASSERT_EQ(form.isNull(), c.freed);
    if (c.freed) continue;
    EXPECT_EQ(form->isVisible(), c.visible);
    EXPECT_EQ(form->WindowState() == wsMinimized, c.minimized);
    form->Free();
  }
}

TEST(Forms, ReleaseFreesTheFormOnlyAfterTheCurrentEvent) {
  std::vector<std::string> destroyed;
  QPointer<TForm> form = NewForm<TForm>();
  form->OnDestroy = [&](TObject*) { destroyed.push_back("form"); };
  form->Release();
  // A second request before the first is carried out must not free the form twice: OnDestroy is
  // noted once.
  form->Release();
  EXPECT_FALSE(form.isNull());
  EXPECT_TRUE(destroyed.empty());
  Application.ProcessMessages();
  EXPECT_TRUE(form.isNull());
  EXPECT_THAT(destroyed, testing::ElementsAre("form"));
}

TEST(Forms, AWindowManagerCloseGoesThroughCloseQueryAndClose) {
  TForm* form = NewForm<TForm>();
  bool allow = false;
  int closes = 0;
  // Reads allow at each call, so the same handler refuses the first close and permits the second.
  form->OnCloseQuery = [&](TObject*, bool& canClose) { canClose = allow; };
  form->OnClose = [&](TObject*, TCloseAction&) { ++closes; };
  form->Show();

  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  EXPECT_EQ(closes, 0);

  allow = true;
  form->close();
  Application.ProcessMessages();
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(form->isVisible());  // hidden by the proposed caHide, not deleted by the toolkit
  form->Free();
}

TEST(Forms, AnErrorInCloseQueryOfAWindowManagerCloseIsReportedAndTheWindowStays) {
  ScriptedMachine machine;
  TForm* form = NewForm<TForm>();
  // The error leaves canClose undecided by the handler; the form takes that as a refusal and stays
  // open.
  form->OnCloseQuery = [](TObject*, bool&) { throw Exception("Cannot open file x"); };
  form->Show();
  form->close();
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "Cannot open file x.");
  EXPECT_TRUE(form->isVisible());
  form->Free();
}

// A child widget that counts its paints.
class PaintCounter : public QWidget {
public:
  using QWidget::QWidget;
  int paints = 0;

protected:
  // Nothing is drawn; the count alone shows how often Qt delivers a paint.
  void paintEvent(QPaintEvent*) override { ++paints; }
};

TEST(Forms, ChangesAtEveryMessagePassAreCoalescedIntoAFewPaintsAndTheLastOneStillPaints) {
  TForm* form = NewForm<TForm>();
  auto* counter = new PaintCounter(form);
  counter->setGeometry(0, 0, 60, 20);
  form->Show();
  PassMessagesFor(std::chrono::milliseconds(100));
  ASSERT_GT(counter->paints, 0);

  const int before = counter->paints;
  PassMessagesFor(std::chrono::milliseconds(200), [counter] { counter->update(); });
  // A paint at most every 20 ms: 11 at most within 200 ms, where each pass asked for one.
  EXPECT_GE(counter->paints - before, 1);
  EXPECT_LE(counter->paints - before, 11);

  // A change asked for right after those passes falls inside the interval: it is put off, not lost.
  const int settled = counter->paints;
  counter->update();
  QElapsedTimer clock;
  clock.start();
  while (counter->paints == settled && clock.elapsed() < 2000)
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
  EXPECT_GT(counter->paints, settled);
  form->Free();
}

// Leaves the application terminated: no other test runs the message loop.
TEST(Forms, ClosingTheMainFormEndsRunWhichFreesTheFormsNewestFirst) {
  std::vector<std::string> destroyed;
  TForm* main = nullptr;
  // The first form created this way becomes the main form; the assertion below depends on no
  // earlier one being left.
  Application.CreateForm(main);
  TForm* second = NewForm<TForm>();
  TForm* third = NewForm<TForm>();
  ASSERT_EQ(Application.MainForm(), main);
  // Each handler keeps its own copy of the name, because it runs long after this loop, when Run
  // frees the forms.
  for (auto [form, name] : {std::pair{main, "main"}, {second, "second"}, {third, "third"}})
    form->OnDestroy = [&destroyed, name = std::string(name)](TObject*) { destroyed.push_back(name); };
  main->Show();

  TCloseAction action = caNone;
  // Reads action when the form closes: caNone keeps the application running, and the caHide set
  // later ends it.
  main->OnClose = [&](TObject*, TCloseAction& a) { a = action; };
  main->Close();
  EXPECT_FALSE(Application.Terminated());

  action = caHide;
  // Queued, so that the close happens inside Run and not before it.
  QTimer::singleShot(0, main, [main] { main->close(); });
  bool hung = false;
  // Ends Run after five seconds if the close does not. With main as its context, the timer is
  // dropped once that form is deleted.
  QTimer::singleShot(5000, main, [&hung] {
    hung = true;
    Application.Terminate();
  });
  Application.Run();
  EXPECT_FALSE(hung);
  EXPECT_TRUE(Application.Terminated());
  // Creation order was main, second, third; the reverse keeps the main form until last.
  EXPECT_THAT(destroyed, testing::ElementsAre("third", "second", "main"));
  EXPECT_TRUE(Application.Forms().empty());
  EXPECT_EQ(Application.MainForm(), nullptr);
}

}  // namespace

namespace {

// Every control takes any byte string and gives it back unchanged; a typed character comes back
// as its UTF-8 bytes.
TEST(Forms, ControlsCarryAnyByteStringUnchanged) {
  const std::string names[] = {"caf\xE9.bz2", "caf\xC3\xA9.bz2", "\xFF\xFE\x80", "\xEF\x9F\xA9", ""};
  TForm* form = NewForm<TForm>();
  TEdit* edit = new TEdit(form);
  TComboBox* combo = new TComboBox(form);
  TLabel* label = new TLabel(form);
  for (const std::string& name : names) {
    SCOPED_TRACE(testing::PrintToString(name));
    form->SetCaption(name);
    edit->SetText(name);
    combo->SetText(name);
    combo->Items().Add(name);
    label->SetCaption(name);
    SetHint(label, name);
    EXPECT_EQ(form->Caption(), name);
    EXPECT_EQ(edit->Text(), name);
    EXPECT_EQ(combo->Text(), name);
    EXPECT_EQ(combo->Items().Get(combo->Items().Count() - 1), name);
    EXPECT_EQ(combo->Items().IndexOf(name), combo->Items().Count() - 1);
    EXPECT_EQ(label->Caption(), name);
    EXPECT_EQ(FromQt(label->toolTip()), name);
  }
  edit->SetText("caf\xE9");
  edit->setFocus();
  edit->end(false);
  QKeyEvent typed(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUtf8("\xC3\xA9"));
  QCoreApplication::sendEvent(edit, &typed);
  EXPECT_EQ(edit->Text(), "caf\xE9\xC3\xA9");
  form->Free();
}

// Colours are red, green and blue with red in the low byte; clDefault keeps the control's own.
TEST(Forms, ControlColoursReachTheToolkitRedLowestAndTheDefaultKeepsTheOwnColour) {
  TForm* form = NewForm<TForm>();
  TLabel* label = new TLabel(form);
  const QPalette own = label->palette();
  SetColors(label, RGB(0x12, 0x34, 0x56), clDefault);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(label->palette().color(QPalette::Window), own.color(QPalette::Window));
  EXPECT_FALSE(label->autoFillBackground());

  SetColors(label, clDefault, clNavy);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QColor(0x12, 0x34, 0x56));
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0x00, 0x00, 0x80));
  EXPECT_TRUE(label->autoFillBackground());

  SetColors(label, clDefault, clWindow);
  EXPECT_EQ(label->palette().color(QPalette::Window), QApplication::palette().color(QPalette::Base));
  form->Free();
}

}  // namespace
