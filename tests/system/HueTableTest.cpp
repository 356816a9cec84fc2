#include "system/HueTable.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

class HueTableTest : public ::testing::Test {
protected:
  void SetUp() override { HueTableInit(); }
  void TearDown() override { HueTableDone(); }
};

TEST_F(HueTableTest, CornersOfTheColourCircle) {
  ASSERT_EQ(HueTable.size(), 1530u);
  const struct {
    int index;
    HueTriple triple;
  } corners[] = {
      {0, {255, 0, 0}},     {255, {255, 255, 0}}, {510, {0, 255, 0}},   {765, {0, 255, 255}},
      {1020, {0, 0, 255}},  {1275, {255, 0, 255}}, {1529, {255, 0, 1}},
  };
  for (const auto& c : corners) {
    const HueTriple& t = HueTable[static_cast<std::size_t>(c.index)];
    EXPECT_EQ(t, c.triple) << c.index << ": " << int(t.red) << "," << int(t.green) << "," << int(t.blue);
  }
}

TEST_F(HueTableTest, EachRampMovesOneByteByOne) {
  ASSERT_EQ(HueTable.size(), 1530u);
  const struct {
    int first, last;
    std::uint8_t HueTriple::*moving;
    int from, step;
    HueTriple fixed;
  } ramps[] = {
      {0, 255, &HueTriple::green, 0, 1, {255, 0, 0}},     {256, 510, &HueTriple::red, 254, -1, {0, 255, 0}},
      {511, 765, &HueTriple::blue, 1, 1, {0, 255, 0}},    {766, 1020, &HueTriple::green, 254, -1, {0, 0, 255}},
      {1021, 1275, &HueTriple::red, 1, 1, {0, 0, 255}},   {1276, 1529, &HueTriple::blue, 254, -1, {255, 0, 0}},
  };
  for (const auto& ramp : ramps) {
    for (int i = ramp.first; i <= ramp.last; ++i) {
      HueTriple expected = ramp.fixed;
      expected.*ramp.moving = static_cast<std::uint8_t>(ramp.from + ramp.step * (i - ramp.first));
      ASSERT_EQ(HueTable[static_cast<std::size_t>(i)], expected) << "index " << i;
    }
  }
}

TEST_F(HueTableTest, RampEndsAreRecorded) {
  const std::array<std::int16_t, 14> expected = {0, 0, -1, 255, -1, 510, -1, 765, -1, 1020, -1, 1275, 1529, 0};
  EXPECT_EQ(HueRampEnds, expected);
}

TEST_F(HueTableTest, DoneEmptiesAndInitRebuilds) {
  HueTableDone();
  EXPECT_TRUE(HueTable.empty());
  HueTableInit();
  ASSERT_EQ(HueTable.size(), 1530u);
  EXPECT_EQ(HueTable[1529], (HueTriple{255, 0, 1}));
}

}  // namespace
