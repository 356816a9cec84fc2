// The failure that ends a job of the main window (the decompression, the Begin search, the split
// search) before its end: what kind of failure it was, and the status line's text.
#pragma once

#include <cstdint>
#include <string>

class TStream64;

// What ended a job, its JobError.
enum class JobErrorCode {
  None = 0,
  OpenOrCreate = 1,  // a stream could not be opened or created
  Allocate = 2,      // no buffer
  Decoder = 3,
  ReadOrWrite = 4,
};

// Not a std::exception: its text names files, whose names may hold any byte, a NUL included.
struct JobFailure {
  JobErrorCode jobError;
  std::string text;  // the status line's text
};

// The failure of a read of input that stopped on an error at position.
JobFailure ReadFailure(const TStream64& input, std::int64_t position);
// The failure of a move of input to position.
JobFailure MoveFailure(const TStream64& input, std::int64_t position);
