// A file stream whose position and size are 64-bit values, for inputs and outputs far beyond 4 GiB.
// Reading and writing stay the file stream's.
#pragma once

#include "platform/rtl/Streams.h"

#include <cstdint>

constexpr int FILE_BEGIN = 0, FILE_CURRENT = 1, FILE_END = 2;

// Moves the file pointer of handle and returns the new position; -1 when the move fails.
std::int64_t FileSeek64(int handle, int origin, std::int64_t offset);

class TStream64 : public TFileStream {
public:
  using TFileStream::TFileStream;
  std::int64_t GetPosition64() const { return FileSeek64(Handle(), FILE_CURRENT, 0); }
  std::int64_t SetPosition64(std::int64_t pos) { return FileSeek64(Handle(), FILE_BEGIN, pos); }
  // The file's size with the position unchanged (it is moved and put back); -1 when the file
  // cannot be measured.
  std::int64_t GetSize64() const;
};
