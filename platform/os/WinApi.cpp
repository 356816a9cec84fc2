#include "platform/os/WinApi.h"

#include "platform/os/Machine.h"
#include "platform/os/Cp1252Fold.h"
#include "platform/rtl/PosixFiles.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <sys/mman.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

int MessageBoxExA(HWND, const char* text, const char* caption, unsigned type, std::uint16_t) {
  // Building a std::string from a null pointer is undefined, so null text or caption becomes an
  // empty string first.
  return CurrentMachine().ShowMessageBox(text ? text : "", caption ? caption : "", type);
}

// Subtract two readings as unsigned values and the elapsed time stays right across one wrap: from
// 0xFFFFFFF0 to 0x10 gives 0x20, that is 32 ms.
DWORD GetTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

DWORD GetLastError() { return static_cast<DWORD>(errno); }

void SetLastError(DWORD code) { errno = static_cast<int>(code); }

DWORD FormatMessageA(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || !buffer || size == 0) return 0;
  const int code = static_cast<int>(messageId);
  // strerror_r makes up an "Unknown error" text for numbers it does not know, so the name lookup
  // is what tells a real errno value from an unknown one.
  if (!strerrorname_np(code)) return 0;
  char text[256];
  // The GNU strerror_r may return a pointer to a fixed string and leave `text` unused, so only the
  // returned pointer may be read.
  const char* message = strerror_r(code, text, sizeof text);
  // A longer message is cut to leave room for the terminating zero; size is at least 1 here, so
  // size - 1 cannot wrap.
  const std::size_t length = std::min<std::size_t>(std::strlen(message), size - 1);
  std::memcpy(buffer, message, length);
  buffer[length] = '\0';
  return static_cast<DWORD>(length);
}

void GlobalMemoryStatus(MEMORYSTATUS* status) {
  const std::uint64_t available = CurrentMachine().AvailablePhysicalMemory();
  // A plain cast would keep just the low 32 bits and report 5 GiB as 1 GiB; the clamp reports the
  // largest value instead.
  status->dwAvailPhys = static_cast<DWORD>(std::min<std::uint64_t>(available, 0xFFFFFFFFu));
}

namespace {

// Find handles are never dereferenced; any non-null value other than INVALID_HANDLE_VALUE will do.
int g_findHandle = 0;

FILETIME FileTimeOf(const timespec& t) {
  return {static_cast<std::int64_t>(t.tv_sec), static_cast<std::int32_t>(t.tv_nsec)};
}

timespec TimespecOf(const FILETIME* t) {
  if (!t) return {0, UTIME_OMIT};
  return {static_cast<time_t>(t->seconds), static_cast<long>(t->nanoseconds)};
}

}  // namespace

HANDLE FindFirstFileA(const std::string& fileName, WIN32_FIND_DATAA* findData) {
  struct stat st {};
  if (fileName.empty() || Posix::Stat(fileName, st) != 0) return INVALID_HANDLE_VALUE;
  const bool isDir = S_ISDIR(st.st_mode);
  if (!isDir && !S_ISREG(st.st_mode)) {
    errno = ENOENT;
    return INVALID_HANDLE_VALUE;
  }
  const std::uint64_t size = isDir ? 0 : static_cast<std::uint64_t>(st.st_size);
  WIN32_FIND_DATAA data;
  data.dwFileAttributes = isDir ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL;
  // The effective user, as an open for writing would check.
  if (!isDir && Posix::Access(fileName, W_OK) != 0) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  data.ftCreationTime = FileTimeOf(st.st_ctim);
  data.ftLastAccessTime = FileTimeOf(st.st_atim);
  data.ftLastWriteTime = FileTimeOf(st.st_mtim);
  data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
  data.nFileSizeLow = static_cast<DWORD>(size);
  const std::size_t slash = fileName.rfind('/');
  data.cFileName = slash != std::string::npos && slash + 1 < fileName.size() ? fileName.substr(slash + 1) : fileName;
  data.nDevice = static_cast<std::uint64_t>(st.st_dev);
  data.nInode = static_cast<std::uint64_t>(st.st_ino);
  if (findData) *findData = std::move(data);
  return &g_findHandle;
}

HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
  return fileName ? FindFirstFileA(std::string(fileName), findData) : INVALID_HANDLE_VALUE;
}

// There is nothing to release, since searches share one handle and hold no state; the result just
// tells whether the handle came from FindFirstFileA.
BOOL FindClose(HANDLE search) { return search == &g_findHandle; }

BOOL DeleteFileA(const std::string& fileName) { return Posix::Unlink(fileName) == 0; }

BOOL DeleteFileA(const char* fileName) { return fileName && DeleteFileA(std::string(fileName)); }

BOOL SetFileTime(int handle, const FILETIME*, const FILETIME* lastAccessTime, const FILETIME* lastWriteTime) {
  const timespec times[2] = {TimespecOf(lastAccessTime), TimespecOf(lastWriteTime)};
  return ::futimens(handle, times) == 0;
}

unsigned GetDriveTypeA(const std::string& rootPath) { return CurrentMachine().DriveType(rootPath); }

unsigned GetDriveTypeA(const char* rootPath) { return GetDriveTypeA(std::string(rootPath ? rootPath : "")); }

namespace {

// Copies text with its terminating zero when it fits; returns whether it did.
bool CopyOut(const std::string& text, char* buffer, DWORD size) {
  // size counts the terminating zero, so "anna" needs 5. On false the buffer is untouched, which
  // lets callers pass null to ask for the size.
  if (!buffer || text.size() + 1 > size) return false;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return true;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return Posix::Stat(path, st) == 0 && S_ISREG(st.st_mode);
}

// Keeps the trailing slash so that a file name can be appended directly; a path without a slash
// gives an empty string, which SearchPathA skips.
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

}  // namespace

BOOL GetUserNameA(char* buffer, DWORD* size) {
  std::string name;
  if (!size) return 0;
  if (!CurrentMachine().UserName(name)) {
    // errno may hold anything here, even 122 (EDQUOT), which reads as "buffer too small".
    SetLastError(ENOENT);
    return 0;
  }
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!CopyOut(name, buffer, *size)) {
    *size = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  *size = needed;
  return 1;
}

// The two outcomes count differently: for the host "anna", a short buffer reports 5, the size
// needed, while success reports 4, without the zero.
BOOL GetComputerNameA(char* buffer, DWORD* size) {
  std::string name;
  if (!size || !CurrentMachine().HostName(name)) return 0;
  if (!CopyOut(name, buffer, *size)) {
    *size = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  *size = static_cast<DWORD>(name.size());
  return 1;
}

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
  const std::string folder = CurrentMachine().TempFolder();
  if (folder.empty()) return 0;
  // A result below bufferLength means the folder was copied; otherwise it is the size to allocate,
  // terminating zero included.
  return CopyOut(folder, buffer, bufferLength) ? static_cast<DWORD>(folder.size()) : static_cast<DWORD>(folder.size() + 1);
}

DWORD GetWindowsDirectoryA(char* buffer, DWORD size) {
  const std::string folder = CurrentMachine().ConfigFolder();
  if (folder.empty()) return 0;
  return CopyOut(folder, buffer, size) ? static_cast<DWORD>(folder.size()) : static_cast<DWORD>(folder.size() + 1);
}

DWORD SearchPathA(const char*, const char* fileName, const char*, DWORD bufferLength, char* buffer, char** filePart) {
  if (!fileName || !*fileName) return 0;
  Machine& machine = CurrentMachine();
  // The order is the precedence: the first folder that holds the file wins, even if a later one
  // has it too.
  std::vector<std::string> folders = {FolderOf(machine.ExecutablePath()), "/etc/", machine.ConfigFolder()};
  const std::string path = machine.SearchPathVariable();
  for (std::size_t start = 0; start <= path.size();) {
    // The last entry has no colon after it, so npos is brought down to the end of the path; start
    // then becomes size + 1 and ends the loop. Empty entries, as in "a::b", are dropped.
    const std::size_t colon = std::min(path.find(':', start), path.size());
    if (colon > start) folders.push_back(path.substr(start, colon - start) + "/");
    start = colon + 1;
  }
  for (const std::string& folder : folders) {
    if (folder.empty()) continue;
    const std::string candidate = folder + fileName;
    if (!IsRegularFile(candidate)) continue;
    // A match that does not fit ends the search, so that the size returned belongs to the file a
    // second call will find.
    if (!CopyOut(candidate, buffer, bufferLength)) return static_cast<DWORD>(candidate.size() + 1);
    if (filePart) *filePart = buffer + folder.size();
    return static_cast<DWORD>(candidate.size());
  }
  return 0;
}

namespace {

// Guards g_blocks; BlockHolding relies on its caller to hold it, and the iterator it returns is
// good only while it is held.
std::mutex g_blocksMutex;
std::map<std::uintptr_t, SIZE_T> g_blocks;  // base address -> size rounded to pages

SIZE_T PageSize() { return static_cast<SIZE_T>(::sysconf(_SC_PAGESIZE)); }

// The block that holds `address`, or g_blocks.end(). The caller holds the mutex.
std::map<std::uintptr_t, SIZE_T>::iterator BlockHolding(const void* address) {
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  // upper_bound gives the first block that starts above the address, so the one before it is the
  // only block that could contain it.
  auto it = g_blocks.upper_bound(a);
  if (it == g_blocks.begin()) return g_blocks.end();
  --it;
  return a < it->first + it->second ? it : g_blocks.end();
}

}  // namespace

LPVOID VirtualAlloc(LPVOID, SIZE_T size, DWORD allocationType, DWORD protect) {
  if (size == 0 || !(allocationType & MEM_COMMIT) || protect != PAGE_READWRITE) {
    errno = EINVAL;
    return nullptr;
  }
  const SIZE_T page = PageSize();
  // Without this check the rounding below could overflow and map far less than was asked.
  if (size > SIZE_MAX - page) {
    errno = ENOMEM;
    return nullptr;
  }
  // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 8192.
  const SIZE_T rounded = (size + page - 1) / page * page;
  void* p = ::mmap(nullptr, rounded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  std::lock_guard lock(g_blocksMutex);
  g_blocks[reinterpret_cast<std::uintptr_t>(p)] = rounded;
  return p;
}

SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, SIZE_T length) {
  if (!info || length < sizeof(MEMORY_BASIC_INFORMATION)) return 0;
  std::lock_guard lock(g_blocksMutex);
  const auto it = BlockHolding(address);
  if (it == g_blocks.end()) return 0;
  const SIZE_T page = PageSize();
  const std::uintptr_t pageStart = reinterpret_cast<std::uintptr_t>(address) / page * page;
  info->BaseAddress = reinterpret_cast<LPVOID>(pageStart);
  // For a block at 0x10000 of 0x4000 bytes and 4096-byte pages, address 0x11234 gives base 0x11000
  // and size 0x3000.
  info->RegionSize = it->first + it->second - pageStart;
  info->State = MEM_COMMIT;
  return sizeof(MEMORY_BASIC_INFORMATION);
}

BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType) {
  std::lock_guard lock(g_blocksMutex);
  const auto it = BlockHolding(address);
  if (it == g_blocks.end()) {
    errno = EINVAL;
    return 0;
  }
  const auto a = reinterpret_cast<std::uintptr_t>(address);
  if (freeType == MEM_RELEASE) {
    // A block is released whole, so an address inside it or a nonzero size is refused.
    if (size != 0 || a != it->first) {
      errno = EINVAL;
      return 0;
    }
    const BOOL ok = ::munmap(address, it->second) == 0;
    // The entry goes before the mutex is let go. A concurrent VirtualAlloc may be handed the same
    // address, but it must wait to record it, so this cannot erase the new entry.
    g_blocks.erase(it);
    return ok;
  }
  if (freeType == MEM_DECOMMIT) {
    const SIZE_T page = PageSize();
    // BlockHolding has shown that the address lies below the block's end, so the subtraction
    // cannot wrap. Both ends are page-aligned, so rounding size up stays inside the block.
    if (a % page != 0 || size > it->first + it->second - a) {
      errno = EINVAL;
      return 0;
    }
    const SIZE_T length = (size + page - 1) / page * page;
    // The mapping and its g_blocks entry remain; dropped pages of a private anonymous mapping read
    // as zeros when next touched.
    return length == 0 || ::madvise(address, length, MADV_DONTNEED) == 0;
  }
  errno = EINVAL;
  return 0;
}

namespace {

int CompareFolded(const std::u32string& a, const std::u32string& b) {
  const int order = a.compare(b);
  return order < 0 ? CSTR_LESS_THAN : order > 0 ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

// The text of a pointer and a length (-1: up to a zero); false for a null text that claims characters.
template <typename Char>
bool TextOf(const Char* text, int count, std::basic_string<Char>& out) {
  if (!text) return count == 0;
  out = count >= 0 ? std::basic_string<Char>(text, static_cast<std::size_t>(count)) : std::basic_string<Char>(text);
  return true;
}

}  // namespace

int CompareStringA(LCID, DWORD flags, const char* string1, int count1, const char* string2, int count2) {
  std::string a, b;
  if (!TextOf(string1, count1, a) || !TextOf(string2, count2, b)) return 0;
  return CompareFolded(FoldCp1252(a, flags), FoldCp1252(b, flags));
}

int CompareStringW(LCID, DWORD flags, const WCHAR* string1, int count1, const WCHAR* string2, int count2) {
  std::u16string a, b;
  if (!TextOf(string1, count1, a) || !TextOf(string2, count2, b)) return 0;
  return CompareFolded(FoldUtf16(a, flags), FoldUtf16(b, flags));
}

std::u16string AnsiToWide(const std::string& text) {
  std::u16string wide;
  wide.reserve(text.size());
  for (const char byte : text) wide.push_back(static_cast<char16_t>(Cp1252ToUnicode(static_cast<unsigned char>(byte))));
  return wide;
}

namespace {

class ShellAllocator : public IMalloc {
public:
  void* Alloc(SIZE_T size) override { return std::malloc(size); }
  void Free(void* block) override { std::free(block); }
  unsigned long Release() override { return 1; }
};

}  // namespace

HRESULT SHGetMalloc(IMalloc** allocator) {
  static ShellAllocator shared;
  if (!allocator) return E_FAIL;
  *allocator = &shared;
  return S_OK;
}

// emplace builds the mutex in place because it cannot be moved. On a section already initialized
// it destroys the old mutex first, so nobody may hold it.
void InitializeCriticalSection(CRITICAL_SECTION* section) { section->mutex.emplace(); }

void DeleteCriticalSection(CRITICAL_SECTION* section) { section->mutex.reset(); }
