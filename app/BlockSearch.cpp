#include "app/BlockSearch.h"

#include "app/Bzip10.h"
#include "app/JobFailure.h"
#include "platform/rtl/Format.h"
#include "system/MsgBox.h"
#include "system/Stream64.h"

#include <fcntl.h>

#include <algorithm>
#include <cstring>
#include <vector>

const std::uint8_t BlockMagic[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};

namespace {

bool MagicAt(const std::uint8_t* p) { return std::memcmp(p, BlockMagic, sizeof BlockMagic) == 0; }

}  // namespace

std::int64_t FindBlockMagic(std::int32_t start, const std::uint8_t* buffer, std::int32_t last, std::uint8_t flags) {
  const std::int32_t lastProbe = last - 5;
  if (start < 0 || start > lastProbe) return -1;
  // In compressed data the first byte comes once in 256: looking for it alone and comparing there
  // is faster than a general substring search.
  if (flags & 1) {
    for (auto length = static_cast<std::size_t>(start) + 1; length > 0;) {
      const auto* p = static_cast<const std::uint8_t*>(::memrchr(buffer, BlockMagic[0], length));
      if (!p) return -1;
      if (MagicAt(p)) return p - buffer;
      length = static_cast<std::size_t>(p - buffer);
    }
    return -1;
  }
  const std::uint8_t* const end = buffer + lastProbe + 1;
  for (const std::uint8_t* p = buffer + start; p < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, BlockMagic[0], static_cast<std::size_t>(end - p)));
    if (!p) return -1;
    if (MagicAt(p)) return p - buffer;
  }
  return -1;
}

namespace {

// The walk reads small chunks backward, which the kernel's readahead does not foresee: the region
// behind the walk is asked for ahead, a few MiB at a time.
class ReadBehind {
public:
  ReadBehind(const TStream64& input, std::int64_t walkEnd) : handle_(input.Handle()), askedFrom_(walkEnd) {}

  void Before(std::int64_t position) {
    if (askedFrom_ == 0 || position >= askedFrom_ + kStep / 2) return;
    const std::int64_t from = std::max<std::int64_t>(askedFrom_ - kStep, 0);
    ::posix_fadvise(handle_, from, askedFrom_ - from, POSIX_FADV_WILLNEED);  // a hint: its failure costs only speed
    askedFrom_ = from;
  }

private:
  static constexpr std::int64_t kStep = 4 << 20;
  int handle_;
  std::int64_t askedFrom_;
};

}  // namespace

std::int32_t TBeginSearch::ReadChunk(std::int64_t position, std::uint8_t* buffer) {
  if (input_.SetPosition64(position) != position) throw MoveFailure(input_, position);
  const std::int32_t n = input_.Read(buffer, chunk_);
  if (input_.ReadError() != 0) throw ReadFailure(input_, position + n);
  return n;
}

std::string TBeginSearch::Run() {
  const std::int64_t chunk = chunk_;
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(chunk));
  // Chunks wholly past the file's end hold nothing: a Begin beyond it starts the walk at the end.
  const std::int64_t walkEnd = std::min(begin_, inputSize_);
  std::int64_t s = std::max<std::int64_t>(walkEnd - chunk, 0);
  ReadBehind readBehind(input_, walkEnd);
  for (;;) {
    readBehind.Before(s);
    const std::int32_t n = ReadChunk(s, buffer.data());
    window_.lxShow3->SetCaption(FormatNumber(NumberPattern, s + n));
    Application.ProcessMessages();
    if (window_.CancelRequested()) return "";
    const std::int64_t r = n >= 6 ? FindBlockMagic(n - 6, buffer.data(), n - 1, 1) : -1;
    if (r >= 0) {
      MsgShow(Variant("Found from position " + FormatNumber(NumberPattern, s + r)));
      return "";
    }
    if (s == 0) return ", no block signature before position " + Trim(FormatNumber(NumberPattern, begin_));
    // The next chunk ends five bytes into this one, so a signature across the border is seen; a
    // chunk too short for a signature still moves on.
    s = std::max<std::int64_t>(s - std::max<std::int64_t>(chunk - BlockMagicOverlap, 1), 0);
  }
}
