// Colours and bitmaps of the class library. A colour is red, green and blue in its three low bytes
// (red lowest), or one of the marks above them: the window colour of the toolkit's palette, or the
// default that leaves a control's own colour. A bitmap is an image holder on the toolkit's image
// class; nothing here draws or loads one, and a new bitmap is empty.
#pragma once

#include "platform/rtl/Classes.h"

#include <QColor>
#include <QImage>

#include <cstdint>

using TColor = std::uint32_t;

constexpr TColor RGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
  return red | static_cast<TColor>(green) << 8 | static_cast<TColor>(blue) << 16;
}

constexpr TColor clBlack = RGB(0x00, 0x00, 0x00), clMaroon = RGB(0x80, 0x00, 0x00), clGreen = RGB(0x00, 0x80, 0x00),
                 clOlive = RGB(0x80, 0x80, 0x00), clNavy = RGB(0x00, 0x00, 0x80), clGray = RGB(0x80, 0x80, 0x80),
                 clRed = RGB(0xFF, 0x00, 0x00), clLime = RGB(0x00, 0xFF, 0x00), clBlue = RGB(0x00, 0x00, 0xFF),
                 clWhite = RGB(0xFF, 0xFF, 0xFF);
constexpr TColor clWindow = 0xFF000005;
constexpr TColor clDefault = 0x20000000;

// The toolkit's colour; an invalid one for clDefault.
QColor ToQColor(TColor color);

class TBitmap : public TPersistent {
public:
  bool Empty() const { return image_.isNull(); }
  int Width() const { return image_.width(); }
  int Height() const { return image_.height(); }

private:
  QImage image_;
};
