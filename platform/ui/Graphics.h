// Bitmaps of the class library: an image holder on the toolkit's image class. Nothing here draws or
// loads one; a new bitmap is empty.
#pragma once

#include "platform/rtl/Classes.h"

#include <QImage>

class TBitmap : public TPersistent {
public:
  bool Empty() const { return image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }

private:
  QImage image_;
};
