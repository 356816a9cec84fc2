#include "store/xoStr31.h"

#include "platform/rtl/Path.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

constexpr std::int32_t kGrowBy = 1048576;
constexpr std::uint8_t kBufferPercent = 15;
constexpr std::uint8_t kChunkPercent = 20;
// The scan's chunk must stay longer than the line break, or a pass would not advance.
constexpr std::int64_t kMinChunk = 16;
constexpr std::size_t kScanGrowth = 500000, kTrailGrowth = 10, kScanSlack = 100, kInsertGrowth = 50;
constexpr std::uint32_t kTempCounterLimit = 65535;

const char* const kShiftCaption = "HdStrings - SetStorage";
const char* const kBufferMessage =
    "Auch. Your request is too big for internal buffers. You can\r\n"
    "- change / add / delete data in smaller pieces.\r\n"
    "- quit other programs for releasing more memory for buffers.\r\n"
    "- increase maximum buffer size ( if the setting has been made available for you )";

struct CompareOption {
  int kind;
  std::uint32_t flag;
};
constexpr CompareOption kCompareOptions[] = {
    {10, 0x00001}, {11, 0x00002}, {12, 0x00004}, {13, 0x10000}, {14, 0x20000},
};

const CompareOption* CompareOptionOf(int kind) {
  for (const CompareOption& option : kCompareOptions)
    if (option.kind == kind) return &option;
  return nullptr;
}

bool FitsInt32(std::int64_t value) { return value >= 0 && value <= INT32_MAX; }

// A committed block released at the end of its scope.
class CommittedBlock {
public:
  explicit CommittedBlock(std::int64_t size) : p_(VirtualAllocMem(0, size)) {}
  ~CommittedBlock() { VirtualFreeMem(p_, -1); }
  CommittedBlock(const CommittedBlock&) = delete;
  CommittedBlock& operator=(const CommittedBlock&) = delete;
  char* Bytes() const { return static_cast<char*>(p_); }

private:
  void* p_;
};

}  // namespace

// ---- creation and the index

THdStrings::THdStrings() {
  nStorage = 0;
  nPreExtend = 0;
  sLineBreak = "\r\n";
  nLineBreakLen = static_cast<std::uint8_t>(sLineBreak.size());
  nGrowBy = kGrowBy;
  char buffer[513] = {};
  GetTempPathA(sizeof buffer, buffer);
  sTempPath = buffer;
  nBufferPercent = kBufferPercent;
  Clear();
}

THdStrings::~THdStrings() {
  VirtualFreeMem(pReadBuf, -1);
  ReleaseOwnedObjects();
  TrimFileStore();
  oStore.reset();
  DeleteOwnTempFile();
  oSamples.reset();
}

void THdStrings::ReleaseOwnedObjects() {
  if (!bPidlObjects) return;
  IMalloc* allocator = nullptr;
  if (SHGetMalloc(&allocator) != S_OK || !allocator) return;
  for (std::int32_t i = 0; i <= nLast; ++i) {
    if (!aLines[i].Obj) continue;
    allocator->Free(aLines[i].Obj);
    aLines[i].Obj = nullptr;
  }
  allocator->Release();
}

void THdStrings::Clear() {
  ReleaseOwnedObjects();
  std::vector<std::uint8_t>().swap(aShiftBuf);
  if (nStorage == 2) return;
  nLast = -1;
  nUsed = 0;
  bError = false;
  if (!oStore) return;
  try {
    oStore->SetSize(0);
  } catch (const Exception&) {
    bError = true;  // the text is gone from the index; the spare bytes only stay behind
  }
}

std::string THdStrings::Get(int index) const {
  if (index < 0 || index > nLast || !oStore) return std::string();
  const std::int32_t start = Start(index);
  const recLine& line = aLines[index];
  const std::int32_t len = line.EndPos - start - ((line.Flags & lfNoTerminator) ? 0 : nLineBreakLen);
  if (len < 1) return std::string();
  if (len > nReadBufSize) {
    VirtualFreeMem(pReadBuf, -1);
    nReadBufSize = 0;
    pReadBuf = VirtualAllocMem(0, static_cast<std::int64_t>(len) + 1);
    if (!pReadBuf) {
      MsgShow(Variant("Memory Allocation failure with entry " + IntToStr(index)));
      return std::string();
    }
    nReadBufSize = len;
  }
  oStore->SetPosition(start);
  const std::int32_t got = std::max(oStore->Read(pReadBuf, len), 0);
  if (got < len) bError = true;
  return std::string(static_cast<const char*>(pReadBuf), static_cast<std::size_t>(got));
}

TObject* THdStrings::GetObject(int index) const {
  return index < 0 || index > nLast ? nullptr : aLines[index].Obj;
}

void THdStrings::PutObject(int index, TObject* object) {
  if (index >= 0 && index <= nLast) aLines[index].Obj = object;
}

int THdStrings::GetCount() const { return nLast + 1; }

int THdStrings::GetCapacity() const { return static_cast<int>(aLines.size()) - 1; }

void THdStrings::SetCapacity(int) {}

void THdStrings::Grow(std::int32_t need) {
  if (!oStore) return;
  const std::int64_t size = oStore->Size();
  if (size > static_cast<std::int64_t>(nUsed) + need + 16) return;
  const std::int64_t step = need > nGrowBy ? need : nGrowBy;
  oStore->SetSize(static_cast<std::int32_t>(std::min<std::int64_t>(size + step, INT32_MAX)));
}

bool THdStrings::TrimFileStore() {
  if (!oStore || dynamic_cast<TMemoryStream*>(oStore.get())) return true;
  try {
    if (oStore->Size() != nUsed) oStore->SetSize(nUsed);
  } catch (const Exception&) {
    return false;
  }
  return true;
}

bool THdStrings::BuildIndex(std::int32_t fromIndex) {
  if (!oStore) return false;
  if (fromIndex > nLast) fromIndex = -1;
  return ScanLines(fromIndex >= 1 ? fromIndex + 1 : 0);
}

void THdStrings::AddLineRecord(std::int32_t endPos, std::uint8_t flags, std::size_t growBy) {
  ++nLast;
  if (static_cast<std::size_t>(nLast) >= aLines.size()) aLines.resize(static_cast<std::size_t>(nLast) + growBy);
  aLines[nLast] = recLine{endPos, flags, 0, 0, 0, nullptr};
}

// Indexes the store from the end of line keep - 1 on; lines 0 to keep - 1 stay.
bool THdStrings::ScanLines(std::int32_t keep) {
  nLast = keep - 1;
  const std::int64_t start = Start(keep);
  const std::int64_t L = nLineBreakLen;
  const char* const lineBreak = sLineBreak.data();
  if (nUsed > start) {
    const std::int64_t chunk =
        std::min<std::int64_t>(std::max<std::int64_t>(FreeMemoryShare(kChunkPercent), kMinChunk), nUsed - start);
    CommittedBlock buffer(chunk);
    if (!buffer.Bytes()) return false;
    const std::int64_t total = nUsed - start;
    const std::int64_t passes = total <= chunk ? 1 : 1 + (total - chunk + chunk - L - 1) / (chunk - L);
    std::int64_t pass = -1;
    for (std::int64_t at = start; at < nUsed;) {
      ++pass;
      if (OnProgress) {
        nProgress = static_cast<std::uint8_t>(pass * 100 / passes);
        OnProgress(this);
      }
      const bool last = nUsed - at <= chunk;
      const std::int64_t n = last ? nUsed - at : chunk;
      const std::int64_t limit = last ? n : n - L;
      if (!ReadAt(static_cast<std::int32_t>(at), buffer.Bytes(), static_cast<std::int32_t>(n))) {
        MsgShow(Variant("I/O fault whilst creating index, cancelling"));
        return false;
      }
      const char* bytes = buffer.Bytes();
      std::int64_t i = 0;
      while (i < limit) {
        const void* hit = std::memchr(bytes + i, lineBreak[0], static_cast<std::size_t>(limit - i));
        if (!hit) break;
        const std::int64_t j = static_cast<const char*>(hit) - bytes;
        if (j + L <= n && std::memcmp(bytes + j + 1, lineBreak + 1, static_cast<std::size_t>(L - 1)) == 0) {
          AddLineRecord(static_cast<std::int32_t>(at + j + L), 0, kScanGrowth);
          i = j + L;
        } else {
          i = j + 1;
        }
      }
      at += std::max(i, limit);
    }
  }
  if (nUsed > Start(nLast + 1)) AddLineRecord(nUsed, lfNoTerminator, kTrailGrowth);
  aLines.resize(static_cast<std::size_t>(nLast) + kScanSlack);
  return true;
}

bool THdStrings::ReadAt(std::int32_t pos, void* buffer, std::int32_t count) {
  if (oStore->Seek(pos, soFromBeginning) != pos) return false;
  return oStore->Read(buffer, count) == count;
}

bool THdStrings::WriteAt(std::int32_t pos, const void* buffer, std::int32_t count) {
  if (oStore->Seek(pos, soFromBeginning) != pos) return false;
  return oStore->Write(buffer, count) == count;
}

// ---- storage kinds

std::unique_ptr<TFileStream> THdStrings::CreateTempFile() {
  for (std::uint32_t n = 0; n <= kTempCounterLimit; ++n) {
    const std::string name = sTempPath + (n == 0 ? std::string("xoStr31.Txt") : "xoStr31_" + std::to_string(n) + ".Txt");
    // The folder may be shared: the copy of the text is for this user alone.
    std::unique_ptr<TFileStream> stream = TFileStream::CreateNew(name, 0600);
    if (stream) {
      sTempFile = name;
      sOwnTempFile = name;
      return stream;
    }
    if (errno != EEXIST) return nullptr;
  }
  return nullptr;
}

void THdStrings::DeleteOwnTempFile() {
  if (sOwnTempFile.empty()) return;
  ::unlink(sOwnTempFile.c_str());
  sOwnTempFile.clear();
}

std::unique_ptr<TStream> THdStrings::OpenTextFileStore(std::string& createdFile) {
  if (sFileName.empty()) return nullptr;
  if (VarFileExists(Variant(sFileName), 0)) {
    try {
      auto stream = std::make_unique<TFileStream>(sFileName, fmStoreUpdate);
      if (!FitsInt32(stream->Size64())) return nullptr;  // its offsets would not fit the index
      return stream;
    } catch (const Exception&) {
      return nullptr;
    }
  }
  std::unique_ptr<TFileStream> stream = TFileStream::CreateNew(sFileName);
  if (stream) createdFile = sFileName;
  return stream;
}

std::unique_ptr<TStream> THdStrings::MakeStore(std::int32_t kind, std::string& createdFile) {
  switch (kind) {
    case 0: return std::make_unique<TMemoryStream>();
    case 1: {
      // The names are taken over only once the text is in the new file.
      const std::string previousTemp = sTempFile, previousOwn = sOwnTempFile;
      std::unique_ptr<TStream> stream = CreateTempFile();
      if (stream) createdFile = sTempFile;
      sTempFile = previousTemp;
      sOwnTempFile = previousOwn;
      return stream;
    }
    case 2: return OpenTextFileStore(createdFile);
    default: return nullptr;
  }
}

bool THdStrings::CopyInto(TStream& fresh) {
  try {
    const std::int32_t size = oStore->Size();
    if (size == 0) return true;
    oStore->SetPosition(0);
    fresh.SetPosition(0);
    fresh.CopyFrom(*oStore, size);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

bool THdStrings::EnsureStore() {
  if (!oStore) SetStorage(nStorage);
  if (!oStore) bError = true;
  return oStore != nullptr;
}

bool THdStrings::SetStorage(std::int32_t kind) {
  if (oStore && nStorage == kind) return true;
  std::string createdFile;
  std::unique_ptr<TStream> fresh = MakeStore(kind, createdFile);
  if (!fresh) {
    if (oStore) return false;
    nStorage = kind;
    return true;
  }
  if (oStore) {
    if (!CopyInto(*fresh)) {
      fresh.reset();
      if (!createdFile.empty()) ::unlink(createdFile.c_str());
      return false;
    }
    TrimFileStore();
    oStore.reset();
  }
  if (nStorage == 1) DeleteOwnTempFile();
  if (kind == 1) sTempFile = sOwnTempFile = createdFile;
  oStore = std::move(fresh);
  nStorage = kind;
  return true;
}

void THdStrings::SetStorageOption(int kind, int value) {
  if (kind == 0 && value != nStorage) SetStorage(value);
  if (kind == 1) nPreExtend = value;
}

bool THdStrings::GetOption(int kind) const {
  if (kind == 0) return bOption0;
  if (kind == 1) return bOption1;
  const CompareOption* option = CompareOptionOf(kind);
  return option && (nCompareFlags & option->flag) != 0;
}

void THdStrings::SetOption(int kind, bool value) {
  if (kind == 0) bOption0 = value;
  if (kind == 1) bOption1 = value;
  const CompareOption* option = CompareOptionOf(kind);
  if (!option) return;
  if (value) nCompareFlags |= option->flag;
  else nCompareFlags &= ~option->flag;
}

std::string THdStrings::GetPath(int kind) const {
  switch (kind) {
    case 0: return sFileName;
    case 1: return sTempPath;
    case 2: return sTempFile;
    default: return std::string();
  }
}

void THdStrings::SetPath(int kind, const std::string& path) {
  switch (kind) {
    case 0: sFileName = path; break;
    case 1: sTempPath = path; break;
    case 2: sTempFile = path; break;
    default: break;
  }
}

void THdStrings::Reserved1() {}
void THdStrings::Reserved2() {}
void THdStrings::Reserved3() {}
void THdStrings::Reserved4() {}

// ---- editing

void THdStrings::SetUpdateState(bool updating) {
  if (updating) DoBeginUpdate();
  else DoEndUpdate();
}

void THdStrings::DoBeginUpdate() {}
void THdStrings::DoEndUpdate() {}

int THdStrings::Add(const std::string& s) { return InsertItem(-1, s, nullptr); }

int THdStrings::AddObject(const std::string& s, TObject* object) { return InsertItem(-1, s, object); }

void THdStrings::Insert(int index, const std::string& s) { InsertItem(index, s, nullptr); }

void THdStrings::RemoveRecord(std::int32_t index) {
  std::copy(aLines.begin() + index + 1, aLines.begin() + nLast + 1, aLines.begin() + index);
  --nLast;
}

int THdStrings::InsertItem(int index, const std::string& s, TObject* object) {
  bError = false;
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  if (nLast + 1 >= INT32_MAX || !FitsInt32(static_cast<std::int64_t>(nUsed) + len + 2 * nLineBreakLen)) {
    bError = true;
    return -1;
  }
  if (!EnsureStore()) return -1;
  const std::int32_t last = nLast + 1;
  if (index < 0 || index > last) index = last;
  if (static_cast<std::size_t>(last) >= aLines.size()) aLines.resize(static_cast<std::size_t>(last) + kInsertGrowth);
  std::copy_backward(aLines.begin() + index, aLines.begin() + last, aLines.begin() + last + 1);
  nLast = last;
  aLines[index] = recLine{Start(index), 0, 0, 0, 0, object};
  const bool stored = index < nLast ? InsertInMiddle(index, s) : AppendLine(index, s);
  if (stored) return index;
  bError = true;
  return -1;
}

// Opens a gap at the line's start and writes the line there; undone on any failure.
bool THdStrings::InsertInMiddle(std::int32_t index, const std::string& s) {
  const std::int32_t delta = static_cast<std::int32_t>(s.size()) + nLineBreakLen;
  Shift opened = Shift::Unchanged;
  try {
    opened = ShiftLines(index, delta);
  } catch (const Exception&) {
  }
  if (opened == Shift::Rebuilt) return false;
  if (opened == Shift::Unchanged) {
    RemoveRecord(index);
    return false;
  }
  const std::string bytes = s + sLineBreak;
  bool written = false;
  try {
    written = WriteAt(Start(index), bytes.data(), delta);
  } catch (const Exception&) {
  }
  if (written) return true;
  if (ShiftLines(index, -delta) != Shift::Moved) {
    RebuildIndexFromStore();
    return false;
  }
  RemoveRecord(index);
  return false;
}

// Writes the line at the end of the text, after a terminator for a last line that had none.
bool THdStrings::AppendLine(std::int32_t index, const std::string& s) {
  const bool closesPrevious = index > 0 && (aLines[index - 1].Flags & lfNoTerminator);
  const std::string bytes = (closesPrevious ? sLineBreak : std::string()) + s + sLineBreak;
  const std::int32_t pos = Start(index);
  bool written = false;
  try {
    written = WriteAt(pos, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  } catch (const Exception&) {
  }
  if (!written) {
    RemoveRecord(index);  // the bytes written lie behind the text, as spare bytes
    return false;
  }
  if (closesPrevious) {
    aLines[index - 1].Flags &= static_cast<std::uint8_t>(~lfNoTerminator);
    aLines[index - 1].EndPos += nLineBreakLen;
  }
  nUsed = pos + static_cast<std::int32_t>(bytes.size());
  aLines[index].EndPos = nUsed;
  return true;
}

void THdStrings::Put(int index, const std::string& s) {
  if (index < 0 || index > nLast) return;
  const std::int32_t start = Start(index);
  const std::int32_t old = aLines[index].EndPos - start;
  const std::int64_t delta64 = static_cast<std::int64_t>(s.size()) + nLineBreakLen - old;
  if (!FitsInt32(static_cast<std::int64_t>(nUsed) + delta64)) {
    bError = true;
    return;
  }
  const std::int32_t delta = static_cast<std::int32_t>(delta64);
  // The old bytes, to put back when the new ones cannot be written.
  std::string oldBytes(static_cast<std::size_t>(old), '\0');
  Shift moved = Shift::Unchanged;
  try {
    if (ReadAt(start, oldBytes.data(), old)) moved = ShiftLines(index, delta);
  } catch (const Exception&) {
  }
  if (moved != Shift::Moved) {
    bError = true;
    return;
  }
  const std::string bytes = s + sLineBreak;
  bool written = false;
  try {
    written = WriteAt(start, bytes.data(), static_cast<std::int32_t>(bytes.size()));
  } catch (const Exception&) {
  }
  if (written) {
    aLines[index].Flags &= static_cast<std::uint8_t>(~lfNoTerminator);
    return;
  }
  bError = true;
  bool restored = false;
  try {
    restored = ShiftLines(index, -delta) == Shift::Moved && WriteAt(start, oldBytes.data(), old);
  } catch (const Exception&) {
  }
  if (!restored) RebuildIndexFromStore();
}

void THdStrings::Delete(int index) {
  if (index < 0 || index > nLast) return;
  const std::int32_t length = aLines[index].EndPos - Start(index);
  Shift moved = Shift::Unchanged;
  try {
    moved = ShiftLines(index, -length);
  } catch (const Exception&) {
  }
  if (moved != Shift::Moved) {
    bError = true;
    return;
  }
  RemoveRecord(index);
}

// The copy goes in first and the line leaves after it, so a failure at either step keeps the line.
void THdStrings::Move(int currentIndex, int newIndex) {
  if (currentIndex < 0 || currentIndex > nLast) return;
  if (newIndex < 0 || newIndex > nLast) newIndex = nLast;  // as the platform list: to the end
  if (currentIndex == newIndex) return;
  const std::string s = Get(currentIndex);
  TObject* object = GetObject(currentIndex);
  const int copyAt = newIndex > currentIndex ? newIndex + 1 : newIndex;
  const int lineAt = newIndex > currentIndex ? currentIndex : currentIndex + 1;
  if (InsertItem(copyAt, s, object) < 0) return;
  Delete(lineAt);
  if (!bError) return;
  Delete(copyAt);  // the line stayed: its copy goes again, or stays doubled rather than lost
  bError = true;
}

void THdStrings::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 > nLast || index2 < 0 || index2 > nLast || index1 == index2) return;
  BeginUpdate();
  bError = false;
  const std::string text1 = Get(index1), text2 = Get(index2);
  Put(index1, text2);
  if (!bError) {
    Put(index2, text1);
    if (bError) Put(index1, text1);  // back, so neither line is doubled
  }
  const bool failed = bError;
  if (!failed) {
    TObject* object1 = GetObject(index1);
    PutObject(index1, GetObject(index2));
    PutObject(index2, object1);
  }
  bError = failed;
  EndUpdate();
}

int THdStrings::AppendBuffer(const char* buffer, std::int32_t count, std::int32_t) {
  if (!buffer || count < 1) return -1;
  if (!FitsInt32(static_cast<std::int64_t>(nUsed) + count)) {
    bError = true;
    return -1;
  }
  if (!EnsureStore()) return -1;
  try {
    if (oStore->Size() < static_cast<std::int64_t>(nUsed) + count + 16) Grow(count);
    if (!WriteAt(nUsed, buffer, count)) {
      bError = true;
      return -1;
    }
    // A last line without terminator goes on with the new bytes: it is scanned again.
    const bool continues = nLast >= 0 && (aLines[nLast].Flags & lfNoTerminator);
    const std::int32_t keep = continues ? nLast : nLast + 1;
    TObject* continuedObject = continues ? aLines[nLast].Obj : nullptr;
    nUsed += count;
    if (!ScanLines(keep)) bError = true;
    else if (continues) aLines[keep].Obj = continuedObject;
  } catch (const Exception&) {
    bError = true;
  }
  return -1;
}

void THdStrings::SetTextBuffer(const std::string& text) {
  Clear();
  if (!text.empty()) AppendBuffer(text.data(), static_cast<std::int32_t>(text.size()), -1);
}

void THdStrings::TruncateStream() {
  if (!oStore) return;
  try {
    if (oStore->Size() > nUsed) oStore->SetSize(nUsed);
  } catch (const Exception&) {
    bError = true;
  }
}

// ---- moving the tail

bool THdStrings::ShiftTail(std::int32_t index, std::int32_t delta) { return ShiftLines(index, delta) == Shift::Moved; }

// The buffer follows the share of free memory at each shift: regrown when the tail needs more,
// cut back when the share has fallen below it. Never fewer than one byte per block.
bool THdStrings::FitShiftBuffer(std::int64_t share, std::int32_t tail) {
  const std::int64_t wanted = std::max<std::int64_t>(1, std::min<std::int64_t>(share, tail));
  const std::int64_t have = static_cast<std::int64_t>(aShiftBuf.size()) - 1;
  if (have >= wanted && have <= std::max<std::int64_t>(share, 1)) return true;
  try {
    std::vector<std::uint8_t>().swap(aShiftBuf);
    aShiftBuf.resize(static_cast<std::size_t>(wanted) + 1);
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

THdStrings::Shift THdStrings::ShiftLines(std::int32_t index, std::int32_t delta) {
  if (delta == 0) return Shift::Moved;
  if (index < 0 || index > nLast || !oStore) return Shift::Unchanged;
  if (!FitsInt32(static_cast<std::int64_t>(nUsed) + delta)) return Shift::Unchanged;
  const std::int32_t endPos = aLines[index].EndPos;
  const std::int32_t tail = nUsed - endPos;
  std::string aside;
  if (tail > 0 && !AdmitShift(endPos, tail, delta, aside)) return Shift::Unchanged;
  const std::int64_t size = oStore->Size();
  const std::int64_t need = static_cast<std::int64_t>(nUsed) + delta + nGrowBy - size;
  if (size < static_cast<std::int64_t>(nUsed) + delta) Grow(static_cast<std::int32_t>(std::min<std::int64_t>(need, INT32_MAX)));
  if (tail > 0) {
    const Shift moved = MoveTailOrUndo(endPos, tail, delta, aside);
    if (moved != Shift::Moved) return moved;
  }
  nUsed += delta;
  for (std::int32_t i = index; i <= nLast; ++i) aLines[i].EndPos += delta;
  return Shift::Moved;
}

// A shift beyond the buffer's share of free memory gets the buffer message. Toward the start the
// bytes the move will write over in front of the tail are kept aside, to put back if it fails.
bool THdStrings::AdmitShift(std::int32_t endPos, std::int32_t tail, std::int32_t delta, std::string& aside) {
  const std::int32_t distance = delta < 0 ? -delta : delta;
  const std::int64_t share = FreeMemoryShare(nBufferPercent);
  if (distance > share || !FitShiftBuffer(share, tail)) {
    MsgShowCaption(Variant(kBufferMessage), Variant(kShiftCaption));
    return false;
  }
  if (delta > 0) return true;
  aside.resize(static_cast<std::size_t>(std::min(distance, tail)));
  return ReadAt(endPos + delta, aside.data(), static_cast<std::int32_t>(aside.size()));
}

THdStrings::Shift THdStrings::MoveTailOrUndo(std::int32_t endPos, std::int32_t tail, std::int32_t delta,
                                             const std::string& aside) {
  BlockFault fault;
  try {
    if (MoveBlocks(endPos, tail, delta, &fault)) return Shift::Moved;
  } catch (const Exception&) {
  }
  try {
    if (UndoMove(endPos, delta, fault, aside)) return Shift::Unchanged;
  } catch (const Exception&) {
  }
  RebuildIndexFromStore();
  return Shift::Rebuilt;
}

// Moves [from, from + count) by delta in blocks of the shift buffer: front first toward the start,
// back first toward the end, so no byte is overwritten before it is read. On a short transfer the
// failing block is noted in fault (when given) and the move stops.
bool THdStrings::MoveBlocks(std::int32_t from, std::int32_t count, std::int32_t delta, BlockFault* fault) {
  const std::int32_t block = static_cast<std::int32_t>(aShiftBuf.size()) - 1;
  std::uint8_t* buffer = aShiftBuf.data();
  const std::int32_t end = from + count;
  std::int32_t front = from, back = end;
  while (front < back) {
    const std::int32_t n = std::min(block, back - front);
    const std::int32_t pos = delta < 0 ? front : back - n;
    if (fault) *fault = BlockFault{pos, n, 0};
    if (!ReadAt(pos, buffer, n)) return false;
    if (oStore->Seek(pos + delta, soFromBeginning) != pos + delta) return false;
    const std::int32_t written = oStore->Write(buffer, n);
    if (fault) fault->written = std::max(written, 0);
    if (written != n) return false;
    if (delta < 0) front += n;
    else back -= n;
  }
  return true;
}

// Puts the text back as it was before a move that stopped at the block in fault: that block from
// the buffer, the blocks already moved back to their places, then the bytes kept aside.
bool THdStrings::UndoMove(std::int32_t from, std::int32_t delta, const BlockFault& fault, const std::string& aside) {
  // The stopped block's own bytes that its partial write covered come back from the buffer.
  const std::int32_t overStart = std::max(fault.pos, fault.pos + delta);
  const std::int32_t overEnd = std::min(fault.pos + fault.count, fault.pos + delta + fault.written);
  if (overEnd > overStart && !WriteAt(overStart, aShiftBuf.data() + (overStart - fault.pos), overEnd - overStart))
    return false;
  if (delta < 0) {
    const std::int32_t movedCount = fault.pos - from;
    if (movedCount == 0 && fault.written == 0) return true;  // nothing was written over yet
    if (movedCount > 0 && !MoveBlocks(from + delta, movedCount, -delta, nullptr)) return false;
    return aside.empty() || WriteAt(from + delta, aside.data(), static_cast<std::int32_t>(aside.size()));
  }
  const std::int32_t movedFrom = fault.pos + fault.count;
  const std::int32_t movedCount = nUsed - movedFrom;
  return movedCount <= 0 || MoveBlocks(movedFrom + delta, movedCount, -delta, nullptr);
}

// The last resort when a failed move cannot be undone: the index is made again from the bytes
// the store now holds.
void THdStrings::RebuildIndexFromStore() {
  bError = true;
  ScanLines(0);
}

// ---- files, the line-index cache, sorting and search

namespace {

constexpr char kIndexMagic[6] = {'V', 's', 'I', 'n', 'd', '\0'};
constexpr std::int64_t kIndexHeaderSize = 10, kIndexRecordSize = 14;
constexpr std::int64_t kRecordsPerTransfer = 65536;
constexpr std::int32_t kSampleStep = 50;
constexpr std::uint8_t kExactBytes = 0x20;

const char* const kSaveCaption = "HdStrings - Save";
const char* const kSaveAsCaption = "HdStrings - Save As";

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

bool SameFile(const WIN32_FIND_DATAA& a, const WIN32_FIND_DATAA& b) {
  return a.nDevice == b.nDevice && a.nInode == b.nInode;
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

// The text file's three times onto its cache, so that the cache counts as current.
void CopyFileTimes(const std::string& cacheName, const WIN32_FIND_DATAA& text) {
  try {
    TFileStream cache(cacheName, fmOpenWrite | fmShareDenyNone);
    if (!SetFileTime(cache.Handle(), &text.ftCreationTime, &text.ftLastAccessTime, &text.ftLastWriteTime))
      ShowSystemError(-1);
  } catch (const Exception&) {
    // the cache keeps its own times and will not match the text
  }
}

// The stream's size, a file's in 64 bits so that one beyond 2 GiB does not wrap; -1 when a file
// cannot be measured.
std::int64_t StreamSize(TStream& stream) {
  if (auto* file = dynamic_cast<THandleStream*>(&stream)) return file->Size64();
  return stream.Size();
}

bool IsUpperLatin1(std::uint8_t c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDD);
}

bool IsLowerLatin1(std::uint8_t c) { return (c >= 0x61 && c <= 0x7A) || (c >= 0xDE && c <= 0xF6) || c >= 0xF8; }

}  // namespace

std::string IndexFileName(const std::string& textName, const std::string& indexDir) {
  const std::size_t cut = textName.find_last_of(std::string(".") + PathDelim);
  const std::string base = cut != std::string::npos && textName[cut] == '.' ? textName.substr(0, cut) : textName;
  if (indexDir.empty()) return base + ".Rni";
  const std::string folder = indexDir.back() == PathDelim ? indexDir : indexDir + PathDelim;
  return folder + base.substr(base.rfind(PathDelim) + 1) + ".Rni";
}

std::int8_t CompareLatin1(const std::string& a, const std::string& b, std::uint8_t options) {
  if (a.empty()) return b.empty() ? 0 : -1;
  if (b.empty()) return 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint8_t>(a[i]);
    const auto y = static_cast<std::uint8_t>(b[i]);
    if (x == y) continue;
    if (options & kExactBytes) return x > y ? 1 : -1;
    int folded = y;
    if (IsUpperLatin1(x) && IsLowerLatin1(y)) folded = y - 0x20;
    else if (!IsUpperLatin1(x) && IsUpperLatin1(y)) folded = y + 0x20;
    if (x == folded) continue;
    return x > folded ? 1 : -1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// -- the platform list's files and streams

void THdStrings::LoadFromFile(const std::string& fileName) { OpenFile(fileName.empty() ? sFileName : fileName, false); }

void THdStrings::SaveToFile(const std::string& fileName) { SaveFile(fileName); }

void THdStrings::LoadFromStream(TStream& stream) {
  std::int64_t size = -1;
  try {
    size = StreamSize(stream);
    if (size <= 0 || !FitsInt32(size) || stream.Position() >= size) return;
  } catch (const Exception&) {
    return;
  }
  if (auto* memory = dynamic_cast<TMemoryStream*>(&stream)) {
    Clear();
    AppendBuffer(memory->Memory(), static_cast<std::int32_t>(size), -1);
    return;
  }
  TMemoryStream copy;
  copy.CopyFrom(stream, 0);  // the whole stream from its start, as for memory streams
  Clear();
  AppendBuffer(copy.Memory(), copy.Size(), -1);
}

void THdStrings::SaveToStream(TStream& stream) const {
  if (!oStore) return;
  oStore->SetPosition(0);
  if (nUsed > 0) stream.CopyFrom(*oStore, nUsed);
}

// -- attaching a file

void THdStrings::SwapText(TextState& other) {
  std::swap(oStore, other.store);
  std::swap(nUsed, other.used);
  std::swap(nLast, other.last);
  std::swap(aLines, other.lines);
}

// Releases the current text (its owned objects, a file store cut to the text, the own temporary
// file) and puts the incoming one in its place.
void THdStrings::AdoptText(TextState& incoming, const std::string& createdTemp) {
  Clear();
  TrimFileStore();
  oStore.reset();
  if (nStorage == 1) {
    DeleteOwnTempFile();
    sTempFile = sOwnTempFile = createdTemp;
  }
  SwapText(incoming);
}

std::unique_ptr<TStream> THdStrings::CopyIntoNewStore(TFileStream& source, std::int32_t size,
                                                      std::string& createdTemp) {
  std::unique_ptr<TStream> store = MakeStore(nStorage, createdTemp);
  if (!store) return nullptr;
  try {
    store->SetSize(size);
    store->SetPosition(0);
    source.SetPosition(0);
    if (size > 0) store->CopyFrom(source, size);
    return store;
  } catch (const Exception&) {
    store.reset();
    if (!createdTemp.empty()) DeleteFileA(createdTemp.c_str());
    createdTemp.clear();
    return nullptr;
  }
}

bool THdStrings::OpenFile(const std::string& fileName, bool readOnly) {
  WIN32_FIND_DATAA found;
  if (!VarFindFile(Variant(fileName), found, 0)) {
    if (nStorage == 0) {
      TextState empty;
      empty.store = std::make_unique<TMemoryStream>();
      AdoptText(empty, std::string());
      return false;
    }
    if (!TFileStream::CreateNew(fileName)) return false;
  }
  const bool sharedRead = readOnly || (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY);
  std::unique_ptr<TFileStream> source;
  try {
    source = std::make_unique<TFileStream>(fileName, sharedRead ? fmStoreSharedRead : fmStoreUpdate);
  } catch (const Exception&) {
    return false;
  }
  const std::int64_t size = source->Size64();
  if (!FitsInt32(size)) return false;  // its offsets would not fit the index

  std::string createdTemp;
  TextState incoming;
  incoming.used = static_cast<std::int32_t>(size);
  if (nStorage == 2) incoming.store = std::move(source);
  else incoming.store = CopyIntoNewStore(*source, incoming.used, createdTemp);
  source.reset();
  if (!incoming.store) return false;

  SwapText(incoming);
  const bool indexed = LoadIndex(fileName) || BuildIndex(-1);
  SwapText(incoming);
  if (!indexed) {
    incoming.store.reset();
    if (!createdTemp.empty()) DeleteFileA(createdTemp.c_str());
    return false;
  }
  AdoptText(incoming, createdTemp);
  sFileName = fileName;
  rFindData = found;
  return true;
}

// -- saving

bool THdStrings::ReadText(std::string& text) {
  try {
    text.resize(static_cast<std::size_t>(nUsed));
    oStore->SetPosition(0);
    oStore->ReadBuffer(text.data(), nUsed);
    return true;
  } catch (const Exception&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

namespace {

// Whether the destination could be opened as the text store opens it: an existing file in update
// mode (not while another store holds it), a missing one created empty (then `created`).
bool DestinationOpens(const std::string& name, bool exists, bool& created) {
  created = false;
  if (!exists) return created = TFileStream::CreateNew(name) != nullptr;
  try {
    TFileStream probe(name, fmStoreUpdate);
    return true;
  } catch (const Exception&) {
    return false;
  }
}

// The saved file as a kind-2 store: in update mode, or held without sharing when the save made it.
std::unique_ptr<TStream> OpenSavedStore(const std::string& name, bool created) {
  try {
    return std::make_unique<TFileStream>(name, created ? fmOpenReadWrite | fmShareExclusive : fmStoreUpdate);
  } catch (const Exception&) {
    return nullptr;
  }
}

}  // namespace

bool THdStrings::SaveFile(const std::string& fileName) {
  if (!oStore) return false;
  if (fileName.empty() && nStorage == 2) return true;
  const std::string name = fileName.empty() ? sFileName : fileName;
  WIN32_FIND_DATAA found;
  const bool exists = VarFindFile(Variant(name), found, 0);
  if (found.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
    MsgShowCaption(Variant("File [" + name + "] is write protected, can't save."), Variant(kSaveCaption));
    return false;
  }
  // The attached file is known by device and inode: names here are case-sensitive.
  WIN32_FIND_DATAA attached;
  const bool isAttached = exists && !sFileName.empty() && VarFindFile(Variant(sFileName), attached, 0) &&
                          SameFile(found, attached);
  if (exists && !isAttached &&
      MsgAsk(Variant("File [" + name + "] exists, overwrite ?"), Variant(kSaveAsCaption),
             MB_OKCANCEL | MB_ICONEXCLAMATION) == IDCANCEL)
    return false;
  if (isAttached && nStorage == 2) return true;

  bool created = false;
  if (!DestinationOpens(name, exists, created)) {
    MsgShowCaption(Variant("Failed to open file " + name), Variant(kSaveCaption));
    return false;
  }
  std::string text;
  if (!ReadText(text) || !ReplaceFileBytes(name, text)) {
    if (created) DeleteFileA(name.c_str());
    MsgShowCaption(Variant("Copy to" + name + "failed"), Variant(kSaveCaption));
    return false;
  }
  std::unique_ptr<TStream> saved;
  if (nStorage == 2 && !(saved = OpenSavedStore(name, created))) {
    MsgShowCaption(Variant("Failed to open file " + name), Variant(kSaveCaption));
    return false;
  }
  sFileName = name;
  SaveIndex(true);
  if (saved) {
    TrimFileStore();
    oStore = std::move(saved);
  }
  return true;
}

// -- the line-index cache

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

// Header and records, each write's count compared; a cache cut short is removed.
bool THdStrings::WriteIndexFile(const std::string& cacheName, bool present) {
  bool whole = true;
  try {
    TFileStream out(cacheName, present ? fmOpenWrite | fmShareDenyNone : fmStoreCreate);
    std::string bytes(kIndexMagic, sizeof kIndexMagic);
    PutLittleEndian(bytes, static_cast<std::uint32_t>(nLast), 4);
    whole = WriteWhole(out, bytes);
    for (std::int64_t done = 0; whole && done <= nLast;) {
      const std::int64_t n = std::min<std::int64_t>(nLast + 1 - done, kRecordsPerTransfer);
      bytes.clear();
      for (std::int64_t i = 0; i < n; ++i) PutRecord(bytes, aLines[static_cast<std::size_t>(done + i)]);
      whole = WriteWhole(out, bytes);
      done += n;
    }
  } catch (const Exception&) {
    return false;
  }
  if (!whole) DeleteFileA(cacheName.c_str());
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
  if (!WriteIndexFile(cacheName, present)) return false;
  CopyFileTimes(cacheName, text);
  return true;
}

// -- sorting and search

void THdStrings::BuildSortIndexAll() { BuildSortIndex(std::string(), -1, -1); }

void THdStrings::BuildSortIndex(const std::string&, std::int32_t, std::int32_t) {
  if (oSamples) oSamples->Clear();
  else oSamples = std::make_unique<TStringList>();
  aSortIndex.assign(static_cast<std::size_t>(nLast + 1), recSortIdx{});
  std::int32_t placed = -1, line = 0;
  try {
    for (line = 0; line <= nLast; ++line) PlaceInSortIndex(line, placed);
  } catch (const std::exception&) {
    MsgShow(Variant("Rec : " + IntToStr(line)));
  }
}

// Insertion by a linear walk: empty lines go to the front, equal lines keep their text order.
void THdStrings::PlaceInSortIndex(std::int32_t line, std::int32_t& last) {
  const std::string s = Get(line);
  std::int32_t at = s.empty() ? 0 : last + 1;
  for (std::int32_t k = 0; !s.empty() && k <= last; ++k) {
    const std::string t = Get(aSortIndex[static_cast<std::size_t>(k)].LineIndex);
    if (!t.empty() && CompareLatin1(s, t, 0) == -1) {
      at = k;
      break;
    }
  }
  std::copy_backward(aSortIndex.begin() + at, aSortIndex.begin() + last + 1, aSortIndex.begin() + last + 2);
  ++last;
  recSortIdx& record = aSortIndex[static_cast<std::size_t>(at)];
  record = recSortIdx{line, -1, at};
  if (last % kSampleStep != 0) return;
  record.SampleIndex = oSamples->Count();
  oSamples->AddObject(s, TStrings::IntToObject(line));
}

bool THdStrings::LineMatches(std::int32_t index, const void* text, std::int32_t len, bool wide,
                             std::uint32_t flags) const {
  const std::string line = Get(index);
  if (!wide)
    return CompareStringA(LOCALE_USER_DEFAULT, flags, static_cast<const char*>(text), len, line.data(),
                          static_cast<int>(line.size())) == CSTR_EQUAL;
  const std::u16string wideLine = AnsiToWide(line);
  return CompareStringW(LOCALE_USER_DEFAULT, flags, static_cast<const WCHAR*>(text), len, wideLine.data(),
                        static_cast<int>(wideLine.size())) == CSTR_EQUAL;
}

int THdStrings::IndexOfRange(const std::string& s, std::int32_t from, std::int32_t to) {
  if (s.empty()) return -1;
  if (from < 0) from = 0;
  if (to < 0) to = nLast;
  const std::int32_t end = std::min(std::max(from, to), nLast);  // never past the last line
  for (std::int32_t i = from; i <= end; ++i)
    if (LineMatches(i, s.data(), static_cast<std::int32_t>(s.size()), false, nCompareFlags)) return i;
  return -1;
}

int THdStrings::FindValue(const Variant& value, std::uint32_t cmpFlags, std::int32_t start, std::int32_t end) {
  const std::string& text = value.AsString();
  switch (value.VarType()) {
    case varOleStr:
    case varStrArg: {
      const std::u16string wide = AnsiToWide(text);
      return SearchRange(wide.data(), static_cast<std::int32_t>(wide.size()), true, cmpFlags, start, end);
    }
    case varString:
      return SearchRange(text.data(), static_cast<std::int32_t>(text.size()), false, cmpFlags, start, end);
    default:
      return -1;
  }
}

int THdStrings::SearchRange(const void* text, std::int32_t len, bool wide, std::uint32_t cmpFlags, std::int32_t start,
                            std::int32_t end) {
  if (!text || len < 1) return -1;
  if (end > start) {
    for (std::int32_t i = std::max(start, 0); i <= std::min(end, nLast); ++i)
      if (LineMatches(i, text, len, wide, cmpFlags)) return i;
    return -1;
  }
  for (std::int32_t i = std::min(start, nLast); i >= std::max(end, 0); --i)
    if (LineMatches(i, text, len, wide, cmpFlags)) return i;
  return -1;
}
