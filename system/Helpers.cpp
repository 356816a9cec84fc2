#include "system/Helpers.h"

#include "platform/rtl/Path.h"
#include "system/MsgBox.h"

#include <cmath>
#include <cstring>

namespace {

// Numbers and empty Variants count as no name rather than being converted, and text then stays
// untouched.
bool NameOf(const Variant& name, std::string& text) {
  if (!name.IsString()) return false;
  text = name.AsString();
  return !text.empty();
}

std::uint64_t FindDataSize(const WIN32_FIND_DATAA& data) {
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
  // High 1 and low 5 give 4294967301.
  return (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
}

bool Rejected(DWORD attributes, std::uint64_t size, std::uint8_t options) {
  const bool isDir = attributes & FILE_ATTRIBUTE_DIRECTORY;
  if ((options & FindRejectDir) && isDir) return true;
  if ((options & FindRejectNonDir) && !isDir) return true;
  return (options & FindRejectEmptyDir) && isDir && size == 0;
}

}  // namespace

std::int64_t FreeMemoryShare(std::uint8_t percent) {
  if (percent == 0) percent = 10;
  if (percent > 100) percent = 100;
  MEMORYSTATUS status;
  GlobalMemoryStatus(&status);
  return static_cast<std::int64_t>(std::nearbyint(status.dwAvailPhys * (percent / 100.0)));
}

bool VarFileExists(const Variant& name, std::uint8_t mode) {
  try {
    std::string text;
    if (!NameOf(name, text)) return false;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFileA(text, &data);
    if (search == INVALID_HANDLE_VALUE) return false;
    FindClose(search);
    if (mode == 1 && FindDataSize(data) == 0) return false;
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    return !(data.dwFileAttributes & FILE_ATTRIBUTE_VOLUME_LABEL);
  } catch (...) {
    return false;
  }
}

bool VarFindFile(const Variant& name, WIN32_FIND_DATAA& findData, std::uint8_t options) {
  std::string text;
  if (!NameOf(name, text)) return false;
  text = Trim(text);
  if (text.empty()) return false;

  HANDLE search = FindFirstFileA(text, &findData);
  // Linux has no drive letters: a bare "C:/" is a name like any other.
  if (search == INVALID_HANDLE_VALUE && text.back() == PathDelim) {
    text.pop_back();
    search = FindFirstFileA(text, &findData);
  }
  if (search == INVALID_HANDLE_VALUE) return false;
  FindClose(search);
  return !Rejected(findData.dwFileAttributes, FindDataSize(findData), options);
}

std::string JoinedPath(const std::string& folder, const std::string& name) {
  if (folder.empty() || folder.back() == PathDelim) return folder + name;
  return folder + PathDelim + name;
}

void SplitMilliseconds(std::int64_t ms, std::int32_t& days, std::int32_t& hours, std::int32_t& minutes,
                       std::int32_t& seconds, std::int32_t& milliseconds) {
  if (ms < 0) ms += 4294967295LL;
  const std::int64_t d = ms / 86400000;
  // Each unit is taken off before the next is divided out: 90061001 ms gives 1 day and leaves
  // 3661001, which becomes 1 hour, 1 minute, 1 second and 1 ms.
  std::int64_t rest = ms - d * 86400000;
  days = static_cast<std::int32_t>(d);
  hours = static_cast<std::int32_t>(rest / 3600000);
  rest -= static_cast<std::int64_t>(hours) * 3600000;
  minutes = static_cast<std::int32_t>(rest / 60000);
  rest -= static_cast<std::int64_t>(minutes) * 60000;
  seconds = static_cast<std::int32_t>(rest / 1000);
  milliseconds = static_cast<std::int32_t>(rest - static_cast<std::int64_t>(seconds) * 1000);
}

void FormatDuration(std::uint8_t flags, std::string& text, std::int64_t ms) {
  std::int32_t d = 0, h = 0, m = 0, s = 0, msPart = 0;
  text.clear();
  SplitMilliseconds(ms, d, h, m, s, msPart);
  const auto append = [&text](std::int32_t value, const char* unit) {
    if (!text.empty() && value < 10) text += '0';
    text += IntToStr(value) + unit;
  };
  if (d > 0) text += IntToStr(d) + " d ";
  // Once a larger unit is present the smaller ones follow even when zero, so 3600000 ms reads "1 h
  // 00 m 00 s ".
  if (d > 0 || h > 0) append(h, " h ");
  if (d > 0 || h > 0 || m > 0) append(m, " m ");
  if (d > 0 || h > 0 || m > 0 || s > 0) append(s, " s ");
  if (!(flags & 1)) return;
  if (!text.empty() && msPart < 10) text += "00" + IntToStr(msPart) + " ms";
  else if (!text.empty() && msPart < 100) text += "0" + IntToStr(msPart) + " ms ";
  else text += IntToStr(msPart) + " ms ";
}

void* VirtualAllocMem(std::int32_t fill, std::int64_t size) {
  if (size <= 0) return nullptr;
  void* block = VirtualAlloc(nullptr, static_cast<SIZE_T>(size), MEM_COMMIT, PAGE_READWRITE);
  if (!block) {
    ShowSystemError(-1);
    return nullptr;
  }
  if (fill > 0) std::memset(block, fill & 0xFF, static_cast<std::size_t>(size));
  return block;
}

std::int64_t VirtualRegionSize(const void* p) {
  if (!p) return 0;
  MEMORY_BASIC_INFORMATION info;
  if (VirtualQuery(p, &info, sizeof info) == 0) return 0;
  return static_cast<std::int64_t>(info.RegionSize);
}

bool VirtualFreeMem(void*& p, std::int64_t size) {
  if (!p) return true;
  const std::int64_t region = VirtualRegionSize(p);
  // A negative or too large size is cut to the region the system reports, so the decommit cannot
  // run past it.
  if (size < 0 || size > region) size = region;
  if (!VirtualFree(p, static_cast<SIZE_T>(size), MEM_DECOMMIT)) {
    p = nullptr;
    return false;
  }
  // MEM_RELEASE demands size 0 and the address VirtualAlloc returned, so p must be the block's
  // start.
  const bool released = VirtualFree(p, 0, MEM_RELEASE);
  p = nullptr;
  return released;
}
