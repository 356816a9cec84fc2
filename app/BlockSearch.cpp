#include "app/BlockSearch.h"

#include "app/Bzip10.h"
#include "app/DecompressJob.h"
#include "platform/rtl/Format.h"
#include "system/MsgBox.h"

#include <algorithm>
#include <cstring>

const std::uint8_t BlockMagic[6] = {0x31, 0x41, 0x59, 0x26, 0x53, 0x59};

namespace {

bool MagicAt(const std::uint8_t* p) { return std::memcmp(p, BlockMagic, sizeof BlockMagic) == 0; }

}  // namespace

std::int64_t FindBlockMagic(std::int32_t start, const std::uint8_t* buffer, std::int32_t last, std::uint8_t flags) {
  const std::int32_t lastProbe = last - 5;
  if (start < 0 || start > lastProbe) return -1;
  if (flags & 1) {
    for (std::int32_t i = start; i >= 0; --i)
      if (MagicAt(buffer + i)) return i;
    return -1;
  }
  // In compressed data the first byte comes once in 256: looking for it alone and comparing there
  // is faster than a general substring search.
  const std::uint8_t* const end = buffer + lastProbe + 1;
  for (const std::uint8_t* p = buffer + start; p < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, BlockMagic[0], static_cast<std::size_t>(end - p)));
    if (!p) return -1;
    if (MagicAt(p)) return p - buffer;
  }
  return -1;
}

void RunBeginSearch(TBzip010& window, TDecompressJob& job) {
  const std::int64_t chunk = job.InputChunk;
  std::int64_t s = std::max<std::int64_t>(job.BeginPos - chunk, 0);
  for (;;) {
    if (job.Input->SetPosition64(s) < 0) return;
    const std::int32_t n = job.Input->Read(job.InBuf.data(), static_cast<std::int32_t>(chunk));
    window.lxShow3->SetCaption(FormatNumber(NumberPattern, s + n));
    Application.ProcessMessages();
    if (window.CancelRequested()) return;
    const std::int64_t r = n >= 6 ? FindBlockMagic(n - 6, job.InBuf.data(), n - 1, 1) : -1;
    if (r >= 0) {
      MsgShow(Variant("Found from position " + FormatNumber(NumberPattern, s + r)));
      return;
    }
    if (s == 0) return;
    // The next chunk ends five bytes into this one, so a signature across the border is seen; a
    // chunk too short for a signature still moves on.
    s = std::max<std::int64_t>(s - std::max<std::int64_t>(chunk - BlockMagicOverlap, 1), 0);
  }
}
