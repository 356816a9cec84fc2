/*
 * Defines the program's own read(), which checks one global fault before passing the call on to
 * the system. ReadFault's constructor fills and arms that fault and its destructor disarms it, so
 * only one can be in force at a time.
 */
#include "ReadFault.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>

namespace {

struct Fault {
  dev_t dev = 0;
  ino_t ino = 0;
  std::int64_t from = 0, to = 0;
};

std::atomic<bool> gArmed{false};
Fault gFault;
std::atomic<int> gFailures{0};

using ReadFn = ssize_t (*)(int, void*, size_t);

ReadFn SystemRead() {
  // RTLD_NEXT skips this program's read, which would otherwise call itself without end.
  static const ReadFn fn = reinterpret_cast<ReadFn>(::dlsym(RTLD_NEXT, "read"));
  return fn;
}

}  // namespace

// Takes the place of the C library's read for the whole test program.
extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  if (gArmed.load()) {
    struct stat st{};
    if (::fstat(fd, &st) == 0 && st.st_dev == gFault.dev && st.st_ino == gFault.ino) {
      const std::int64_t at = ::lseek(fd, 0, SEEK_CUR);
      if (at >= gFault.from && at < gFault.to) {
        ++gFailures;
        errno = EIO;
        return -1;
      }
      // With from = 100, 50 bytes asked at 80 become 20, and the next read, at 100, fails.
      if (at >= 0 && at < gFault.from && static_cast<std::int64_t>(count) > gFault.from - at)
        count = static_cast<size_t>(gFault.from - at);
    }
  }
  return SystemRead()(fd, buffer, count);
}

ReadFault::ReadFault(const std::string& path, std::int64_t from, std::int64_t to) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) throw std::runtime_error("ReadFault: no file " + path);
  gFault = Fault{st.st_dev, st.st_ino, from, to};
  gFailures = 0;
  // Armed last, once gFault is filled.
  gArmed = true;
}

ReadFault::~ReadFault() { gArmed = false; }

int ReadFault::Failures() const { return gFailures.load(); }
