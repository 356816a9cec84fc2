// The failure that ends a job of the main window (the decompression, the Begin search, the split
// search) before its end: what kind of failure it was, and the status line's text.
#pragma once

#include <cstdint>
#include <stdexcept>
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

// what() is the text for the status line.
class JobFailure : public std::runtime_error {
public:
  JobFailure(JobErrorCode jobError, const std::string& text) : std::runtime_error(text), jobError(jobError) {}

  JobErrorCode jobError;
};

// The failure of a read of input that stopped on an error at position.
JobFailure ReadFailure(const TStream64& input, std::int64_t position);
// The failure of a move of input to position.
JobFailure MoveFailure(const TStream64& input, std::int64_t position);
