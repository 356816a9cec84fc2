// Attaching a text file to the store, saving the text, and the platform list's streams.
#include "store/xoStr31.h"

#include "store/xoStr31Shared.h"
#include "system/Helpers.h"
#include "system/MsgBox.h"

#include <sys/stat.h>

namespace {

const char* const kSaveCaption = "HdStrings - Save";
const char* const kSaveAsCaption = "HdStrings - Save As";

// The stream's size, a file's in 64 bits so that one beyond 2 GiB does not wrap; -1 when a file
// cannot be measured.
std::int64_t StreamSize(TStream& stream) {
  if (auto* file = dynamic_cast<THandleStream*>(&stream)) return file->Size64();
  return stream.Size();
}

// Whether the two streams are open on one file.
bool SameOpenFile(const THandleStream& a, const THandleStream& b) {
  struct stat sa {}, sb {};
  return ::fstat(a.Handle(), &sa) == 0 && ::fstat(b.Handle(), &sb) == 0 && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

}  // namespace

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
  if (nStorage == skTempFile) {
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
    if (!createdTemp.empty()) DeleteFileA(createdTemp);
    createdTemp.clear();
    return nullptr;
  }
}

bool THdStrings::OpenFile(const std::string& fileName, bool readOnly) {
  WIN32_FIND_DATAA found;
  if (!VarFindFile(Variant(fileName), found, 0)) {
    if (nStorage == skMemory) {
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
  // The file that already is the store holds the text and spare bytes past it: not a text to attach.
  if (const auto* store = dynamic_cast<const THandleStream*>(oStore.get()); store && SameOpenFile(*store, *source))
    return false;
  const std::int64_t size = source->Size64();
  if (!FitsInt32(size)) return false;  // its offsets would not fit the index

  std::string createdTemp;
  TextState incoming;
  incoming.used = static_cast<std::int32_t>(size);
  if (nStorage == skTextFile) incoming.store = std::move(source);
  else incoming.store = CopyIntoNewStore(*source, incoming.used, createdTemp);
  source.reset();
  if (!incoming.store) return false;

  SwapText(incoming);
  const bool indexed = LoadIndex(fileName) || BuildIndex(-1);
  SwapText(incoming);
  if (!indexed) {
    incoming.store.reset();
    if (!createdTemp.empty()) DeleteFileA(createdTemp);
    return false;
  }
  AdoptText(incoming, createdTemp);
  sFileName = fileName;
  rFindData = found;
  return true;
}

// -- saving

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
  if (fileName.empty() && nStorage == skTextFile) return true;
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
  if (isAttached && nStorage == skTextFile) return true;

  bool created = false;
  if (!DestinationOpens(name, exists, created)) {
    MsgShowCaption(Variant("Failed to open file " + name), Variant(kSaveCaption));
    return false;
  }
  // From the store in bounded blocks: a read that comes short fails the save before the file changes.
  if (!ReplaceFileWith(name, nUsed, [this](const FileBytesSink& sink) { return CopyText(0, sink); })) {
    if (created) DeleteFileA(name);
    MsgShowCaption(Variant("Copy to" + name + "failed"), Variant(kSaveCaption));
    return false;
  }
  std::unique_ptr<TStream> saved;
  if (nStorage == skTextFile && !(saved = OpenSavedStore(name, created))) {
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
