#include "platform/rtl/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// How one open of a file uses it and what it leaves to the other opens.
struct ShareUse {
  bool reads = false, writes = false, deniesRead = false, deniesWrite = false;
};

// fmCreate holds the file without sharing; share bits 0 (compatibility) share everything.
ShareUse ShareUseOf(std::uint16_t mode) {
  if (mode == fmCreate) return {true, true, true, true};
  const std::uint16_t access = mode & 0x3, share = mode & 0xF0;
  return {access != fmOpenWrite, access != fmOpenRead, share == fmShareExclusive || share == fmShareDenyRead,
          share == fmShareExclusive || share == fmShareDenyWrite};
}

// The opens of this process, per file: (device, inode) -> how many opens read, write and deny.
struct ShareCounts {
  int readers = 0, writers = 0, denyRead = 0, denyWrite = 0;
};
std::map<std::pair<std::uint64_t, std::uint64_t>, ShareCounts> g_shares;

// An open is refused when it asks for what another open denies, or denies what another open does.
bool ShareConflicts(const std::string& fileName, const ShareUse& use) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  const auto it = g_shares.find({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)});
  if (it == g_shares.end()) return false;
  const ShareCounts& c = it->second;
  return (use.reads && c.denyRead > 0) || (use.writes && c.denyWrite > 0) || (use.deniesRead && c.readers > 0) ||
         (use.deniesWrite && c.writers > 0);
}

void AddShare(std::pair<std::uint64_t, std::uint64_t> file, const ShareUse& use, int step) {
  ShareCounts& c = g_shares[file];
  c.readers += use.reads ? step : 0;
  c.writers += use.writes ? step : 0;
  c.denyRead += use.deniesRead ? step : 0;
  c.denyWrite += use.deniesWrite ? step : 0;
  if (c.readers == 0 && c.writers == 0 && c.denyRead == 0 && c.denyWrite == 0) g_shares.erase(file);
}

int OpenFlags(std::uint16_t mode) {
  if (mode == fmCreate) return O_RDWR | O_CREAT | O_TRUNC;
  switch (mode & 0x3) {
    case fmOpenWrite: return O_WRONLY;
    case fmOpenReadWrite: return O_RDWR;
    default: return O_RDONLY;
  }
}

}  // namespace

void TStream::ReadBuffer(void* buffer, std::int32_t count) {
  if (count != 0 && Read(buffer, count) != count) throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int32_t count) {
  if (count != 0 && Write(buffer, count) != count) throw EWriteError("Stream write error");
}

std::int32_t THandleStream::Read(void* buffer, std::int32_t count) {
  readError_ = 0;
  if (count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(handle_, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) readError_ = errno;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t THandleStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0) return 0;
  std::int32_t done = 0;
  while (done < count) {
    const ssize_t n =
        ::write(handle_, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::int32_t>(n);
  }
  return done;
}

std::int32_t THandleStream::Seek(std::int32_t offset, std::uint16_t origin) {
  const int whence = origin == soFromCurrent ? SEEK_CUR : origin == soFromEnd ? SEEK_END : SEEK_SET;
  return static_cast<std::int32_t>(::lseek(handle_, offset, whence));
}

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : THandleStream(-1), fileName_(fileName) {
  const ShareUse use = ShareUseOf(mode);
  if (ShareConflicts(fileName, use))
    errno = EACCES;  // the platform's sharing violation
  else
    handle_ = ::open(fileName.c_str(), OpenFlags(mode) | O_CLOEXEC, 0666);
  struct stat st {};
  if (handle_ >= 0 && (::fstat(handle_, &st) != 0 || S_ISDIR(st.st_mode))) {
    ::close(handle_);
    handle_ = -1;
    errno = EISDIR;
  }
  if (handle_ < 0) {
    if (mode == fmCreate) throw EFCreateError("Cannot create file " + fileName);
    throw EFOpenError("Cannot open file " + fileName);
  }
  file_ = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  mode_ = mode;
  AddShare(file_, use, 1);
}

TFileStream::~TFileStream() {
  if (handle_ < 0) return;
  ::close(handle_);
  AddShare(file_, ShareUseOf(mode_), -1);
}
