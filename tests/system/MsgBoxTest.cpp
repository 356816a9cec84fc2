/*
 * Runs each message-box function against a scripted machine that records the text, caption and
 * flags of every box and hands back queued answers in place of a real user. A test creates the
 * machine first, queues answers if the result matters, makes its calls, and then reads the
 * recorded boxes. The machine lives for one test or one table row, so box counts and answers start
 * afresh each time.
 */
#include "system/MsgBox.h"

#include "platform/os/WinApi.h"
#include "tests/support/ScriptedMachine.h"

#include <cerrno>
#include <functional>

#include <gtest/gtest.h>

TEST(MsgBox, ShowAddsTaskModalAndAnEmptyCaption) {
  ScriptedMachine machine;
  EXPECT_EQ(MsgShow(Variant("")), IDOK);
  // Fatal on purpose: the lines below index the first box, which must exist.
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "");
  EXPECT_EQ(machine.boxes[0].caption, "");
  EXPECT_EQ(machine.boxes[0].flags, MB_TASKMODAL);
}

TEST(MsgBox, EachOperationPassesItsTextCaptionAndFlagsPlusTaskModal) {
  struct Case {
    const char* name;
    std::function<int()> show;
    ShownBox expected;
  };
  const Case cases[] = {
      {"MsgBoxVar", [] { return MsgBoxVar(Variant("Text"), Variant("Caption"), MB_OKCANCEL | MB_ICONHAND); },
       {"Text", "Caption", MB_OKCANCEL | MB_ICONHAND | MB_TASKMODAL}},
      {"MsgShow", [] { return MsgShow(Variant("Saved")); }, {"Saved", "", MB_TASKMODAL}},
      {"MsgShowCaption", [] { return MsgShowCaption(Variant("Saved"), Variant("Pelmora")); },
       {"Saved", "Pelmora", MB_TASKMODAL}},
      {"MsgAsk start-up", [] { return MsgAsk(Variant("Go on?"), Variant("Start"), 0x23); },
       {"Go on?", "Start", 0x23 | MB_TASKMODAL}},
      {"MsgAsk cancel", [] { return MsgAsk(Variant("Stop?"), Variant("Job"), 0x24); },
       {"Stop?", "Job", 0x24 | MB_TASKMODAL}},
      {"MsgAsk exclamation", [] { return MsgAsk(Variant("Replace?"), Variant(""), 0x31); },
       {"Replace?", "", 0x31 | MB_TASKMODAL}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedMachine machine;
    // IDNO differs from the IDOK returned when nothing is queued, so the result can only have come
    // from the box.
    machine.answers = {IDNO};
    EXPECT_EQ(c.show(), IDNO);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, c.expected.text);
    EXPECT_EQ(machine.boxes[0].caption, c.expected.caption);
    EXPECT_EQ(machine.boxes[0].flags, c.expected.flags);
  }
}

TEST(MsgBox, NumbersAreShownInDecimalAndTheCallersValuesStayAsTheyWere) {
  ScriptedMachine machine;
  const Variant text(std::int32_t{-42});
  // 9876543210 is above the 32-bit maximum of 2147483647, so a conversion that narrowed the value
  // would show other digits.
  const Variant caption(std::int64_t{9876543210});
  MsgAsk(text, caption, MB_YESNO);
  MsgShowCaption(Variant(std::int32_t{7}), Variant("x"));
  ASSERT_EQ(machine.boxes.size(), 2u);
  EXPECT_EQ(machine.boxes[0].text, "-42");
  EXPECT_EQ(machine.boxes[0].caption, "9876543210");
  EXPECT_EQ(machine.boxes[1].text, "7");
  EXPECT_EQ(text, Variant(std::int32_t{-42}));
  EXPECT_EQ(caption, Variant(std::int64_t{9876543210}));
}

TEST(MsgBox, ReturnsTheButtonPressedAndZeroWhenNoBoxCanBeShown) {
  ScriptedMachine machine;
  // Answers are used up in order, one per box, so this list must match the four calls below. The
  // zeros stand for a box that could not be shown, and the callers pass them on unchanged.
  machine.answers = {IDYES, IDCANCEL, 0, 0};
  EXPECT_EQ(MsgAsk(Variant("a"), Variant("b"), MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(MsgBoxVar(Variant("a"), Variant("b"), MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(MsgShow(Variant("a")), 0);
  EXPECT_EQ(ShowSystemError(2), 0);
  EXPECT_EQ(machine.boxes.size(), 4u);
}

TEST(MsgBox, SystemErrorShowsTheCodeAndItsTextInAnOkBox) {
  struct Case {
    std::int32_t code;
    // Unsigned as the system stores it, yet shown as signed: 0xFFFFFFFE is 4294967294, and less
    // 4294967296 that gives -2.
    DWORD lastError;
    const char* text;
  };
  const Case cases[] = {
      {0, ENOENT, "0 - Success"},                            // 0 is reported itself
      {ENOENT, 0, "2 - No such file or directory"},
      {-1, ENOMEM, "12 - Cannot allocate memory"},           // negative: the last error
      {-7, EACCES, "13 - Permission denied"},
      {9999, 0, "9999 - Unknown error"},
      {-1, 0x80000000u, "-2147483648 - Unknown error"},      // a signed 32-bit code
      {-1, 0xFFFFFFFEu, "-2 - Unknown error"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    ScriptedMachine machine;
    machine.answers = {IDOK};
    // Set directly before the call, because other system calls in between could overwrite the
    // thread's last error.
    SetLastError(c.lastError);
    EXPECT_EQ(ShowSystemError(c.code), IDOK);
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, c.text);
    EXPECT_EQ(machine.boxes[0].caption, "System error");
    EXPECT_EQ(machine.boxes[0].flags, MB_TASKMODAL);
  }
}
