// The real message box and open-file dialog of the default machine, driven from inside their own
// modal loops.
#include "platform/os/Machine.h"
#include "platform/os/WinApi.h"
#include "platform/ui/QtText.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <functional>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Asks for the active modal widget first and otherwise scans the top-level windows for a visible
// box, so a box is found even if the platform made no window active. Null means that no box is up,
// and both timers in ShowBox test for that.
QMessageBox* ShownBox() {
  if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return box;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) return box;
  return nullptr;
}

// Sent straight to the box and handled before sendEvent returns, so no keyboard focus is needed
// and the caller can look at the result on its next line.
void Press(QMessageBox& box, Qt::Key key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(&box, &press);
}

// A button the box does not have is null and nothing is clicked; the box then stays up until
// ShowBox's five-second timer closes it.
void Click(QMessageBox& box, QMessageBox::StandardButton button) {
  if (QAbstractButton* b = box.button(button)) b->click();
}

// Shows the real box through MessageBoxExA and hands it to `act` once it is up. A box still up a
// few seconds later is closed by force (answer 0), so a failing test cannot hang; the timers die
// with `guard`, so none fires into a later test.
int ShowBox(const char* text, const char* caption, unsigned flags, const std::function<void(QMessageBox&)>& act) {
  // Under another machine the call below need not open a Qt box at all, and everything checked
  // here would be about something else.
  EXPECT_EQ(&CurrentMachine(), &DefaultMachine());
  QObject guard;
  bool acted = false;
  // Queued before the blocking call, so it first fires inside the modal loop that MessageBoxExA
  // runs. The references captured here and by the callers' lambdas stay valid, because that call
  // returns only once the box is closed.
  QTimer::singleShot(0, &guard, [&] {
    if (QMessageBox* box = ShownBox()) {
      acted = true;
      act(*box);
    }
  });
  QTimer::singleShot(5000, &guard, [] {
    if (QMessageBox* box = ShownBox()) box->done(0);
  });
  // Every box is asked for as task modal on top of the caller's flags; with the null owner this is
  // what the modality and parent checks further down look at.
  const int answer = MessageBoxExA(nullptr, text, caption, flags | MB_TASKMODAL, 0);
  EXPECT_TRUE(acted) << "the box was not found";
  return answer;
}

}  // namespace

// With OK as the only button, Escape and the window's close button have nothing else to mean, so
// all three ways must give IDOK.
TEST(MessageBox, AnEmptyOkBoxAnswersOkWhenAcceptedClosedOrEscaped) {
  const std::function<void(QMessageBox&)> answers[] = {
      [](QMessageBox& box) { Click(box, QMessageBox::Ok); },
      [](QMessageBox& box) { Press(box, Qt::Key_Escape); },
      [](QMessageBox& box) { box.close(); },
  };
  for (const auto& answer : answers) {
    // Both start as "x", because an empty start value would pass even if the box were never read.
    QString text = "x", title = "x";
    EXPECT_EQ(ShowBox("", "", MB_OK, [&](QMessageBox& box) {
                text = box.text();
                title = box.windowTitle();
                answer(box);
              }),
              IDOK);
    EXPECT_EQ(text, "");
    EXPECT_EQ(title, "");
  }
}

// Opens one box per listed button, sixteen in all, and compares the whole button set each time, so
// a surplus button fails as well as a missing one.
TEST(MessageBox, OffersTheButtonsOfTheFlagsEachAnsweringItsId) {
  using SB = QMessageBox;
  struct Button {
    QMessageBox::StandardButton button;
    int id;
  };
  struct Case {
    unsigned flags;
    std::vector<Button> buttons;
  };
  // The answer depends on the flags and not on the Qt button alone: Retry gives IDRETRY under
  // MB_RETRYCANCEL but IDTRYAGAIN under MB_CANCELTRYCONTINUE, where Ignore likewise gives
  // IDCONTINUE instead of IDIGNORE.
  const Case cases[] = {
      {MB_OK, {{SB::Ok, IDOK}}},
      {MB_OKCANCEL, {{SB::Ok, IDOK}, {SB::Cancel, IDCANCEL}}},
      {MB_ABORTRETRYIGNORE, {{SB::Abort, IDABORT}, {SB::Retry, IDRETRY}, {SB::Ignore, IDIGNORE}}},
      {MB_YESNOCANCEL, {{SB::Yes, IDYES}, {SB::No, IDNO}, {SB::Cancel, IDCANCEL}}},
      {MB_YESNO, {{SB::Yes, IDYES}, {SB::No, IDNO}}},
      {MB_RETRYCANCEL, {{SB::Retry, IDRETRY}, {SB::Cancel, IDCANCEL}}},
      {MB_CANCELTRYCONTINUE, {{SB::Cancel, IDCANCEL}, {SB::Retry, IDTRYAGAIN}, {SB::Ignore, IDCONTINUE}}},
  };
  for (const Case& c : cases) {
    QMessageBox::StandardButtons expected;
    for (const Button& b : c.buttons) expected |= b.button;
    for (const Button& b : c.buttons) {
      SCOPED_TRACE(testing::Message() << "flags " << c.flags << " button " << b.id);
      QMessageBox::StandardButtons shown;
      EXPECT_EQ(ShowBox("Question", "Caption", c.flags, [&](QMessageBox& box) {
                  shown = box.standardButtons();
                  Click(box, b.button);
                }),
                b.id);
      EXPECT_EQ(shown, expected);
    }
  }
}

TEST(MessageBox, EscapeAndCloseAnswerCancelOnlyWhereThereIsACancel) {
  struct Case {
    unsigned flags;
    int escapeAnswer;  // 0: the box stays up
    // Clicked only when the box ignored the dismissal, since the box would otherwise block until
    // the timer.
    QMessageBox::StandardButton other;
    int otherAnswer;
  };
  const Case cases[] = {
      {MB_OKCANCEL, IDCANCEL, QMessageBox::Ok, IDOK},
      {MB_YESNOCANCEL, IDCANCEL, QMessageBox::Yes, IDYES},
      {MB_RETRYCANCEL, IDCANCEL, QMessageBox::Retry, IDRETRY},
      {MB_CANCELTRYCONTINUE, IDCANCEL, QMessageBox::Ignore, IDCONTINUE},
      {MB_YESNO, 0, QMessageBox::No, IDNO},
      {MB_ABORTRETRYIGNORE, 0, QMessageBox::Abort, IDABORT},
  };
  const std::function<void(QMessageBox&)> dismissals[] = {
      [](QMessageBox& box) { Press(box, Qt::Key_Escape); },
      [](QMessageBox& box) { box.close(); },
  };
  for (const Case& c : cases) {
    for (const auto& dismiss : dismissals) {
      SCOPED_TRACE(testing::Message() << "flags " << c.flags);
      bool stayedUp = false;
      const int answer = ShowBox("Question", "Caption", c.flags, [&](QMessageBox& box) {
        dismiss(box);
        // The key and the close are both handled synchronously, so the visibility right here tells
        // whether the box accepted them.
        stayedUp = box.isVisible();
        if (stayedUp) Click(box, c.other);
      });
      EXPECT_EQ(stayedUp, c.escapeAnswer == 0);
      // For MB_YESNO the box ignores Escape, No is clicked and the answer is IDNO; for MB_OKCANCEL
      // Escape alone ends it with IDCANCEL and OK is never clicked.
      EXPECT_EQ(answer, c.escapeAnswer ? c.escapeAnswer : c.otherAnswer);
    }
  }
}

TEST(MessageBox, ShowsTheTextAsPlainTextUnderItsCaption) {
  QString text, title;
  // All start values differ from the expected ones, so a property that was not read cannot pass by
  // chance.
  Qt::TextFormat format = Qt::AutoText, labelFormat = Qt::AutoText;
  Qt::WindowModality modality = Qt::NonModal;
  bool hasParent = true;
  ShowBox("<b>x</b> & y", "Caption", MB_OK, [&](QMessageBox& box) {
    text = box.text();
    title = box.windowTitle();
    format = box.textFormat();
    // The label is looked up by the object name Qt gives it inside the box. If it is not found,
    // labelFormat stays AutoText and the check below fails.
    if (auto* label = box.findChild<QLabel*>("qt_msgbox_label")) labelFormat = label->textFormat();
    modality = box.windowModality();
    hasParent = box.parentWidget() != nullptr;
    Click(box, QMessageBox::Ok);
  });
  EXPECT_EQ(text, "<b>x</b> & y");
  EXPECT_EQ(title, "Caption");
  EXPECT_EQ(format, Qt::PlainText);
  EXPECT_EQ(labelFormat, Qt::PlainText);
  EXPECT_EQ(modality, Qt::ApplicationModal);
  EXPECT_FALSE(hasParent);
}

TEST(MessageBox, ShowsTheIconOfTheFlags) {
  struct Case {
    unsigned flags;
    QMessageBox::Icon icon;
  };
  // Rows without a button flag get the lone OK, as MB_OK is zero; this is why MB_ICONHAND alone
  // can still be answered with Escape.
  const Case cases[] = {
      {MB_OK, QMessageBox::NoIcon},
      {MB_ICONHAND, QMessageBox::Critical},
      {MB_YESNOCANCEL | MB_ICONQUESTION, QMessageBox::Question},
      {MB_OKCANCEL | MB_ICONEXCLAMATION, QMessageBox::Warning},
      {MB_ICONASTERISK, QMessageBox::Information},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool drawn = false;
    ShowBox("Text", "Caption", c.flags, [&](QMessageBox& box) {
      icon = box.icon();
      // An icon value alone does not prove that there is a picture to show, so the pixmap is
      // checked too; it must be null just for NoIcon.
      drawn = !box.iconPixmap().isNull();
      Press(box, Qt::Key_Escape);  // every case has a Cancel or a lone OK
    });
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(drawn, c.icon != QMessageBox::NoIcon);
  }
}

TEST(MessageBox, EnterPressesTheDefaultButtonOfTheFlags) {
  struct Case {
    unsigned flags;
    QMessageBox::StandardButton defaultButton;
    int answer;
  };
  // Without an MB_DEFBUTTON flag the first button is the default. The number counts in display
  // order of the flags' buttons: in Yes, No, Cancel, MB_DEFBUTTON3 means Cancel.
  const Case cases[] = {
      {MB_YESNO, QMessageBox::Yes, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON2, QMessageBox::No, IDNO},
      {MB_YESNOCANCEL | MB_DEFBUTTON3, QMessageBox::Cancel, IDCANCEL},
      {MB_OKCANCEL | MB_ICONEXCLAMATION | MB_DEFBUTTON2, QMessageBox::Cancel, IDCANCEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    bool isDefault = false;
    EXPECT_EQ(ShowBox("Text", "Caption", c.flags, [&](QMessageBox& box) {
                isDefault = box.defaultButton() == box.button(c.defaultButton);
                // Return goes to the box and not to a button, so the box itself has to pass it on
                // to its default button.
                Press(box, Qt::Key_Return);
              }),
              c.answer);
    EXPECT_TRUE(isDefault);
  }
}

TEST(MessageBox, TextAndCaptionCarryAnyBytes) {
  // Holds both kinds of bytes: \xE9 before a dot is no valid UTF-8 and must survive as an escape,
  // while \xC3\xA9 is valid and must appear as one character.
  const char* text = "File /data/caf\xE9.bz2 / caf\xC3\xA9 doesn't exist";
  const char* caption = "t\xFC";
  QString shown, title;
  EXPECT_EQ(ShowBox(text, caption, MB_OK, [&](QMessageBox& box) {
              shown = box.text();
              title = box.windowTitle();
              Click(box, QMessageBox::Ok);
            }),
            IDOK);
  EXPECT_EQ(FromQt(shown), text);
  EXPECT_EQ(FromQt(title), caption);
  EXPECT_TRUE(shown.contains(QString::fromUtf8("caf\xC3\xA9 doesn't"))) << "valid UTF-8 shows as its characters";
}

namespace {

// Null until the dialog is visible, so neither timer below acts on one that is hidden or already
// closed.
QFileDialog* ShownDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible()) return dialog;
  return nullptr;
}

}  // namespace

// The real open-file dialog starts at the name's bytes and gives back the bytes of what it accepts.
TEST(OpenFileDialog, StartsAtAndGivesBackAnyByteString) {
  TempDir dir;
  const std::string name = dir.Write("caf\xE9.bz2", "x");
  // Goes in as the start name and comes back as the choice, so the last check covers the way in
  // and the way out.
  std::string chosen = name;
  QString shownName;
  QObject guard;
  QTimer::singleShot(0, &guard, [&] {
    if (QFileDialog* dialog = ShownDialog()) {
      // value(0) gives an empty string when nothing is selected, where indexing an empty list
      // would be undefined.
      shownName = dialog->selectedFiles().value(0);
      // accept is a protected slot of QFileDialog, so it is called by name through the
      // meta-object.
      QMetaObject::invokeMethod(dialog, "accept");
    }
  });
  // Ends a dialog that was not accepted, so that ChooseOpenFile returns and the test cannot hang.
  QTimer::singleShot(5000, &guard, [] {
    if (QFileDialog* dialog = ShownDialog()) dialog->reject();
  });
  ASSERT_TRUE(DefaultMachine().ChooseOpenFile(chosen));
  EXPECT_EQ(FromQt(shownName), name);
  EXPECT_EQ(chosen, name);
}
