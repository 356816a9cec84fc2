/*
 * Builds an empty image list and derives its count from the strip's width.
 */
#include "platform/ui/ImgList.h"

std::unique_ptr<TImageList> TImageList::CreateSize(int width, int height) {
  return std::unique_ptr<TImageList>(new TImageList(width, height));
}

int TImageList::Count() const { return strip_.isNull() || width_ <= 0 ? 0 : strip_.width() / width_; }
