#include "app/StreamStart.h"

#include "app/BlockSearch.h"
#include "app/Bzip10.h"
#include "app/JobFailure.h"
#include "platform/os/WinApi.h"
#include "system/Stream64.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr std::size_t kChunk = 64 * 1024;
constexpr std::size_t kStartLength = 10;  // "BZh", the digit, a signature
constexpr std::uint8_t kEndMagic[6] = {0x17, 0x72, 0x45, 0x38, 0x50, 0x90};

bool StartsStream(const std::uint8_t* p) {
  if (p[0] != 'B' || p[1] != 'Z' || p[2] != 'h' || p[3] < '1' || p[3] > '9') return false;
  return std::memcmp(p + 4, BlockMagic, sizeof BlockMagic) == 0 || std::memcmp(p + 4, kEndMagic, sizeof kEndMagic) == 0;
}

// Whether a stream start lies whole in buffer[0..n).
bool HoldsStreamStart(const std::uint8_t* buffer, std::size_t n) {
  if (n < kStartLength) return false;
  const std::uint8_t* const end = buffer + n - kStartLength + 1;
  for (const std::uint8_t* p = buffer; p < end; ++p) {
    p = static_cast<const std::uint8_t*>(std::memchr(p, 'B', static_cast<std::size_t>(end - p)));
    if (!p) return false;
    if (StartsStream(p)) return true;
  }
  return false;
}

// The first position from position on that is not in a hole of the file, end when only holes are
// left. A hole reads as zeros, which no stream start holds: a sparse tail of gigabytes costs no reads.
std::int64_t NextData(const TStream64& input, std::int64_t position, std::int64_t end) {
  const std::int64_t data = input.NextData(position);
  return data < 0 ? end : std::min(data, end);
}

}  // namespace

StreamStartFound FindStreamStart(TBzip010& window, TStream64& input, std::int64_t from, std::int64_t end) {
  std::vector<std::uint8_t> buffer(kChunk);
  // Each chunk begins with the last bytes of the one before it, so a start across the border lies
  // whole in the later chunk.
  std::size_t carry = 0;
  DWORD passedAt = GetTickCount();
  for (std::int64_t position = from; position < end;) {
    const std::int64_t data = NextData(input, position, end);
    if (data > position) {
      position = data;
      carry = 0;
      continue;
    }
    if (input.SetPosition64(position) != position) throw MoveFailure(input, position);
    const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(kChunk - carry, end - position));
    const std::int32_t delivered = input.Read(buffer.data() + carry, wanted);
    if (input.ReadError() != 0) throw ReadFailure(input, position + delivered);
    const std::size_t n = carry + static_cast<std::size_t>(delivered);
    if (HoldsStreamStart(buffer.data(), n)) return StreamStartFound::Yes;
    // The file got shorter while the job ran: its end is here.
    if (delivered < wanted) break;
    position += delivered;
    if (GetTickCount() - passedAt >= PassIntervalMs) {
      Application.ProcessMessages();
      if (window.CancelRequested()) return StreamStartFound::Cancelled;
      passedAt = GetTickCount();
    }
    carry = std::min(kStartLength - 1, n);
    std::memmove(buffer.data(), buffer.data() + n - carry, carry);
  }
  return StreamStartFound::No;
}
