// Runs the rest of a scope with the rights of an ordinary user, so that file modes bind even when
// the tests run as root (root reads and writes files whatever their modes say). Without root the
// process already is an ordinary user and nothing changes.
#pragma once

#include <sys/types.h>
#include <unistd.h>

class OrdinaryUser {
public:
  OrdinaryUser() {
    if (::geteuid() == 0) dropped_ = ::seteuid(kNobody) == 0;
  }
  ~OrdinaryUser() {
    if (dropped_ && ::seteuid(0) != 0) _exit(99);  // the other tests must not run without their rights
  }
  OrdinaryUser(const OrdinaryUser&) = delete;
  OrdinaryUser& operator=(const OrdinaryUser&) = delete;

  // False when the process is root and cannot give up its rights: file modes do not bind then.
  bool Active() const { return ::geteuid() != 0; }

private:
  static constexpr uid_t kNobody = 65534;
  bool dropped_ = false;
};
