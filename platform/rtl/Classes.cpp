#include "platform/rtl/Classes.h"

#include "platform/rtl/PosixFiles.h"
#include "platform/rtl/Streams.h"
#include "platform/rtl/SysUtils.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <stdexcept>
#include <unistd.h>

// By default a list has no object slots: reads give null and PutObject drops the value, so lists
// of plain lines need override neither.
TObject* TStrings::GetObject(int) const { return nullptr; }

void TStrings::Put(int index, const std::string& s) {
  // The object must be fetched before Delete, which removes it along with the line.
  TObject* object = GetObject(index);
  Delete(index);
  InsertObject(index, s, object);
}

void TStrings::PutObject(int, TObject*) {}

int TStrings::Add(const std::string& s) {
  const int index = GetCount();
  Insert(index, s);
  return index;
}

int TStrings::AddObject(const std::string& s, TObject* object) {
  const int index = Add(s);
  PutObject(index, object);
  return index;
}

int TStrings::IndexOf(const std::string& s) const {
  const int count = GetCount();
  for (int i = 0; i < count; ++i)
    if (SameText(Get(i), s)) return i;
  return -1;
}

// newIndex counts positions after the removal: in A B C, moving 0 to 2 gives B C A. It must be
// valid beforehand, because the line is already out of the list when Insert sees the index.
void TStrings::Move(int currentIndex, int newIndex) {
  if (currentIndex == newIndex) return;
  const std::string s = Get(currentIndex);
  TObject* object = GetObject(currentIndex);
  Delete(currentIndex);
  InsertObject(newIndex, s, object);
}

void TStrings::InsertObject(int index, const std::string& s, TObject* object) {
  Insert(index, s);
  PutObject(index, object);
}

// The pointer is just a number in disguise here; a slot filled by IntToObject must never be
// dereferenced.
long TStrings::ObjectToInt(const TObject* object) {
  return static_cast<long>(reinterpret_cast<std::intptr_t>(object));
}

TObject* TStrings::IntToObject(long value) {
  return reinterpret_cast<TObject*>(static_cast<std::intptr_t>(value));
}

std::string TStrings::GetTextStr() const {
  std::string text;
  const int count = GetCount();
  for (int i = 0; i < count; ++i) {
    text += Get(i);
    text += "\r\n";
  }
  return text;
}

void TStrings::SetTextStr(const std::string& text) {
  Clear();
  // A NUL byte is a character like any other: the text after it is kept, and saved again.
  const std::size_t end = text.size();
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t stop = pos;
    while (stop < end && text[stop] != '\r' && text[stop] != '\n') ++stop;
    Add(text.substr(pos, stop - pos));
    pos = stop;
    if (pos < end && text[pos] == '\r') ++pos;
    if (pos < end && text[pos] == '\n') ++pos;
  }
}

namespace {

bool ReadWholeFile(const std::string& fileName, std::string& text) {
  const int fd = Posix::Open(fileName, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  text.clear();
  char buffer[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return ok;
}

}  // namespace

void TStrings::LoadFromFile(const std::string& fileName) {
  std::string text;
  // Throws before SetTextStr clears anything, so a failed read leaves the list as it was.
  if (!ReadWholeFile(fileName, text)) throw EFOpenError("Cannot open file " + fileName);
  SetTextStr(text);
}

void TStrings::SaveToFile(const std::string& fileName) {
  if (!ReplaceFileBytes(fileName, GetTextStr())) throw EFCreateError("Cannot create file " + fileName);
}

void TStringList::Insert(int index, const std::string& s) {
  // An index equal to the count is allowed and appends, which Add relies on; Delete has to refuse
  // it.
  if (index < 0 || index > GetCount()) throw std::out_of_range("TStringList::Insert");
  items_.insert(items_.begin() + index, Item{s, nullptr});
}

void TStringList::Delete(int index) {
  if (index < 0 || index >= GetCount()) throw std::out_of_range("TStringList::Delete");
  // Drops the slot's pointer without freeing the object, which the list does not own.
  items_.erase(items_.begin() + index);
}

namespace {

// BeginUpdate for a scope, EndUpdate also when the scope ends by an exception.
class UpdateScope {
public:
  explicit UpdateScope(TStrings& strings) : strings_(strings) { strings_.BeginUpdate(); }
  ~UpdateScope() { strings_.EndUpdate(); }
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

private:
  TStrings& strings_;
};

}  // namespace

void TStrings::LoadFromStream(TStream& stream) {
  std::string text;
  char buffer[65536];
  for (std::int32_t n; (n = stream.Read(buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  SetTextStr(text);
}

void TStrings::SaveToStream(TStream& stream) const {
  const std::string text = GetTextStr();
  stream.WriteBuffer(text.data(), static_cast<std::int32_t>(text.size()));
}

void TStrings::Exchange(int index1, int index2) {
  UpdateScope update(*this);
  const std::string text1 = Get(index1);
  TObject* object1 = GetObject(index1);
  Put(index1, Get(index2));
  PutObject(index1, GetObject(index2));
  Put(index2, text1);
  PutObject(index2, object1);
}

void TStrings::AddStrings(const TStrings& strings) {
  UpdateScope update(*this);
  for (int i = 0; i < strings.Count(); ++i) AddObject(strings.Get(i), strings.GetObject(i));
}

void TStrings::Assign(const TStrings& source) {
  if (&source == this) return;
  UpdateScope update(*this);
  Clear();
  AddStrings(source);
}

void TStrings::BeginUpdate() {
  if (updateCount_++ == 0) SetUpdateState(true);
}

void TStrings::EndUpdate() {
  if (updateCount_ > 0 && --updateCount_ == 0) SetUpdateState(false);
}
