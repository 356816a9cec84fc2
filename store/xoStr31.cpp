#include "store/xoStr31.h"

#include "store/xoStr31Shared.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace {

constexpr std::int32_t kGrowBy = 1048576;
constexpr std::uint8_t kBufferPercent = 15;
constexpr std::uint8_t kChunkPercent = 20;
// The scan's chunk must stay longer than the line break, or a pass would not advance.
constexpr std::int64_t kMinChunk = 16;
constexpr std::size_t kScanGrowth = 500000, kTrailGrowth = 10, kScanSlack = 100, kInsertGrowth = 50;
constexpr std::uint32_t kTempCounterLimit = 65535;
// Texts move between stores and files in blocks of this size, never whole.
constexpr std::int32_t kCopyBlock = 65536;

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


// Runs a step of an edit: a failure the store raises, or memory that cannot be had, fails the step.
template <class Result, class Step>
Result Guarded(Result onFailure, Step step) {
  try {
    return step();
  } catch (const std::exception&) {
    return onFailure;
  }
}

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
  nStorage = skMemory;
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
  if (nStorage == skTextFile) return;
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
  const std::int32_t len = LineLength(index);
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
    const std::string name =
        JoinedPath(sTempPath, n == 0 ? std::string("xoStr31.Txt") : "xoStr31_" + std::to_string(n) + ".Txt");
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
  DeleteFileA(sOwnTempFile);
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
    case skMemory: return std::make_unique<TMemoryStream>();
    case skTempFile: {
      // The names are taken over only once the text is in the new file.
      const std::string previousTemp = sTempFile, previousOwn = sOwnTempFile;
      std::unique_ptr<TStream> stream = CreateTempFile();
      if (stream) createdFile = sTempFile;
      sTempFile = previousTemp;
      sOwnTempFile = previousOwn;
      return stream;
    }
    case skTextFile: return OpenTextFileStore(createdFile);
    default: return nullptr;
  }
}

bool THdStrings::CopyText(std::int32_t from, const FileBytesSink& sink) {
  return Guarded(false, [&] {
    std::vector<char> block(static_cast<std::size_t>(std::min(kCopyBlock, std::max(nUsed - from, 0))));
    for (std::int32_t at = from; at < nUsed;) {
      const std::int32_t n = std::min(kCopyBlock, nUsed - at);
      if (!ReadAt(at, block.data(), n) || !sink(block.data(), static_cast<std::size_t>(n))) return false;
      at += n;
    }
    return true;
  });
}

// Whether the first `count` bytes of the file are those of the text.
bool THdStrings::FileStartsText(TStream& file, std::int32_t count) {
  return Guarded(false, [&] {
    const auto block = static_cast<std::size_t>(std::min(kCopyBlock, count));
    std::vector<char> mine(block), theirs(block);
    file.SetPosition(0);
    for (std::int32_t at = 0; at < count;) {
      const std::int32_t n = std::min(kCopyBlock, count - at);
      if (!ReadAt(at, mine.data(), n) || file.Read(theirs.data(), n) != n) return false;
      if (std::memcmp(mine.data(), theirs.data(), static_cast<std::size_t>(n)) != 0) return false;
      at += n;
    }
    return true;
  });
}

// The text into the new store; the spare bytes behind it carry nothing and stay behind. A text file
// that fails to take it holds what it held: where its bytes are the text's start, only the rest is
// written after them and cut off again on failure; otherwise its content is replaced as a save
// replaces it, and the file opened again.
bool THdStrings::CopyInto(std::unique_ptr<TStream>& fresh, std::int32_t kind) {
  if (!oStore || nUsed == 0) return true;
  const auto write = [&fresh](const char* data, std::size_t n) {
    return fresh->Write(data, static_cast<std::int32_t>(n)) == static_cast<std::int32_t>(n);
  };
  if (kind != skTextFile) {
    fresh->SetPosition(0);
    return CopyText(0, write);
  }
  const std::int32_t held = fresh->Size();
  if (held <= nUsed && FileStartsText(*fresh, held)) {
    if (fresh->Seek(held, soFromBeginning) == held && CopyText(held, write)) return true;
    try {
      fresh->SetSize(held);
    } catch (const Exception&) {
    }
    return false;
  }
  fresh.reset();
  if (!ReplaceFileWith(sFileName, nUsed, [this](const FileBytesSink& sink) { return CopyText(0, sink); }))
    return false;
  try {
    fresh = std::make_unique<TFileStream>(sFileName, fmStoreUpdate);
  } catch (const Exception&) {
    return false;
  }
  return fresh->Size() == nUsed;
}

// An empty text switched onto a file with bytes takes the file's text, indexed as an attached file's.
bool THdStrings::TakeFileText(TextState& incoming) {
  incoming.used = incoming.store->Size();
  SwapText(incoming);
  const bool indexed = LoadIndex(sFileName) || BuildIndex(-1);
  SwapText(incoming);
  return indexed;
}

bool THdStrings::EnsureStore() {
  if (!oStore) SwitchStorage(nStorage, false);
  if (!oStore) bError = true;
  return oStore != nullptr;
}

bool THdStrings::SetStorage(std::int32_t kind) { return SwitchStorage(kind, true); }

bool THdStrings::SwitchStorage(std::int32_t kind, bool takeFileText) {
  if (oStore && nStorage == kind) return true;
  std::string createdFile;
  TextState incoming;
  incoming.store = MakeStore(kind, createdFile);
  if (!incoming.store) {
    if (oStore) return false;
    nStorage = kind;
    return true;
  }
  const bool fileText = kind == skTextFile && nUsed == 0 && incoming.store->Size() > 0;
  const bool placed = fileText ? takeFileText && TakeFileText(incoming) : CopyInto(incoming.store, kind);
  if (!placed) {
    incoming.store.reset();
    if (!createdFile.empty()) DeleteFileA(createdFile);
    return false;
  }
  TrimFileStore();
  oStore.reset();
  if (nStorage == skTempFile) DeleteOwnTempFile();
  if (kind == skTempFile) sTempFile = sOwnTempFile = createdFile;
  if (fileText) SwapText(incoming);
  else oStore = std::move(incoming.store);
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

// A file cut shorter than the text behind the store's back takes no edit: the bytes it lost would
// come back as zeros.
bool THdStrings::HoldsItsText() {
  if (oStore && oStore->Size() >= nUsed) return true;
  bError = true;
  return false;
}

std::int32_t THdStrings::LineLength(std::int32_t index) const {
  const recLine& line = aLines[index];
  return line.EndPos - Start(index) - ((line.Flags & lfNoTerminator) ? 0 : nLineBreakLen);
}

// The line's bytes without its terminator; false when they cannot all be read or held.
bool THdStrings::ReadLine(std::int32_t index, std::string& text) {
  const std::int32_t len = LineLength(index);
  return Guarded(false, [&] {
    text.assign(static_cast<std::size_t>(len), '\0');
    return len == 0 || ReadAt(Start(index), text.data(), len);
  });
}

// The bytes of s, then the line break when terminated, at pos; written counts those that arrived.
bool THdStrings::WriteLine(std::int32_t pos, const std::string& s, bool terminated, std::int32_t& written) {
  written = 0;
  if (oStore->Seek(pos, soFromBeginning) != pos) return false;
  const std::int32_t len = static_cast<std::int32_t>(s.size());
  written = std::max(oStore->Write(s.data(), len), 0);
  if (written != len || !terminated) return written == len;
  const std::int32_t lineBreak = std::max(oStore->Write(sLineBreak.data(), nLineBreakLen), 0);
  written += lineBreak;
  return lineBreak == nLineBreakLen;
}

int THdStrings::InsertItem(int index, const std::string& s, TObject* object) {
  bError = false;
  const std::int64_t len = static_cast<std::int64_t>(s.size());
  if (nLast + 1 >= INT32_MAX || !FitsInt32(static_cast<std::int64_t>(nUsed) + len + 2 * nLineBreakLen)) {
    bError = true;
    return -1;
  }
  if (!EnsureStore() || !HoldsItsText()) return -1;
  const std::int32_t last = nLast + 1;
  if (index < 0 || index > last) index = last;
  const bool room = Guarded(false, [&] {
    if (static_cast<std::size_t>(last) >= aLines.size()) aLines.resize(static_cast<std::size_t>(last) + kInsertGrowth);
    return true;
  });
  if (!room) {
    bError = true;
    return -1;
  }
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
  const Shift opened = Guarded(Shift::Unchanged, [&] { return ShiftLines(index, delta); });
  if (opened == Shift::Rebuilt) return false;
  if (opened == Shift::Unchanged) {
    RemoveRecord(index);
    return false;
  }
  std::int32_t written = 0;
  if (Guarded(false, [&] { return WriteLine(Start(index), s, true, written); })) return true;
  // The tail comes back over the gap, and over whatever part of the line reached it.
  if (Guarded(Shift::Unchanged, [&] { return ShiftLines(index, -delta); }) != Shift::Moved) {
    RebuildIndexFromStore();
    return false;
  }
  RemoveRecord(index);
  return false;
}

// Writes the line at the end of the text, after a terminator for a last line that had none.
bool THdStrings::AppendLine(std::int32_t index, const std::string& s) {
  const bool closesPrevious = index > 0 && (aLines[index - 1].Flags & lfNoTerminator);
  const std::int32_t pos = Start(index);
  const std::int32_t at = closesPrevious ? pos + nLineBreakLen : pos;
  std::int32_t written = 0;
  const bool stored = Guarded(false, [&] {
    return (!closesPrevious || WriteAt(pos, sLineBreak.data(), nLineBreakLen)) && WriteLine(at, s, true, written);
  });
  if (!stored) {
    RemoveRecord(index);  // the bytes written lie behind the text, as spare bytes
    return false;
  }
  if (closesPrevious) {
    aLines[index - 1].Flags &= static_cast<std::uint8_t>(~lfNoTerminator);
    aLines[index - 1].EndPos += nLineBreakLen;
  }
  nUsed = at + written;
  aLines[index].EndPos = nUsed;
  return true;
}

void THdStrings::Put(int index, const std::string& s) {
  if (index < 0 || index > nLast) return;
  if (!PutLine(index, s, true)) bError = true;
}

// Replaces the line's bytes by s, with a terminator or, for the last line only, without one.
// Whole or not at all.
bool THdStrings::PutLine(std::int32_t index, const std::string& s, bool terminated) {
  if (!HoldsItsText()) return false;
  const std::int32_t start = Start(index);
  const std::int32_t old = aLines[index].EndPos - start;
  const std::int32_t tail = nUsed - aLines[index].EndPos;
  const std::int64_t delta64 = static_cast<std::int64_t>(s.size()) + (terminated ? nLineBreakLen : 0) - old;
  if (!FitsInt32(static_cast<std::int64_t>(nUsed) + delta64)) return false;
  const std::int32_t delta = static_cast<std::int32_t>(delta64);
  // The old bytes, to put back when the new ones cannot be written.
  std::string oldBytes;
  const Shift moved = Guarded(Shift::Unchanged, [&] {
    oldBytes.resize(static_cast<std::size_t>(old));
    return ReadAt(start, oldBytes.data(), old) ? ShiftLines(index, delta) : Shift::Unchanged;
  });
  if (moved != Shift::Moved) return false;
  std::int32_t written = 0;
  if (Guarded(false, [&] { return WriteLine(start, s, terminated, written); })) {
    if (terminated) aLines[index].Flags &= static_cast<std::uint8_t>(~lfNoTerminator);
    else aLines[index].Flags |= lfNoTerminator;
    return true;
  }
  // The old line was written over by the bytes that arrived, and toward the start by the tail's
  // first bytes; otherwise it is still in place once the tail is back.
  const bool overwritten = written > 0 || (delta < 0 && tail > 0);
  const bool restored = Guarded(false, [&] {
    return ShiftLines(index, -delta) == Shift::Moved && (!overwritten || WriteAt(start, oldBytes.data(), old));
  });
  if (!restored) RebuildIndexFromStore();
  return false;
}

void THdStrings::Delete(int index) {
  if (index < 0 || index > nLast) return;
  if (!DeleteLine(index)) bError = true;
}

bool THdStrings::DeleteLine(std::int32_t index) {
  if (!HoldsItsText()) return false;
  const std::int32_t length = aLines[index].EndPos - Start(index);
  if (Guarded(Shift::Unchanged, [&] { return ShiftLines(index, -length); }) != Shift::Moved) return false;
  RemoveRecord(index);
  return true;
}

// The copy goes in first and the line leaves after it, so a failure at either step keeps the line.
void THdStrings::Move(int currentIndex, int newIndex) {
  if (currentIndex < 0 || currentIndex > nLast) return;
  if (newIndex < 0 || newIndex > nLast) newIndex = nLast;  // as the platform list: to the end
  if (currentIndex == newIndex) return;
  std::string s;
  if (!ReadLine(currentIndex, s)) {
    bError = true;
    return;
  }
  TObject* object = GetObject(currentIndex);
  const int copyAt = newIndex > currentIndex ? newIndex + 1 : newIndex;
  const int lineAt = newIndex > currentIndex ? currentIndex : currentIndex + 1;
  // A copy appended after a last line without terminator gives it one.
  const bool closesLast = copyAt > nLast && (aLines[nLast].Flags & lfNoTerminator);
  if (InsertItem(copyAt, s, object) < 0) return;
  if (DeleteLine(lineAt)) return;
  bError = true;
  if (!DeleteLine(copyAt)) return;  // the copy stays: the line doubled rather than lost
  if (!closesLast) return;
  nUsed -= nLineBreakLen;  // the terminator the copy brought stays behind the text, as spare bytes
  aLines[nLast].EndPos = nUsed;
  aLines[nLast].Flags |= lfNoTerminator;
}

void THdStrings::Exchange(int index1, int index2) {
  if (index1 < 0 || index1 > nLast || index2 < 0 || index2 > nLast || index1 == index2) return;
  BeginUpdate();
  const bool ended1 = !(aLines[index1].Flags & lfNoTerminator);
  std::string text1, text2;
  bool exchanged = ReadLine(index1, text1) && ReadLine(index2, text2) && PutLine(index1, text2, true);
  if (exchanged && !(exchanged = PutLine(index2, text1, true)))
    PutLine(index1, text1, ended1);  // back as it was, so neither line is doubled
  if (exchanged) {
    TObject* object1 = GetObject(index1);
    PutObject(index1, GetObject(index2));
    PutObject(index2, object1);
  }
  bError = !exchanged;
  EndUpdate();
}

int THdStrings::AppendBuffer(const char* buffer, std::int32_t count, std::int32_t) {
  if (!buffer || count < 1) return -1;
  if (!FitsInt32(static_cast<std::int64_t>(nUsed) + count)) {
    bError = true;
    return -1;
  }
  if (!EnsureStore() || !HoldsItsText()) return -1;
  // What a failed append puts back: the text's end, the last line's record, the store's size.
  const std::int32_t last = nLast, used = nUsed;
  const recLine lastLine = last >= 0 ? aLines[last] : recLine{};
  const std::size_t records = aLines.size();
  const std::int32_t size = oStore->Size();
  if (Guarded(false, [&] { return AppendAndIndex(buffer, count); })) return -1;
  bError = true;
  nLast = last;
  nUsed = used;
  aLines.resize(records);  // never more than it holds now: the scan only added records
  if (last >= 0) aLines[last] = lastLine;
  Guarded(false, [&] {
    if (oStore->Size() > size) oStore->SetSize(size);
    return true;
  });
  return -1;
}

bool THdStrings::AppendAndIndex(const char* buffer, std::int32_t count) {
  if (oStore->Size() < static_cast<std::int64_t>(nUsed) + count + 16) Grow(count);
  if (!WriteAt(nUsed, buffer, count)) return false;
  // A last line without terminator goes on with the new bytes: it is scanned again.
  const bool continues = nLast >= 0 && (aLines[nLast].Flags & lfNoTerminator);
  const std::int32_t keep = continues ? nLast : nLast + 1;
  TObject* continuedObject = continues ? aLines[nLast].Obj : nullptr;
  nUsed += count;
  if (!ScanLines(keep)) return false;
  if (continues) aLines[keep].Obj = continuedObject;
  return true;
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
  Guarded(false, [&] { return ScanLines(0); });
}
