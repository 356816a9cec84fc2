#include "platform/rtl/Streams.h"

#include "platform/rtl/PosixFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <new>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

// What the holders of one file (by device and inode) do and deny to others.
struct Holders {
  int readers = 0, writers = 0, denyRead = 0, denyWrite = 0;
};
std::map<std::pair<std::uint64_t, std::uint64_t>, Holders> g_holders;

struct Access {
  bool reads, writes, deniesRead, deniesWrite;
};

Access AccessOf(std::uint16_t mode) {
  if (mode == fmCreate) return {true, true, true, true};
  const std::uint16_t rw = mode & 0x3;
  const std::uint16_t share = mode & 0xF0;
  return {rw != fmOpenWrite, rw != fmOpenRead, share == fmShareExclusive,
          share == fmShareExclusive || share == fmShareDenyWrite};
}

std::pair<std::uint64_t, std::uint64_t> KeyOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// Whether the file's present holders and a new open with `access` allow each other.
bool ShareAllows(const std::string& fileName, const Access& access) {
  struct stat st {};
  if (Posix::Stat(fileName, st) != 0) return true;
  const auto it = g_holders.find(KeyOf(st));
  if (it == g_holders.end()) return true;
  const Holders& h = it->second;
  if (access.writes && h.denyWrite > 0) return false;
  if (access.reads && h.denyRead > 0) return false;
  if (access.deniesWrite && h.writers > 0) return false;
  return !(access.deniesRead && h.readers > 0);
}

int OpenFlags(std::uint16_t mode) {
  // fmCreate has all bits set, so masking it would give 3 and fall through to read-only; it must
  // be tested first.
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

std::int32_t TStream::Size() {
  const std::int32_t position = Seek(0, soFromCurrent);
  const std::int32_t size = Seek(0, soFromEnd);
  Seek(position, soFromBeginning);
  return size;
}

std::int32_t TStream::CopyFrom(TStream& source, std::int32_t count) {
  if (count == 0) {
    source.SetPosition(0);
    count = source.Size();
  }
  constexpr std::int32_t kBlock = 1 << 20;
  std::vector<char> buffer(static_cast<std::size_t>(std::min(std::max(count, 1), kBlock)));
  for (std::int32_t left = count; left > 0;) {
    const std::int32_t n = std::min(left, kBlock);
    source.ReadBuffer(buffer.data(), n);
    WriteBuffer(buffer.data(), n);
    left -= n;
  }
  return count;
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

void THandleStream::SetSize(std::int32_t size) {
  if (size < 0 || ::ftruncate(handle_, size) != 0) throw EWriteError("Stream write error");
}

std::int64_t THandleStream::Size64() const {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

std::int64_t THandleStream::NextData(std::int64_t position) const {
  const off_t data = ::lseek(handle_, position, SEEK_DATA);
  if (data >= 0) return data;
  return errno == ENXIO ? -1 : position;  // no hole support: every byte is read
}

TFileStream::TFileStream(const std::string& fileName, std::uint16_t mode) : THandleStream(-1), fileName_(fileName) {
  if (!ShareAllows(fileName, AccessOf(mode))) {
    if (mode == fmCreate) throw EFCreateError("Cannot create file " + fileName);
    throw EFOpenError("Cannot open file " + fileName);
  }
  handle_ = Posix::Open(fileName, OpenFlags(mode) | O_CLOEXEC, 0666);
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
  Hold(mode);
}

TFileStream::TFileStream(const std::string& fileName, NewFile newFile) : THandleStream(-1), fileName_(fileName) {
  handle_ = Posix::Open(fileName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        static_cast<mode_t>(newFile.permissions));
  if (handle_ >= 0) Hold(fmCreate);
}

std::unique_ptr<TFileStream> TFileStream::CreateNew(const std::string& fileName, unsigned permissions) {
  std::unique_ptr<TFileStream> stream(new TFileStream(fileName, NewFile{permissions}));
  if (stream->handle_ < 0) return nullptr;
  return stream;
}

void TFileStream::Hold(std::uint16_t mode) {
  struct stat st {};
  if (::fstat(handle_, &st) != 0) return;
  const Access access = AccessOf(mode);
  device_ = static_cast<std::uint64_t>(st.st_dev);
  inode_ = static_cast<std::uint64_t>(st.st_ino);
  Holders& h = g_holders[{device_, inode_}];
  h.readers += access.reads;
  h.writers += access.writes;
  h.denyRead += access.deniesRead;
  h.denyWrite += access.deniesWrite;
  held_ = true;
  reads_ = access.reads;
  writes_ = access.writes;
  deniesRead_ = access.deniesRead;
  deniesWrite_ = access.deniesWrite;
}

TFileStream::~TFileStream() {
  if (handle_ >= 0) {
    const int saved = errno;
    ::close(handle_);
    errno = saved;
  }
  if (!held_) return;
  const auto it = g_holders.find({device_, inode_});
  if (it == g_holders.end()) return;
  Holders& h = it->second;
  h.readers -= reads_;
  h.writers -= writes_;
  h.denyRead -= deniesRead_;
  h.denyWrite -= deniesWrite_;
  if (h.readers == 0 && h.writers == 0) g_holders.erase(it);
}

std::int32_t TMemoryStream::Read(void* buffer, std::int32_t count) {
  const std::int32_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  const std::int32_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int32_t TMemoryStream::Write(const void* buffer, std::int32_t count) {
  if (count <= 0 || position_ < 0 || count > INT32_MAX - position_) return 0;
  const std::int32_t end = position_ + count;
  try {
    if (end > Size()) data_.resize(static_cast<std::size_t>(end));
  } catch (const std::bad_alloc&) {
    return 0;
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ = end;
  return count;
}

std::int32_t TMemoryStream::Seek(std::int32_t offset, std::uint16_t origin) {
  const std::int64_t base = origin == soFromCurrent ? position_ : origin == soFromEnd ? Size() : 0;
  const std::int64_t target = base + offset;
  if (target < 0 || target > INT32_MAX) return -1;
  position_ = static_cast<std::int32_t>(target);
  return position_;
}

void TMemoryStream::SetSize(std::int32_t size) {
  if (size < 0) throw EWriteError("Stream write error");
  try {
    data_.resize(static_cast<std::size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EWriteError("Stream write error");
  }
  if (position_ > size) position_ = size;
}
