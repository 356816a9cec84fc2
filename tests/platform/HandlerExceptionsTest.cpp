// Whatever a handler throws ends in the exception box, never in std::terminate; a Halt from a
// handler ends the message loop and reaches Run's caller with its exit code.
#include "platform/os/WinApi.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Menus.h"
#include "platform/ui/StdCtrls.h"
#include "tests/support/ScriptedMachine.h"

#include <QTimer>

#include <functional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

namespace {

// Thrown like the jobs' own failure records: a plain struct, no std::exception.
struct PlainFailure {
  int code;
};

struct Thrown {
  const char* name;
  std::function<void()> raise;
  std::string boxText;
};

const Thrown kThrown[] = {
    {"std::exception", [] { throw std::runtime_error("Disk full"); }, "Disk full."},
    {"plain struct", [] { throw PlainFailure{3}; }, "Unknown error."},
    {"int", [] { throw 42; }, "Unknown error."},
    {"string", [] { throw std::string("not an exception"); }, "Unknown error."},
};

// One way in from the toolkit per row: the control's own signal or event, as a user would cause it.
struct Entry {
  const char* name;
  std::function<void(TForm& form, const std::function<void()>& handler)> enter;
};

const Entry kEntries[] = {
    {"button click",
     [](TForm& form, const std::function<void()>& handler) {
       auto* button = new TButton(&form);
       button->OnClick = [handler](TObject*) { handler(); };
       button->click();
     }},
    {"menu item click",
     [](TForm& form, const std::function<void()>& handler) {
       auto* menu = new TPopupMenu(&form);
       auto* item = new TMenuItem(menu);
       item->OnClick = [handler](TObject*) { handler(); };
       item->trigger();
     }},
    {"combo box change",
     [](TForm& form, const std::function<void()>& handler) {
       auto* combo = new TComboBox(&form);
       combo->OnChange = [handler](TObject*) { handler(); };
       combo->setEditText("typed");
     }},
    {"window close",
     [](TForm& form, const std::function<void()>& handler) {
       form.OnCloseQuery = [handler](TObject*, bool&) { handler(); };
       form.Show();
       form.close();
       form.OnCloseQuery = nullptr;
     }},
};

TEST(HandlerExceptions, EveryEntryShowsWhateverItsHandlerThrowsInTheExceptionBox) {
  for (const Entry& entry : kEntries)
    for (const Thrown& thrown : kThrown) {
      SCOPED_TRACE(std::string(entry.name) + ", " + thrown.name);
      ScriptedMachine machine;
      TForm* form = NewForm<TForm>();
      bool after = false;
      entry.enter(*form, [&] {
        thrown.raise();
        after = true;
      });
      EXPECT_FALSE(after);
      ASSERT_EQ(machine.boxes.size(), 1u);
      EXPECT_EQ(machine.boxes[0].text, thrown.boxText);
      EXPECT_EQ(machine.boxes[0].caption, Application.Title());
      EXPECT_EQ(machine.boxes[0].flags, unsigned{MB_OK | MB_ICONHAND});
      EXPECT_FALSE(Application.Terminated());
      form->Free();
    }
}

TEST(HandlerExceptions, WhatADestructionHandlerThrowsIsShownAndTheFormIsStillFreed) {
  for (const Thrown& thrown : kThrown) {
    SCOPED_TRACE(thrown.name);
    ScriptedMachine machine;
    TForm* form = NewForm<TForm>();
    form->OnDestroy = [&thrown](TObject*) { thrown.raise(); };
    form->Free();
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, thrown.boxText);
    EXPECT_TRUE(Application.Forms().empty());
  }
}

// Clicks the button once the loop runs; the exit code of the Halt that Run throws, or -1 when Run
// returns (a guard ends a loop that hangs).
int ExitCodeOfRunClicking(TButton* button) {
  QTimer::singleShot(0, button, [button] { button->click(); });
  QTimer::singleShot(5000, [] { Application.Terminate(); });
  try {
    Application.Run();
  } catch (const ProgramHalt& halt) {
    return halt.exitCode;
  }
  return -1;
}

// These leave the application terminated: each test case runs as its own process.
TEST(HandlerExceptions, AHaltInAClickEndsRunWithItsExitCodeAfterTheFormsAreFreed) {
  ScriptedMachine machine;
  TForm* main = nullptr;
  Application.CreateForm(main);
  bool destroyed = false;
  main->OnDestroy = [&destroyed](TObject*) { destroyed = true; };
  auto* button = new TButton(main);
  button->OnClick = [](TObject*) { Halt(5); };
  EXPECT_EQ(ExitCodeOfRunClicking(button), 5);
  EXPECT_TRUE(destroyed);
  EXPECT_TRUE(Application.Forms().empty());
  EXPECT_TRUE(machine.boxes.empty());
}

// A job passes messages from inside its click; a Halt from another click meanwhile ends the job at
// once and still reaches Run's caller.
TEST(HandlerExceptions, AHaltWhileAClickPassesMessagesEndsThatClickToo) {
  ScriptedMachine machine;
  TForm* main = nullptr;
  Application.CreateForm(main);
  auto* halt = new TButton(main);
  halt->OnClick = [](TObject*) { Halt(4); };
  auto* job = new TButton(main);
  int passes = 0, passesAfterHalt = 0;
  job->OnClick = [&](TObject*) {
    QTimer::singleShot(0, halt, [halt] { halt->click(); });
    for (passes = 0; passes < 1000; ++passes) {
      Application.ProcessMessages();
      if (Application.Terminated()) ++passesAfterHalt;
    }
  };
  EXPECT_EQ(ExitCodeOfRunClicking(job), 4);
  EXPECT_LT(passes, 1000);
  EXPECT_EQ(passesAfterHalt, 0);
  EXPECT_TRUE(machine.boxes.empty());
}

}  // namespace
