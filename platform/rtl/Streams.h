// Run-time library streams: THandleStream on a POSIX file descriptor and TFileStream, which opens
// or creates a named file. Counts and offsets are the platform's 32-bit ones; 64-bit positioning
// belongs to callers that work on Handle() directly.
//
// Share modes are kept in an in-process table by device and inode, both ways, as on the platform the
// system was made for: a file held with fmShareDenyWrite cannot be created over or opened for writing,
// one held by fmCreate or fmShareExclusive cannot be opened at all, and an open that would deny others
// what a holder already does fails.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr std::uint16_t fmOpenRead = 0x0000, fmOpenWrite = 0x0001, fmOpenReadWrite = 0x0002;
constexpr std::uint16_t fmShareExclusive = 0x0010, fmShareDenyWrite = 0x0020, fmShareDenyNone = 0x0040;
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
  // The size through Seek, keeping the position; 32-bit, so it wraps for files of 2 GiB and more.
  virtual std::int32_t Size();
  // Cuts or extends the stream (new bytes read as zero); throws EWriteError when it cannot.
  virtual void SetSize(std::int32_t size) = 0;
  // Copies count bytes from the source's position, or with count 0 the whole source from its start;
  // throws EReadError / EWriteError when a part does not move. Returns the bytes copied.
  std::int32_t CopyFrom(TStream& source, std::int32_t count);
};

class THandleStream : public TStream {
public:
  explicit THandleStream(int handle) : handle_(handle) {}
  std::int32_t Read(void* buffer, std::int32_t count) override;
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;
  void SetSize(std::int32_t size) override;
  // The file's size in 64 bits (fstat); -1 when it cannot be measured.
  std::int64_t Size64() const;
  // The first position from `position` on that is not in a hole of a sparse file; -1 when only
  // holes follow; `position` itself where the file system cannot tell.
  std::int64_t NextData(std::int64_t position) const;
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
  // Creates a file that must not exist yet, following no link, with the permissions (less the
  // umask), and holds it as fmCreate does; null with errno set (EEXIST when the name is taken by
  // anything) on failure.
  static std::unique_ptr<TFileStream> CreateNew(const std::string& fileName, unsigned permissions = 0666);

private:
  struct NewFile {
    unsigned permissions;
  };
  TFileStream(const std::string& fileName, NewFile newFile);
  void Hold(std::uint16_t mode);

  std::string fileName_;
  bool held_ = false;
  bool reads_ = false, writes_ = false, deniesRead_ = false, deniesWrite_ = false;
  std::uint64_t device_ = 0, inode_ = 0;
};

// A stream in memory, growing as it is written past its end; positions beyond the end read nothing.
class TMemoryStream : public TStream {
public:
  std::int32_t Read(void* buffer, std::int32_t count) override;
  // Fewer bytes (0) when the data would pass 2147483647 bytes or memory runs out.
  std::int32_t Write(const void* buffer, std::int32_t count) override;
  std::int32_t Seek(std::int32_t offset, std::uint16_t origin) override;
  void SetSize(std::int32_t size) override;
  std::int32_t Size() override { return static_cast<std::int32_t>(data_.size()); }
  char* Memory() { return data_.data(); }

private:
  std::vector<char> data_;
  std::int32_t position_ = 0;
};
