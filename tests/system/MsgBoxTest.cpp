#include "system/MsgBox.h"

#include "platform/os/WinApi.h"
#include "tests/support/ScriptedMachine.h"

#include <gtest/gtest.h>

TEST(MsgBox, ShowAddsTaskModalAndAnEmptyCaption) {
  ScriptedMachine machine;
  EXPECT_EQ(MsgShow(Variant("")), IDOK);
  ASSERT_EQ(machine.boxes.size(), 1u);
  EXPECT_EQ(machine.boxes[0].text, "");
  EXPECT_EQ(machine.boxes[0].caption, "");
  EXPECT_EQ(machine.boxes[0].flags, MB_TASKMODAL);
}
