// The system calls that take a file name, for the whole stand-in. The system takes a name as a C
// string, so a name holding a NUL byte would reach it cut at that byte and name another file. No
// file on Linux has such a name: each call here fails for it as for a missing file (ENOENT) and
// reaches nothing.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/types.h>

namespace Posix {

int Open(const std::string& name, int flags, mode_t mode = 0);
int Stat(const std::string& name, struct stat& st);
int Lstat(const std::string& name, struct stat& st);
ssize_t Readlink(const std::string& name, char* buffer, std::size_t size);
// Whether the effective user may access the file in `mode` (faccessat with AT_EACCESS).
int Access(const std::string& name, int mode);
int Unlink(const std::string& name);
int Rename(const std::string& from, const std::string& to);
int Mkdir(const std::string& name, mode_t mode);
int Statfs(const std::string& name, struct statfs& fs);

}  // namespace Posix
