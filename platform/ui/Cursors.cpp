#include "platform/ui/Cursors.h"

#include <QBitmap>
#include <QImage>

#include <cstring>

QCursor MonochromeCursor(const char* const rows[32], int hotX, int hotY) {
  QImage image(32, 32, QImage::Format_MonoLSB);
  QImage mask(32, 32, QImage::Format_MonoLSB);
  // A new mono image has black at index 0, and QBitmap::fromImage inverts such an image; with this
  // table bit 1 is black, Qt::color1: opaque in the mask, black in the image.
  const QList<QRgb> bits = {qRgb(255, 255, 255), qRgb(0, 0, 0)};
  image.setColorTable(bits);
  mask.setColorTable(bits);
  image.fill(0);
  mask.fill(0);
  for (int y = 0; y < 32; ++y) {
    const int length = static_cast<int>(std::strlen(rows[y]));
    for (int x = 0; x < 32 && x < length; ++x) {
      const char c = rows[y][x];
      if (c != '#' && c != '.') continue;
      mask.setPixel(x, y, 1);
      image.setPixel(x, y, c == '#' ? 1 : 0);
    }
  }
  return QCursor(QBitmap::fromImage(image), QBitmap::fromImage(mask), hotX, hotY);
}
