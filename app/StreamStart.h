// The search for a byte-aligned bzip2 stream start ("BZh", a block size digit 1 to 9, then the
// block signature or the end-of-stream signature) in the rest of the input. The decompression job
// asks it after a complete stream is followed by bytes that start no stream: trailing bytes hold no
// later stream, a damaged stream header does.
#pragma once

#include <cstdint>

class TBzip010;
class TStream64;

enum class StreamStartFound { No, Yes, Cancelled };

// Searches input from position from up to end, in chunks of bounded size, letting the window
// repaint and take a cancel at least every 50 ms. Throws JobFailure when the input cannot be read.
StreamStartFound FindStreamStart(TBzip010& window, TStream64& input, std::int64_t from, std::int64_t end);
