#include "system/HandCursor.h"

#include "platform/ui/Forms.h"

#include <QBitmap>
#include <QImage>

#include <gtest/gtest.h>

namespace {

// In a cursor's bitmaps a set bit reads back as black: an opaque mask pixel, a black image pixel.
bool IsSet(const QBitmap& bitmap, int x, int y) { return bitmap.toImage().pixelColor(x, y) == Qt::black; }

TEST(HandCursorInit, RegistersThe32By32HandWithItsHotSpotAtTheFingertip) {
  Screen.Cursors.erase(crAdHand);
  HandCursorInit();

  ASSERT_EQ(Screen.Cursors.count(crAdHand), 1u);
  const QCursor& cursor = Screen.Cursors.at(crAdHand);
  EXPECT_EQ(cursor.shape(), Qt::BitmapCursor);
  EXPECT_EQ(cursor.bitmap().size(), QSize(32, 32));
  EXPECT_EQ(cursor.mask().size(), QSize(32, 32));
  EXPECT_EQ(cursor.hotSpot(), QPoint(6, 16));
}

TEST(HandCursorInit, DrawsABlackOutlinedWhiteHandOnATransparentGround) {
  HandCursorInit();
  const QCursor& cursor = Screen.Cursors.at(crAdHand);
  const QBitmap mask = cursor.mask();
  const QBitmap image = cursor.bitmap();

  // The fingertip under the hot spot is outline, the palm is filled, the top-left corner is clear.
  EXPECT_TRUE(IsSet(mask, 6, 16));
  EXPECT_TRUE(IsSet(image, 6, 16));
  EXPECT_TRUE(IsSet(mask, 8, 26));
  EXPECT_FALSE(IsSet(image, 8, 26));
  EXPECT_FALSE(IsSet(mask, 0, 0));
  EXPECT_FALSE(IsSet(mask, 31, 31));

  int opaque = 0;
  const QImage maskImage = mask.toImage();
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) opaque += maskImage.pixelColor(x, y) == Qt::black;
  EXPECT_GT(opaque, 100);
  EXPECT_LT(opaque, 32 * 32 / 2);
}

}  // namespace
