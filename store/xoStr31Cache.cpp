// The line-index cache beside a text file.
#include "store/xoStr31.h"

#include "platform/rtl/Path.h"
#include "platform/rtl/PosixFiles.h"
#include "store/xoStr31Shared.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

constexpr char kIndexMagic[6] = {'V', 's', 'I', 'n', 'd', '\0'};
constexpr std::int64_t kIndexHeaderSize = 10, kIndexRecordSize = 14;
constexpr std::int64_t kRecordsPerTransfer = 65536;

void PutLittleEndian(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i)));
}

std::uint32_t GetLittleEndian(const unsigned char* p, int bytes) {
  std::uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | p[i];
  return value;
}

// A record as the cache stores it: the fields one by one, Obj cut to its low 32 bits.
void PutRecord(std::string& out, const recLine& line) {
  PutLittleEndian(out, static_cast<std::uint32_t>(line.EndPos), 4);
  PutLittleEndian(out, line.Flags, 1);
  PutLittleEndian(out, line.Reserved1, 1);
  PutLittleEndian(out, line.Reserved2, 2);
  PutLittleEndian(out, line.Reserved3, 2);
  PutLittleEndian(out, static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(line.Obj)), 4);
}

// Readers ignore the stored object.
recLine GetRecord(const unsigned char* p) {
  recLine line;
  line.EndPos = static_cast<std::int32_t>(GetLittleEndian(p, 4));
  line.Flags = p[4];
  line.Reserved1 = p[5];
  line.Reserved2 = static_cast<std::uint16_t>(GetLittleEndian(p + 6, 2));
  line.Reserved3 = static_cast<std::uint16_t>(GetLittleEndian(p + 8, 2));
  return line;
}

std::int64_t FoundSize(const WIN32_FIND_DATAA& data) {
  return static_cast<std::int64_t>((static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow);
}

// The cache's records, read after its header has announced `count` of them; false when the file
// is shorter. The file's size is checked first, so a forged count allocates nothing.
bool ReadIndexRecords(TStream& in, std::int64_t count, std::vector<recLine>& lines) {
  lines.resize(static_cast<std::size_t>(count));
  std::vector<unsigned char> buffer(static_cast<std::size_t>(std::min(count, kRecordsPerTransfer) * kIndexRecordSize));
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(count - done, kRecordsPerTransfer);
    const auto bytes = static_cast<std::int32_t>(n * kIndexRecordSize);
    if (in.Read(buffer.data(), bytes) != bytes) return false;
    for (std::int64_t i = 0; i < n; ++i)
      lines[static_cast<std::size_t>(done + i)] = GetRecord(&buffer[static_cast<std::size_t>(i * kIndexRecordSize)]);
    done += n;
  }
  return true;
}

// The cache's index if its header is sound and its size holds the records it announces; at most
// one record per text byte, none exactly for an empty text.
bool ReadIndexFile(const std::string& cacheName, std::int64_t cacheSize, std::int32_t textSize,
                   std::vector<recLine>& lines) {
  try {
    TFileStream in(cacheName, fmOpenRead | fmShareDenyNone);
    unsigned char header[kIndexHeaderSize];
    if (in.Read(header, kIndexHeaderSize) != kIndexHeaderSize) return false;
    if (std::memcmp(header, kIndexMagic, sizeof kIndexMagic) != 0) return false;
    const std::int64_t count = static_cast<std::int64_t>(static_cast<std::int32_t>(GetLittleEndian(header + 6, 4))) + 1;
    if (count < 0 || (count == 0) != (textSize == 0) || count > textSize) return false;
    if (cacheSize < kIndexHeaderSize + count * kIndexRecordSize) return false;
    return ReadIndexRecords(in, count, lines);
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

bool WriteWhole(TStream& out, const std::string& bytes) {
  const auto count = static_cast<std::int32_t>(bytes.size());
  return out.Write(bytes.data(), count) == count;
}

// The cache to write into. An existing one is opened only when its name is that regular file itself,
// never through a link planted at the name; a new one is created exclusively, following no link.
std::unique_ptr<TFileStream> OpenCacheForWriting(const std::string& cacheName, bool present) {
  if (!present) return TFileStream::CreateNew(cacheName);
  struct stat named {};
  if (Posix::Lstat(cacheName, named) != 0 || !S_ISREG(named.st_mode)) return nullptr;
  try {
    auto out = std::make_unique<TFileStream>(cacheName, fmOpenWrite | fmShareDenyNone);
    struct stat opened {};
    if (::fstat(out->Handle(), &opened) != 0 || opened.st_dev != named.st_dev || opened.st_ino != named.st_ino)
      return nullptr;  // the name was changed between the look and the open
    return out;
  } catch (const Exception&) {
    return nullptr;
  }
}

// The text file's times onto the cache just written, through its own handle, so that the cache
// counts as current.
void CopyFileTimes(const TFileStream& cache, const WIN32_FIND_DATAA& text) {
  if (!SetFileTime(cache.Handle(), &text.ftCreationTime, &text.ftLastAccessTime, &text.ftLastWriteTime))
    ShowSystemError(-1);
}

}  // namespace

std::string IndexFileName(const std::string& textName, const std::string& indexDir) {
  const std::size_t cut = textName.find_last_of(std::string(".") + PathDelim);
  const std::string base = cut != std::string::npos && textName[cut] == '.' ? textName.substr(0, cut) : textName;
  if (indexDir.empty()) return base + ".Rni";
  return JoinedPath(indexDir, base.substr(base.rfind(PathDelim) + 1) + ".Rni");
}

bool THdStrings::EndsWithLineBreak() {
  const std::int32_t L = nLineBreakLen;
  if (nUsed < L) return false;
  std::string tail(static_cast<std::size_t>(L), '\0');
  return ReadAt(nUsed - L, tail.data(), L) && tail == sLineBreak;
}

// Records that could be the index of the stored text: ends rising by at least a terminator (one
// byte for the last line without one), the last at the text's end, the no-terminator flag on the
// last line exactly when the text does not end in a line break.
bool THdStrings::IndexFitsText(const std::vector<recLine>& lines) {
  if (lines.empty()) return nUsed == 0;
  std::int64_t previous = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const bool open = lines[i].Flags & lfNoTerminator;
    if (open && i + 1 < lines.size()) return false;
    if (lines[i].EndPos - previous < (open ? 1 : nLineBreakLen)) return false;
    previous = lines[i].EndPos;
  }
  if (previous != nUsed) return false;
  return ((lines.back().Flags & lfNoTerminator) != 0) == !EndsWithLineBreak();
}

bool THdStrings::LoadIndex(const std::string& fileName) {
  const std::string name = fileName.empty() ? sFileName : fileName;
  if (!oStore) return false;
  WIN32_FIND_DATAA text, cache;
  if (!VarFindFile(Variant(name), text, 0)) return false;
  const std::string cacheName = IndexFileName(name, sIndexDir);
  if (!VarFindFile(Variant(cacheName), cache, 0)) return false;
  if (!(cache.ftLastWriteTime == text.ftLastWriteTime) || SameFile(cache, text)) return false;
  std::vector<recLine> lines;
  if (!ReadIndexFile(cacheName, FoundSize(cache), nUsed, lines) || !IndexFitsText(lines)) return false;
  nLast = static_cast<std::int32_t>(lines.size()) - 1;
  aLines = std::move(lines);
  return true;
}

// Header and records, each write's count compared, then the text's times; a cache cut short is
// removed.
bool THdStrings::WriteIndexFile(const std::string& cacheName, bool present, const WIN32_FIND_DATAA& text) {
  bool whole = true;
  {
    const std::unique_ptr<TFileStream> out = OpenCacheForWriting(cacheName, present);
    if (!out) return false;
    std::string bytes(kIndexMagic, sizeof kIndexMagic);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(nLast), 4);
    whole = WriteWhole(*out, bytes);
    for (std::int64_t done = 0; whole && done <= nLast;) {
      const std::int64_t n = std::min<std::int64_t>(nLast + 1 - done, kRecordsPerTransfer);
      bytes.clear();
      for (std::int64_t i = 0; i < n; ++i) PutRecord(bytes, aLines[static_cast<std::size_t>(done + i)]);
      whole = WriteWhole(*out, bytes);
      done += n;
    }
    if (whole) CopyFileTimes(*out, text);
  }
  if (!whole) DeleteFileA(cacheName);
  return whole;
}

bool THdStrings::SaveIndex(bool onlyIfPresent) {
  WIN32_FIND_DATAA text, cache;
  if (sFileName.empty() || !VarFindFile(Variant(sFileName), text, 0)) return false;
  const std::string cacheName = IndexFileName(sFileName, sIndexDir);
  const bool present = VarFindFile(Variant(cacheName), cache, 0);
  if (present && SameFile(cache, text)) return false;  // a text named like its own cache
  if (onlyIfPresent && !present) return true;
  if (present && cache.ftLastWriteTime == text.ftLastWriteTime) return true;
  return WriteIndexFile(cacheName, present, text);
}
