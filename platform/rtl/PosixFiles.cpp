#include "platform/rtl/PosixFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool NamesAFile(const std::string& name) {
  if (name.find('\0') == std::string::npos) return true;
  errno = ENOENT;
  return false;
}

}  // namespace

namespace Posix {

int Open(const std::string& name, int flags, mode_t mode) {
  return NamesAFile(name) ? ::open(name.c_str(), flags, mode) : -1;
}

int Stat(const std::string& name, struct stat& st) { return NamesAFile(name) ? ::stat(name.c_str(), &st) : -1; }

int Lstat(const std::string& name, struct stat& st) { return NamesAFile(name) ? ::lstat(name.c_str(), &st) : -1; }

ssize_t Readlink(const std::string& name, char* buffer, std::size_t size) {
  return NamesAFile(name) ? ::readlink(name.c_str(), buffer, size) : -1;
}

int Access(const std::string& name, int mode) {
  return NamesAFile(name) ? ::faccessat(AT_FDCWD, name.c_str(), mode, AT_EACCESS) : -1;
}

int Unlink(const std::string& name) { return NamesAFile(name) ? ::unlink(name.c_str()) : -1; }

int Rename(const std::string& from, const std::string& to) {
  return NamesAFile(from) && NamesAFile(to) ? ::rename(from.c_str(), to.c_str()) : -1;
}

int Mkdir(const std::string& name, mode_t mode) { return NamesAFile(name) ? ::mkdir(name.c_str(), mode) : -1; }

int Statfs(const std::string& name, struct statfs& fs) { return NamesAFile(name) ? ::statfs(name.c_str(), &fs) : -1; }

}  // namespace Posix
