// libFuzzer target for the settings text operations. The first byte of an input gives the length
// of the steering bytes that follow it; they pick the operations, flags, occurrences, type codes,
// names and values. The rest of the input is the settings text. Besides crashes and sanitizer
// reports the target traps on every broken rule of the text that the checks below restate.

#include "platform/os/Machine.h"
#include "platform/rtl/Classes.h"
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "system/IniText.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Message boxes are answered with OK at once, so the target needs no display.
class SilentMachine : public MachineWrapper {
public:
  SilentMachine() : MachineWrapper(DefaultMachine()) {}
  int ShowMessageBox(const std::string&, const std::string&, unsigned) override { return 1; }
};

void Check(bool holds) {
  if (!holds) __builtin_trap();
}

// The steering bytes; past their end every read gives 0.
class Steering {
public:
  Steering(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool Done() const { return pos_ >= size_; }
  std::uint8_t Byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint64_t Bits(int bytes) {
    std::uint64_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= static_cast<std::uint64_t>(Byte()) << (8 * i);
    return value;
  }
  std::string Bytes(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char>(Byte());
    return text;
  }

private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

using Lines = std::vector<std::string>;

Lines Snapshot(const TStrings& list) {
  Lines lines;
  for (int i = 0; i < list.Count(); ++i) lines.push_back(list.Get(i));
  return lines;
}

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// A name that a write and a later read of it must agree on: not empty, no blank or control
// character at its ends (both would be trimmed from the key searched for but not from the key
// written), and none of "=" (cuts the name), ";" (comment), "[" or "]" (header, brackets).
bool IsPlainName(const std::string& name) {
  return !name.empty() && !IsBlank(name.front()) && !IsBlank(name.back()) &&
         name.find_first_of("=;[]") == std::string::npos;
}

// An empty section is the head, which is plain too.
bool IsPlainSection(const std::string& section) { return section.empty() || IsPlainName(section); }

// A value that reads back as written: nothing that the comment cut or the trim would remove.
bool IsPlainEntry(const std::string& entry) {
  return !entry.empty() && Trim(entry) == entry && entry.find(';') == std::string::npos;
}

// Mostly a small alphabet, so that names written and names searched for meet often; a few bytes
// that case folding must not touch (0xE9 / 0xC9) and blanks inside.
std::string AlphabetText(Steering& s, std::size_t length) {
  static const char kChars[] = "abAB0#:| .\xE9\xC9-";
  std::string text;
  for (std::size_t i = 0; i < length; ++i) text += kChars[s.Byte() % (sizeof kChars - 1)];
  return text;
}

// A name from the steering bytes (alphabet or raw) or taken from a line of the list, so that keys
// and headers of the text are hit too.
std::string NextName(Steering& s, const TStrings& list) {
  const std::uint8_t head = s.Byte();
  const std::size_t length = head & 7;
  switch (head >> 6) {
    case 0:
    case 1: return AlphabetText(s, length);
    case 2: return s.Bytes(length);
    default: break;
  }
  if (list.Count() == 0) return {};
  const std::string line = list.Get(static_cast<int>(s.Byte() % list.Count()));
  const std::string trimmed = Trim(line);
  if (!trimmed.empty() && trimmed.front() == '[') return head & 1 ? trimmed : trimmed.substr(1, trimmed.find(']') - 1);
  return head & 1 ? line.substr(0, line.find('=')) : Trim(line.substr(0, line.find_first_of("=:")));
}

std::int32_t NextOccurrence(Steering& s) {
  const std::uint8_t b = s.Byte();
  if (b & 0x80) return static_cast<std::int32_t>(s.Bits(4));
  return static_cast<std::int32_t>(b % 5) - 1;
}

std::uint16_t NextTypeCode(Steering& s) {
  static const std::uint16_t kCodes[] = {varEmpty,    varNull,    varSmallint, varInteger,  varSingle,  varDouble,
                                         varCurrency, varDate,    varOleStr,   varDispatch, varError,   varBoolean,
                                         varVariant,  varShortInt, varByte,    varWord,     varLongWord, varInt64,
                                         varStrArg,   varString,  0x4000};
  const std::uint8_t b = s.Byte();
  if (b == 0xFF) return static_cast<std::uint16_t>(s.Bits(2));
  return kCodes[b % (sizeof kCodes / sizeof kCodes[0])];
}

double NextReal(Steering& s) {
  const std::uint8_t mode = s.Byte() % 4;
  if (mode == 0) {
    const std::uint64_t bits = s.Bits(8);
    double real = 0;
    std::memcpy(&real, &bits, sizeof real);
    return real;
  }
  if (mode == 1) return static_cast<double>(static_cast<std::int32_t>(s.Bits(4))) / 100;
  if (mode == 2) return static_cast<double>(static_cast<std::int32_t>(s.Bits(4)) % 3000000) + s.Byte() / 256.0;
  return static_cast<double>(static_cast<std::int8_t>(s.Byte()));
}

std::string NextText(Steering& s) {
  const std::uint8_t head = s.Byte();
  const std::size_t length = head & 15;
  return head & 0x80 ? s.Bytes(length) : AlphabetText(s, length);
}

Variant NextValue(Steering& s) {
  const std::uint16_t code = NextTypeCode(s);
  const std::uint8_t width = s.Byte() % 4;
  const std::int64_t number = width == 0   ? static_cast<std::int64_t>(s.Bits(8))
                              : width == 1 ? static_cast<std::int32_t>(s.Bits(4))
                                           : static_cast<std::int8_t>(s.Byte());
  const double real = NextReal(s);
  return Variant::OfType(code, number, real, NextText(s));
}

enum class Kind { Integer, Float, Currency, Date, String, Boolean, Empty, Unsupported };

Kind KindOfCode(std::int32_t code) {
  switch (code) {
    case 2: case 3: case 9: case 10: case 17: return Kind::Integer;
    case 4: case 5: return Kind::Float;
    case 6: return Kind::Currency;
    case 7: return Kind::Date;
    case 8: case 0x48: case 0x100: return Kind::String;
    case 11: return Kind::Boolean;
    case 0: case 1: return Kind::Empty;
    default: return Kind::Unsupported;
  }
}

std::uint16_t ReadTypeOf(Kind kind) {
  switch (kind) {
    case Kind::Integer: return varInteger;
    case Kind::Float: return varDouble;
    case Kind::Currency: return varCurrency;
    case Kind::Date: return varDate;
    case Kind::String: return varString;
    case Kind::Boolean: return varBoolean;
    default: return varEmpty;
  }
}

bool SameVariant(const Variant& a, const Variant& b) {
  const double x = a.AsFloat(), y = b.AsFloat();
  return a.VarType() == b.VarType() && a.AsInt() == b.AsInt() && a.AsString() == b.AsString() &&
         std::memcmp(&x, &y, sizeof x) == 0;
}

std::string BracketedName(const std::string& section) {
  std::string name = Trim(section);
  if (name.empty()) return name;
  if (name.front() != '[') name = "[" + name;
  if (name.back() != ']') name += "]";
  return name;
}

bool IsHeaderLine(const std::string& line) {
  const std::string t = Trim(line);
  return !t.empty() && t.front() == '[';
}

// The key name of a line as the key search sees it, with the 0-based separator index (npos for a
// whole-line key); false when the line names no key.
bool KeyNameOf(const std::string& line, std::uint8_t flags, std::string& name, std::size_t& sep) {
  const std::string text = flags & IniKeyTrimLeft ? TrimLeft(line) : line;
  if (text.empty()) return false;
  sep = text.find_first_of(flags & IniColonSep ? "=:" : "=");
  if (sep == std::string::npos && !(flags & IniWholeLineKey)) return false;
  name = text.substr(0, sep);
  while (!name.empty() && name.back() == ' ') name.pop_back();
  return true;
}

bool NamesKey(const std::string& line, std::uint8_t flags, const std::string& key) {
  std::string name;
  std::size_t sep = 0;
  return KeyNameOf(line, flags, name, sep) && SameText(name, Trim(key));
}

struct Found {
  std::int32_t line = 0;
  std::int32_t sectStart = 0;
  std::int32_t sectEnd = 0;
  std::int32_t sepPos = 0;
};

Found Find(const TStrings& list, const std::string& section, const std::string& key, std::int32_t occurrence,
           std::uint8_t flags) {
  Found f;
  f.line = IniFindKey(&list, section, key, occurrence, f.sectStart, f.sectEnd, f.sepPos, flags);
  return f;
}

// The section's range: it starts after the first matching header (or at 0 for the head) and ends
// before the next line that counts as a header, or at the end.
void CheckSectionRange(const Lines& lines, const std::string& section, std::uint8_t flags, const Found& f) {
  const auto count = static_cast<std::int32_t>(lines.size());
  const std::string name = BracketedName(section);
  std::int32_t header = -1;
  for (std::int32_t i = 0; i < count && header < 0 && !name.empty(); ++i)
    if (IsHeaderLine(lines[i]) && SameText(Trim(lines[i]), name)) header = i;
  bool anyHeader = false;
  for (const std::string& line : lines) anyHeader = anyHeader || IsHeaderLine(line);

  if (f.line == -2) {
    Check(name.empty() ? f.sectStart == 0 && !anyHeader : f.sectStart == -1 && header < 0);
    Check(f.sectEnd == count);
    return;
  }
  Check(f.line >= -1 && (name.empty() || header >= 0));
  Check(f.sectStart == header + 1 && f.sectStart <= f.sectEnd && f.sectEnd <= count);
  const bool trimRight = !name.empty() && (flags & IniSectTrimRight);
  for (std::int32_t i = f.sectStart; i <= f.sectEnd && i < count; ++i) {
    const std::string t = trimRight ? TrimRight(lines[i]) : Trim(lines[i]);
    Check((!t.empty() && t.front() == '[') == (i == f.sectEnd));
  }
  if (name.empty()) Check(anyHeader || f.line >= 0);
}

// The found line is the occurrence-th line naming the key within the range; a miss means there are
// fewer such lines.
void CheckFound(const Lines& lines, const std::string& section, const std::string& key, std::int32_t occurrence,
                std::uint8_t flags, const Found& f) {
  if (f.line == -2 && !Trim(section).empty()) return;  // no section, no key search
  if (Trim(key).empty()) {
    Check(f.line < 0);
    return;
  }
  const std::int32_t wanted = occurrence < 1 ? 1 : occurrence;
  const std::int32_t stop = f.line >= 0 ? f.line : f.sectEnd;
  std::int32_t matches = 0;
  for (std::int32_t i = std::max(f.sectStart, 0); i < stop; ++i) matches += NamesKey(lines[i], flags, key);
  if (f.line < 0) {
    Check(matches < wanted);
    return;
  }
  Check(f.line >= f.sectStart && f.line < f.sectEnd && matches == wanted - 1);
  std::string name;
  std::size_t sep = 0;
  Check(KeyNameOf(lines[f.line], flags, name, sep) && SameText(name, Trim(key)));
  if (sep != std::string::npos) Check(f.sepPos == static_cast<std::int32_t>(sep) + 1);
}

void FindStep(Steering& s, TStringList& list) {
  const std::string section = NextName(s, list), key = NextName(s, list);
  const std::int32_t occurrence = NextOccurrence(s);
  const std::uint8_t flags = s.Byte();
  const Lines before = Snapshot(list);
  const Found f = Find(list, section, key, occurrence, flags);
  Check(Snapshot(list) == before);
  CheckSectionRange(before, section, flags, f);
  CheckFound(before, section, key, occurrence, flags, f);
}

// The value text of a key line found with flags 0, cut at its comment unless IniNoComment; the
// blanks just before a comment are no part of it.
std::string ValueTextOf(const std::string& line, std::int32_t sepPos, std::uint8_t flags) {
  std::string value = line.substr(static_cast<std::size_t>(sepPos));
  if (flags & IniNoComment) return value;
  const std::size_t comment = value.find(';');
  if (comment == std::string::npos) return value;
  value.resize(comment);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

void ReadStep(Steering& s, TStringList& list) {
  const std::string section = NextName(s, list), key = NextName(s, list);
  const std::int32_t occurrence = NextOccurrence(s);
  const std::uint8_t flags = s.Byte();
  const std::int32_t varType = s.Byte() % 8 == 0 ? -1 : NextTypeCode(s);
  const Variant fallback = NextValue(s);
  const Lines before = Snapshot(list);
  const Found f = Find(list, section, key, occurrence, 0);
  const Kind kind = KindOfCode(varType < 0 ? fallback.VarType() : varType);
  Variant value;
  try {
    value = IniReadValue(&list, section, key, fallback, varType, flags, occurrence);
  } catch (const EConvertError&) {
    const bool converts = kind == Kind::Integer || kind == Kind::Float || kind == Kind::Currency || kind == Kind::Date;
    Check(f.line >= 0 && converts && Snapshot(list) == before);
    return;
  }
  Check(Snapshot(list) == before);
  if (f.line < 0) {
    Check(SameVariant(value, fallback));
    return;
  }
  Check(value.VarType() == ReadTypeOf(kind));
  const std::string text = ValueTextOf(before[f.line], f.sepPos, flags);
  if (kind == Kind::String) Check(value.AsString() == Trim(text));
  if (kind == Kind::Boolean) Check(value.AsBool() == (text != "0"));
}

// The value's text as the write column of the type table gives it.
std::string WrittenText(const Variant& value) {
  switch (KindOfCode(value.VarType())) {
    case Kind::Integer: return IntToStr(static_cast<std::int32_t>(value.AsInt()));
    case Kind::Float:
      return FloatToStr(value.VarType() == varSingle ? static_cast<float>(value.AsFloat()) : value.AsFloat());
    case Kind::Currency: return CurrToStr(value.AsCurrency());
    case Kind::Date: return DateToStr(value.AsFloat());
    case Kind::String: return value.AsString();
    case Kind::Boolean: return value.AsBool() ? "1" : "0";
    default: return {};
  }
}

// The list after a write: the key's line keeps its text up to the separator and, unless
// IniNoComment, its comment in the same column (or right after a longer value); a missing key is
// inserted at the section's end, after a new header when the section is missing too. Nothing else
// changes.
Lines ExpectedAfterWrite(Lines lines, const std::string& section, const std::string& key, const std::string& text,
                         std::uint8_t flags, const Found& f) {
  if (f.line >= 0) {
    const std::string old = lines[f.line];
    const auto sep = static_cast<std::size_t>(f.sepPos);
    std::string line = old.substr(0, sep) + text;
    const std::size_t comment = flags & IniNoComment ? std::string::npos : old.find(';', sep);
    if (comment != std::string::npos) {
      if (line.size() < comment) line.resize(comment, ' ');
      line += old.substr(comment);
    }
    lines[f.line] = line;
    return lines;
  }
  const std::string keyLine = key + "=" + text;
  if (f.line == -1) {
    lines.insert(lines.begin() + f.sectEnd, keyLine);
    return lines;
  }
  if (!Trim(section).empty()) lines.push_back(BracketedName(section));
  lines.push_back(keyLine);
  return lines;
}

bool IsWholeDate(double date) {
  constexpr double kFirstDay = -693593, kLastDay = 2958465;  // 1 January 0001, 31 December 9999
  return std::isfinite(date) && std::floor(date) >= kFirstDay && std::floor(date) <= kLastDay;
}

// A written value read back with its own type gives the same value, as far as its text form
// carries it: 15 significant digits for floats, whole currency amounts below 2^50 units, the
// date's text in the short date form.
void CheckReadBack(const Variant& written, const Variant& read) {
  switch (KindOfCode(written.VarType())) {
    case Kind::Integer:
      Check(read.AsInt() == static_cast<std::int32_t>(written.AsInt()));
      return;
    case Kind::Float: {
      const double x = written.VarType() == varSingle ? static_cast<float>(written.AsFloat()) : written.AsFloat();
      Check(FloatToStr(read.AsFloat()) == FloatToStr(x));
      return;
    }
    case Kind::Currency:
      Check(read.AsCurrency() == written.AsCurrency());
      return;
    case Kind::Date:
      Check(DateToStr(read.AsFloat()) == DateToStr(written.AsFloat()));
      return;
    case Kind::String:
      Check(read.AsString() == Trim(written.AsString().substr(0, written.AsString().find(';'))));
      return;
    case Kind::Boolean:
      Check(read.AsBool() == written.AsBool());
      return;
    default:
      Check(read.AsString().empty());
      return;
  }
}

bool ReadsBack(const Variant& value) {
  switch (KindOfCode(value.VarType())) {
    case Kind::Float: {
      const double x = value.VarType() == varSingle ? static_cast<float>(value.AsFloat()) : value.AsFloat();
      return std::isfinite(x) && std::fabs(x) < 1e308;
    }
    case Kind::Currency: {
      constexpr std::int64_t kLimit = std::int64_t{1} << 50;
      return value.AsInt() > -kLimit && value.AsInt() < kLimit;
    }
    case Kind::Date: return IsWholeDate(value.AsFloat());
    default: return true;
  }
}

void WriteStep(Steering& s, TStringList& list) {
  const std::string section = NextName(s, list), key = NextName(s, list);
  const std::int32_t occurrence = NextOccurrence(s);
  const std::uint8_t flags = s.Byte();
  const Variant value = NextValue(s);
  const Lines before = Snapshot(list);
  const Found f = Find(list, section, key, occurrence, 0);
  const std::string text = WrittenText(value);
  // A value with a line break is not written: it would split its line.
  const bool breaksLine = text.find_first_of("\r\n") != std::string::npos;
  Check(IniWriteValue(&list, section, key, value, flags, occurrence) == !breaksLine);
  Check(Snapshot(list) == (breaksLine ? before : ExpectedAfterWrite(before, section, key, text, flags, f)));
  if (breaksLine) return;

  if (!IsPlainSection(section) || !IsPlainName(key) || occurrence > 1 || !ReadsBack(value)) return;
  const Kind kind = KindOfCode(value.VarType());
  const std::int32_t readType = kind == Kind::Empty || kind == Kind::Unsupported ? varString : value.VarType();
  // A replaced value is padded with blanks up to its comment's column; it still reads back.
  const Variant read = IniReadValue(&list, section, key, Variant(), readType, 0, 0);
  CheckReadBack(value, read);
}

void ReadListStep(Steering& s, TStringList& list) {
  const std::string section = NextName(s, list), name = NextName(s, list);
  const std::uint8_t flags = s.Byte();
  TStringList items;
  const int kept = s.Byte() % 3;
  for (int i = 0; i < kept; ++i) items.AddObject("kept", TStrings::IntToObject(i + 1));
  const Lines before = Snapshot(list);
  std::int32_t count = 0;
  try {
    count = IniReadList(&list, section, name, items, flags);
  } catch (const EConvertError&) {
    Check((flags & IniListObjects) && items.Count() >= kept);
    return;
  }
  Check(Snapshot(list) == before && items.Count() == kept + count);
  for (int i = 0; i < kept; ++i) Check(items.Get(i) == "kept" && TStrings::ObjectToInt(items.GetObject(i)) == i + 1);
  for (int i = kept; i < items.Count() && !(flags & IniListObjects); ++i)
    Check(IsPlainEntry(items.Get(i)) && items.GetObject(i) == nullptr);
}

void WriteListStep(Steering& s, TStringList& list) {
  const std::string section = NextName(s, list), name = NextName(s, list);
  const std::uint8_t flags = s.Byte();
  TStringList items;
  TStringList stored;  // the entries without a line break, which are the ones written, in order
  const int entries = s.Byte() % 6;
  bool plain = true;  // stored entries that read back as written
  for (int i = 0; i < entries; ++i) {
    const std::string entry = NextText(s);
    const long number = s.Byte() & 1 ? static_cast<std::int32_t>(s.Bits(4)) : static_cast<long>(s.Bits(8));
    items.AddObject(entry, TStrings::IntToObject(number));
    if (entry.find_first_of("\r\n") != std::string::npos) continue;
    plain = plain && IsPlainEntry(entry) &&
            number >= std::numeric_limits<std::int32_t>::min() && number <= std::numeric_limits<std::int32_t>::max();
    stored.AddObject(entry, TStrings::IntToObject(number));
  }
  const int count = stored.Count();
  const std::string firstStale = name + "#" + IntToStr(count);
  const bool staleBefore = Find(list, section, firstStale, 1, 0).line >= 0;
  const bool staleTwiceBefore = Find(list, section, firstStale, 2, 0).line >= 0;
  IniWriteList(&list, section, name, items, flags);
  if (!IsPlainSection(section) || !IsPlainName(name)) return;

  // Only the first copy of the first stale key goes, unless the stale keys stay.
  const bool staleAfter = Find(list, section, firstStale, 1, 0).line >= 0;
  Check(staleAfter == (flags & IniListKeepStale ? staleBefore : staleTwiceBefore));
  if (!plain) return;

  // Stale keys (kept, or a second copy of a deleted one) may follow, so only the written entries
  // are compared; a failing conversion in a stale one leaves them in place all the same.
  const bool objects = flags & IniListObjects;
  TStringList read;
  try {
    IniReadList(&list, section, name, read, flags & IniListObjects);
  } catch (const EConvertError&) {
    Check(objects);
  }
  Check(read.Count() >= count);
  for (int i = 0; i < count; ++i) {
    Check(read.Get(i) == stored.Get(i));
    Check(TStrings::ObjectToInt(read.GetObject(i)) == (objects ? TStrings::ObjectToInt(stored.GetObject(i)) : 0));
  }
}

// Lines never hold a line break, and the text of lines without one parses back to them; a NUL is
// a character of its line.
void CheckTextRoundTrip(const TStringList& list) {
  const Lines lines = Snapshot(list);
  for (const std::string& line : lines)
    if (line.find_first_of("\r\n") != std::string::npos) return;
  TStringList again;
  again.SetTextStr(list.GetTextStr());
  Check(Snapshot(again) == lines);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static SilentMachine machine;
  static ScopedMachine silent(machine);
  if (size == 0) return 0;
  const std::size_t steeringSize = std::min<std::size_t>(data[0], size - 1);
  Steering s(data + 1, steeringSize);
  TStringList list;
  list.SetTextStr(std::string(reinterpret_cast<const char*>(data) + 1 + steeringSize, size - 1 - steeringSize));
  for (const std::string& line : Snapshot(list)) Check(line.find_first_of("\r\n") == std::string::npos);

  for (int step = 0; step < 24 && !s.Done(); ++step) {
    switch (s.Byte() % 5) {
      case 0: FindStep(s, list); break;
      case 1: ReadStep(s, list); break;
      case 2: WriteStep(s, list); break;
      case 3: ReadListStep(s, list); break;
      default: WriteListStep(s, list); break;
    }
  }
  CheckTextRoundTrip(list);
  return 0;
}
