// Image lists of the class library: images of one size kept side by side in one strip, as the
// platform keeps them. A new list is empty; nothing here adds or draws images.
#pragma once

#include "platform/rtl/Classes.h"

#include <QImage>

#include <memory>

class TImageList : public TObject {
public:
  // An empty list for images of width by height pixels.
  static std::unique_ptr<TImageList> CreateSize(int width, int height);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int Count() const;
  // Masked lists keep a transparency mask with each image.
  bool Masked() const { return masked_; }
  void SetMasked(bool masked) { masked_ = masked; }

private:
  TImageList(int width, int height) : width_(width), height_(height) {}

  int width_;
  int height_;
  bool masked_ = false;
  QImage strip_;  // the images left to right, Height() high; null while the list is empty
};
