// Small helpers that the text store's source files share; not for other modules.
#pragma once

#include "platform/os/WinApi.h"

#include <cstdint>

// Whether a byte count or offset fits the store's 32-bit index.
inline bool FitsInt32(std::int64_t value) { return value >= 0 && value <= INT32_MAX; }

// The same file, by device and inode: names here are case-sensitive and links lead elsewhere.
inline bool SameFile(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
  return a.nDevice == b.nDevice && a.nInode == b.nInode;
}
