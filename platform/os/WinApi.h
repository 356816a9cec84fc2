// The Windows calls that the system makes, with their Windows names, constants and records, on
// POSIX. Each behaves as far as the system relies on it; see the notes at each call.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

using DWORD = std::uint32_t;
using BOOL = int;
using HWND = void*;
using HANDLE = void*;
using LPVOID = void*;
using SIZE_T = std::size_t;

inline HANDLE const INVALID_HANDLE_VALUE = reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1));

// Message boxes.
constexpr unsigned MB_OK = 0x0, MB_OKCANCEL = 0x1, MB_ABORTRETRYIGNORE = 0x2, MB_YESNOCANCEL = 0x3,
                   MB_YESNO = 0x4, MB_RETRYCANCEL = 0x5, MB_CANCELTRYCONTINUE = 0x6, MB_TYPEMASK = 0xF;
constexpr unsigned MB_ICONHAND = 0x10, MB_ICONQUESTION = 0x20, MB_ICONEXCLAMATION = 0x30,
                   MB_ICONASTERISK = 0x40, MB_ICONMASK = 0xF0;
constexpr unsigned MB_DEFBUTTON1 = 0x000, MB_DEFBUTTON2 = 0x100, MB_DEFBUTTON3 = 0x200, MB_DEFMASK = 0xF00;
constexpr unsigned MB_TASKMODAL = 0x2000;
constexpr int IDOK = 1, IDCANCEL = 2, IDABORT = 3, IDRETRY = 4, IDIGNORE = 5, IDYES = 6, IDNO = 7,
              IDTRYAGAIN = 10, IDCONTINUE = 11;

// Application-modal, plain text; returns the ID* of the button pressed, 0 when it cannot be shown.
int MessageBoxExA(HWND owner, const char* text, const char* caption, unsigned type, std::uint16_t language);

// Milliseconds of a steady clock, truncated to 32 bits (it wraps after about 49.7 days).
DWORD GetTickCount();

// The last error is errno: read it right after the failing call.
DWORD GetLastError();
void SetLastError(DWORD code);

constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x1000;
// The system's text for an errno value; 0 when the system has none for that number.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD messageId, DWORD languageId, char* buffer,
                     DWORD size, void* arguments);

// Memory status; only the available physical memory is filled, clamped to 32 bits.
struct MEMORYSTATUS {
  DWORD dwLength = sizeof(MEMORYSTATUS);
  DWORD dwAvailPhys = 0;
};
void GlobalMemoryStatus(MEMORYSTATUS* status);

// File search by literal name (no wildcards), following links. Only regular files and folders are
// found; a folder reports size 0.
// The calls here that take a file name take the whole string, and a name holding a NUL byte names
// no file (ENOENT). Their C-string forms end a name at its first NUL and take a null name as none:
// give them only names that are C strings already.
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x01, FILE_ATTRIBUTE_VOLUME_LABEL = 0x08,
                FILE_ATTRIBUTE_DIRECTORY = 0x10, FILE_ATTRIBUTE_NORMAL = 0x80;
// A file time to the nanosecond: seconds since 1970 and the nanoseconds within that second.
struct FILETIME {
  std::int64_t seconds = 0;
  std::int32_t nanoseconds = 0;
  friend bool operator==(const FILETIME&, const FILETIME&) = default;
};
struct WIN32_FIND_DATAA {
  DWORD dwFileAttributes = 0;
  FILETIME ftCreationTime;  // the status change time: Linux keeps no creation time
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh = 0;
  DWORD nFileSizeLow = 0;
  std::string cFileName;
  // Which file was found: names are case-sensitive here, and links and a second name lead to one file.
  std::uint64_t nDevice = 0, nInode = 0;
};
HANDLE FindFirstFileA(const std::string& fileName, WIN32_FIND_DATAA* findData);
HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData);
BOOL FindClose(HANDLE search);

// Removes a file (unlink: a link itself, never its target).
BOOL DeleteFileA(const std::string& fileName);
BOOL DeleteFileA(const char* fileName);

// Sets the access and write times of an open file descriptor (futimens); a null time is left as
// it is. The creation time is ignored: Linux cannot set one.
BOOL SetFileTime(int handle, const FILETIME* creationTime, const FILETIME* lastAccessTime,
                 const FILETIME* lastWriteTime);

constexpr unsigned DRIVE_UNKNOWN = 0, DRIVE_NO_ROOT_DIR = 1, DRIVE_REMOVABLE = 2, DRIVE_FIXED = 3,
                   DRIVE_REMOTE = 4, DRIVE_CDROM = 5, DRIVE_RAMDISK = 6;
unsigned GetDriveTypeA(const std::string& rootPath);
unsigned GetDriveTypeA(const char* rootPath);

// The machine's names and folders (Windows semantics for sizes and results).
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
// size: in, the buffer's size; out, the characters written including the terminating zero. False
// with ERROR_INSUFFICIENT_BUFFER (and the size needed) when the buffer is too small.
BOOL GetUserNameA(char* buffer, DWORD* size);
// size: in, the buffer's size; out, the characters written without the terminating zero.
BOOL GetComputerNameA(char* buffer, DWORD* size);
// The temporary folder with a trailing "/"; returns its length, 0 on failure.
DWORD GetTempPathA(DWORD bufferLength, char* buffer);
// The user's configuration folder, standing in for the Windows folder; its length, 0 on failure.
DWORD GetWindowsDirectoryA(char* buffer, DWORD size);
// Looks for the exact file name (no path search string, no extension) in the program's folder,
// /etc/, the Windows folder and the folders of the search path, regular files only. Returns the
// length of the full path written to buffer, 0 when not found (or the size needed when too small).
DWORD SearchPathA(const char* path, const char* fileName, const char* extension, DWORD bufferLength, char* buffer,
                  char** filePart);

// Committed virtual memory: anonymous zeroed mappings whose sizes are kept in a side table.
constexpr DWORD MEM_COMMIT = 0x1000, MEM_RESERVE = 0x2000, MEM_DECOMMIT = 0x4000, MEM_RELEASE = 0x8000;
constexpr DWORD PAGE_READWRITE = 0x04;
struct MEMORY_BASIC_INFORMATION {
  LPVOID BaseAddress = nullptr;
  SIZE_T RegionSize = 0;
  DWORD State = 0;
};
LPVOID VirtualAlloc(LPVOID address, SIZE_T size, DWORD allocationType, DWORD protect);
// Describes the block that holds `address`: the run from its page to the block's end.
SIZE_T VirtualQuery(const void* address, MEMORY_BASIC_INFORMATION* info, SIZE_T length);
// MEM_DECOMMIT drops the pages' contents; MEM_RELEASE (size 0, the block's base) unmaps the block.
BOOL VirtualFree(LPVOID address, SIZE_T size, DWORD freeType);

// Locale comparison, equality only: both texts are taken as code page 1252 (the wide form as UTF-16)
// and folded by the flags; the same table on every machine, whatever the process locale. Unequal
// texts order by their folded code points, which is no linguistic order. Characters outside the
// code page's repertoire are compared as they are. A length of -1 reads up to a zero.
using LCID = DWORD;
using WCHAR = char16_t;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;
constexpr DWORD NORM_IGNORECASE = 0x00001, NORM_IGNORENONSPACE = 0x00002, NORM_IGNORESYMBOLS = 0x00004,
                NORM_IGNOREKANATYPE = 0x10000, NORM_IGNOREWIDTH = 0x20000;
constexpr int CSTR_LESS_THAN = 1, CSTR_EQUAL = 2, CSTR_GREATER_THAN = 3;
// CSTR_*; 0 for a null text with a length other than 0.
int CompareStringA(LCID locale, DWORD flags, const char* string1, int count1, const char* string2, int count2);
int CompareStringW(LCID locale, DWORD flags, const WCHAR* string1, int count1, const WCHAR* string2, int count2);
// An 8-bit text of the system code page (1252) in UTF-16, as the platform widens a string.
std::u16string AnsiToWide(const std::string& text);

// The shell's allocator: blocks from Alloc are released by Free; Release drops the reference that
// SHGetMalloc handed out.
using HRESULT = std::int32_t;
constexpr HRESULT S_OK = 0, E_FAIL = static_cast<HRESULT>(0x80004005u);
class IMalloc {
public:
  virtual void* Alloc(SIZE_T size) = 0;
  virtual void Free(void* block) = 0;
  virtual unsigned long Release() = 0;

protected:
  ~IMalloc() = default;
};
HRESULT SHGetMalloc(IMalloc** allocator);

// Critical sections: a recursive mutex that exists from Initialize to Delete.
struct CRITICAL_SECTION {
  std::optional<std::recursive_mutex> mutex;
};
void InitializeCriticalSection(CRITICAL_SECTION* section);
// The section must not be held.
void DeleteCriticalSection(CRITICAL_SECTION* section);
