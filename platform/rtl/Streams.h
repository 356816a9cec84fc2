// Run-time library streams: THandleStream on a POSIX file descriptor and TFileStream, which opens
// or creates a named file. Counts and offsets are the platform's 32-bit ones; 64-bit positioning
// belongs to callers that work on Handle() directly.
//
// Share modes are kept in an in-process table, as on the platform the system was made for: an open
// fails when it asks for reading or writing that another open of the same file (by device and
// inode) denies, or denies what another open does. fmCreate holds a file without sharing; share
// bits 0 share everything.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>
#include <utility>

constexpr std::uint16_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020, fmShareDenyRead = 0x0030,
                        fmShareDenyNone = 0x0040;
constexpr std::uint16_t fmCreate = 0xFFFF;  // create, or empty an existing file
constexpr std::uint16_t soFromBeginning = 0, soFromCurrent = 1, soFromEnd = 2;

class EReadError : public Exception { using Exception::Exception; };   // "Stream read error"
class EWriteError : public Exception { using Exception::Exception; };  // "Stream write error"

class TStream {
public:
  virtual ~TStream() = default;
  // Bytes actually transferred; fewer at the end of the data (read) or on a failure.
  virtual std::int32_t Read(void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Write(const void* buffer, std::int32_t count) = 0;
  virtual std::int32_t Seek(std::int32_t offset, std::uint16_t origin) = 0;
  // Transfer all of count or throw EReadError / EWriteError.
  void ReadBuffer(void* buffer, std::int32_t count);
  void WriteBuffer(const void* buffer, std::int32_t count);
  std::int32_t Position() { return Seek(0, soFromCurrent); }
  void SetPosition(std::int32_t position) { Seek(position, soFromBeginning); }
};

class THandleStream : public TStream {
public:
  explicit THandleStream(int handle) : handle_(handle) {}
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;
  int Handle() const { return handle_; }
  // The errno of the last Read when it stopped on a failure; 0 when it ended complete or at the
  // file's end, so a short count alone does not tell the two apart.
  int ReadError() const { return readError_; }

protected:
  int handle_;
  int readError_ = 0;
};

class TFileStream : public THandleStream {
public:
  // Throws EFOpenError "Cannot open file %s" or EFCreateError "Cannot create file %s".
  TFileStream(const std::string& fileName, std::uint16_t mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;
  const std::string& FileName() const { return fileName_; }

private:
  std::string fileName_;
  std::pair<std::uint64_t, std::uint64_t> file_;  // device and inode, for the share table
  std::uint16_t mode_ = 0;
};
