// Makes read() fail with EIO inside a range of offsets of one file, so that tests can show how a
// caller meets a read error without a bad disk. Every other read, and every read while no fault is
// armed, goes to the system unchanged. A read that starts before the range stops at its start.
#pragma once

#include <cstdint>
#include <string>

class ReadFault {
public:
  // Arms the fault for reads of path (by device and inode) at offsets in [from, to).
  ReadFault(const std::string& path, std::int64_t from, std::int64_t to = INT64_MAX);
  ~ReadFault();
  ReadFault(const ReadFault&) = delete;
  ReadFault& operator=(const ReadFault&) = delete;

  // How many reads have failed since the fault was armed.
  int Failures() const;
};
