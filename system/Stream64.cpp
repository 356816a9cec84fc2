/*
 * Seeks with lseek and measures a file by seeking to its end and back, so the handle's position is
 * briefly elsewhere during a measurement.
 */
#include "system/Stream64.h"

#include <unistd.h>

std::int64_t FileSeek64(int handle, int origin, std::int64_t offset) {
  // An origin other than FILE_CURRENT or FILE_END counts from the start.
  const int whence = origin == FILE_CURRENT ? SEEK_CUR : origin == FILE_END ? SEEK_END : SEEK_SET;
  const off_t position = ::lseek(handle, static_cast<off_t>(offset), whence);
  return position < 0 ? -1 : static_cast<std::int64_t>(position);
}

std::int64_t TStream64::GetSize64() const {
  const std::int64_t remembered = FileSeek64(Handle(), FILE_CURRENT, 0);
  if (remembered < 0) return -1;
  const std::int64_t size = FileSeek64(Handle(), FILE_END, 0);
  // Runs even when the seek to the end failed; size is then already -1.
  if (FileSeek64(Handle(), FILE_BEGIN, remembered) < 0) return -1;
  return size;
}
