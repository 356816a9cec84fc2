#include "platform/rtl/Streams.h"

#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// Files this process holds open while denying writes to others: (device, inode) -> open count.
std::map<std::pair<std::uint64_t, std::uint64_t>, int> g_denyWrite;

bool WriteDenied(const std::string& fileName) {
  struct stat st {};
  if (::stat(fileName.c_str(), &st) != 0) return false;
  return g_denyWrite.count({static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)}) > 0;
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
  const bool writes = mode == fmCreate || (mode & 0x3) != fmOpenRead;
  if (writes && WriteDenied(fileName)) {
    if (mode == fmCreate) throw EFCreateError("Cannot create file " + fileName);
    throw EFOpenError("Cannot open file " + fileName);
  }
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
  if (mode != fmCreate && (mode & fmShareDenyWrite)) {
    deniesWrite_ = true;
    device_ = static_cast<std::uint64_t>(st.st_dev);
    inode_ = static_cast<std::uint64_t>(st.st_ino);
    ++g_denyWrite[{device_, inode_}];
  }
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) ::close(handle_);
  if (!deniesWrite_) return;
  const auto it = g_denyWrite.find({device_, inode_});
  if (it != g_denyWrite.end() && --it->second == 0) g_denyWrite.erase(it);
}
