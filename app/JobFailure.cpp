/*
 * Builds the two failure values for input trouble, both of kind ReadOrWrite, naming the file and
 * the decimal position; throwing them is left to the caller.
 */
#include "app/JobFailure.h"

#include "platform/rtl/SysUtils.h"
#include "system/Stream64.h"

JobFailure ReadFailure(const TStream64& input, std::int64_t position) {
  return {JobErrorCode::ReadOrWrite,
          "Error : Failed to read input file " + input.FileName() + " at position " + IntToStr(position)};
}

JobFailure MoveFailure(const TStream64& input, std::int64_t position) {
  return {JobErrorCode::ReadOrWrite,
          "Error : Failed to move to position " + IntToStr(position) + " in input file " + input.FileName()};
}
