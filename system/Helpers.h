// File, time and memory helpers shared by the whole system: a share of the free physical memory for
// buffer sizes, file existence tests and look-ups by a name held in a Variant, duration texts, and
// committed virtual memory blocks. They report through their result, never by an exception
// (VarFindFile excepted, see there).
#pragma once

#include "platform/os/WinApi.h"
#include "platform/rtl/Variant.h"

#include <cstdint>
#include <string>

// Percent (0 taken as 10, above 100 as 100) of the available physical memory, in bytes.
std::int64_t FreeMemoryShare(std::uint8_t percent);

// An existing file that is no folder; with mode 1 it must also be non-empty. Never throws.
bool VarFileExists(const Variant& name, std::uint8_t mode);

// Options for VarFindFile: reject a folder, reject anything but a folder, reject an empty folder.
constexpr std::uint8_t FindRejectDir = 1, FindRejectNonDir = 2, FindRejectEmptyDir = 4;
// Finds the trimmed name (retrying once without a trailing path delimiter) and fills findData.
bool VarFindFile(const Variant& name, WIN32_FIND_DATAA& findData, std::uint8_t options);

// A folder and a name with one delimiter between them; an empty folder adds none.
std::string JoinedPath(const std::string& folder, const std::string& name);

void SplitMilliseconds(std::int64_t ms, std::int32_t& days, std::int32_t& hours, std::int32_t& minutes,
                       std::int32_t& seconds, std::int32_t& milliseconds);

// "1 d 01 h 01 m 01 s ": from the first non-zero unit on, later units two digits wide; empty under
// one second. Flags bit 0 adds the milliseconds.
void FormatDuration(std::uint8_t flags, std::string& text, std::int64_t ms);

// A committed, zeroed block of `size` bytes, every byte set to fill's low byte when fill > 0; null
// for a size of 0 or less, or (after a "System error" box) when the system refuses.
void* VirtualAllocMem(std::int32_t fill, std::int64_t size);
// The size, rounded up to pages, of the block from p's page on; 0 for null or an unknown pointer.
std::int64_t VirtualRegionSize(const void* p);
// Releases the block (size -1: all of it) and sets p to null in every case.
bool VirtualFreeMem(void*& p, std::int64_t size);
