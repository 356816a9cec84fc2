// The byte-aligned bzip2 block signature and the search for it: the Begin mode of the
// decompression job walks backward from Begin, chunk by chunk, to the nearest signature before it.
#pragma once

#include <cstdint>

class TBzip010;
class TDecompressJob;

// The block header magic, in file order.
extern const std::uint8_t BlockMagic[6];
// Signatures may straddle two chunks: consecutive chunks share this many bytes.
constexpr std::int64_t BlockMagicOverlap = 5;

// The index at which BlockMagic begins in buffer[0..last], searching forward from start (flags bit
// 0 clear) or backward (bit 0 set); -1 when there is none.
std::int64_t FindBlockMagic(std::int32_t start, const std::uint8_t* buffer, std::int32_t last, std::uint8_t flags);

// Reports the position of the nearest signature before the job's Begin in a message box.
void RunBeginSearch(TBzip010& window, TDecompressJob& job);
