// The byte-aligned bzip2 block signature and the search for it: the Begin mode of the
// decompression job walks backward from Begin, chunk by chunk, to the nearest signature before it.
#pragma once

#include <cstdint>
#include <string>

class TBzip010;
class TStream64;

// The block header magic, in file order.
extern const std::uint8_t BlockMagic[6];
// Signatures may straddle two chunks: consecutive chunks share this many bytes.
constexpr std::int64_t BlockMagicOverlap = 5;

// The index at which BlockMagic begins in buffer[0..last], searching forward from start (flags bit
// 0 clear) or backward (bit 0 set); -1 when there is none.
std::int64_t FindBlockMagic(std::int32_t start, const std::uint8_t* buffer, std::int32_t last, std::uint8_t flags);

// The Begin mode of the decompression job over its open input of inputSize bytes, read in chunks
// of chunk bytes. One search lives for one walk.
class TBeginSearch {
public:
  TBeginSearch(TBzip010& window, TStream64& input, std::int64_t inputSize, std::int32_t chunk, std::int64_t begin)
      : window_(window), input_(input), inputSize_(inputSize), chunk_(chunk), begin_(begin) {}

  // Reports the position of the nearest signature before Begin in a message box. Returns what
  // follows " Finished decompress" in the status line: empty after a find or a cancel. Throws
  // JobFailure when the input cannot be read.
  std::string Run();

private:
  // The bytes delivered by the read of a chunk at position.
  std::int32_t ReadChunk(std::int64_t position, std::uint8_t* buffer);

  TBzip010& window_;
  TStream64& input_;
  std::int64_t inputSize_;
  std::int32_t chunk_;
  std::int64_t begin_;
};
