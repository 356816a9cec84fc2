#include "system/IniText.h"

#include "system/MsgBox.h"

#include <string_view>

namespace {

constexpr const char* kBadTypeMessage = "Input data type is not correct";

// The unsigned cast keeps bytes above 127, such as accented letters, from comparing as negative
// and being trimmed away as blanks.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

// The result points into the caller's text, so that string must outlive the view; the scan loops
// keep each line in a local for this reason.
std::string_view TrimmedView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view LeftTrimmedView(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  return s;
}

std::string_view RightTrimmedView(std::string_view s) {
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(std::string(a), std::string(b)) == 0;
}

bool IsHeader(std::string_view line) {
  const std::string_view t = TrimmedView(line);
  return !t.empty() && t.front() == '[';
}

// "Bzip010", "[Bzip010]" and "Bzip010]" all become "[Bzip010]"; blanks around it are dropped.
std::string BracketedSection(const std::string& section) {
  std::string name = Trim(section);
  if (name.empty()) return name;
  if (name.front() != '[') name.insert(name.begin(), '[');
  if (name.back() != ']') name.push_back(']');
  return name;
}

enum class ValueKind { Integer, Float, Currency, Date, String, Boolean, Empty, Unsupported };

ValueKind KindOf(std::int32_t code) {
  switch (code) {
    case varSmallint: case varInteger: case varDispatch: case varError: case varByte:
      return ValueKind::Integer;
    case varSingle: case varDouble:
      return ValueKind::Float;
    case varCurrency:
      return ValueKind::Currency;
    case varDate:
      return ValueKind::Date;
    case varOleStr: case varStrArg: case varString:
      return ValueKind::String;
    case varBoolean:
      return ValueKind::Boolean;
    case varEmpty: case varNull:
      return ValueKind::Empty;
    default:
      return ValueKind::Unsupported;
  }
}

Variant ConvertValueText(const std::string& text, ValueKind kind) {
  switch (kind) {
    case ValueKind::Integer: return Variant(StrToInt(text));
    case ValueKind::Float: return Variant(StrToFloat(text));
    case ValueKind::Currency: return Variant(StrToCurr(text));
    case ValueKind::Date: return Variant::Date(StrToDate(text));
    case ValueKind::String: return Variant(Trim(text));
    // Only the exact text "0" reads as false; an empty value is true.
    case ValueKind::Boolean: return Variant(text != "0");
    default: return Variant();
  }
}

std::string ValueText(const Variant& value) {
  switch (KindOf(value.VarType())) {
    case ValueKind::Integer: return IntToStr(static_cast<std::int32_t>(value.AsInt()));
    case ValueKind::Float:
      return FloatToStr(value.VarType() == varSingle ? static_cast<float>(value.AsFloat()) : value.AsFloat());
    case ValueKind::Currency: return CurrToStr(value.AsCurrency());
    case ValueKind::Date: return DateToStr(value.AsFloat());
    case ValueKind::String: return value.AsString();
    case ValueKind::Boolean: return value.AsBool() ? "1" : "0";
    case ValueKind::Empty: return {};
    case ValueKind::Unsupported: break;
  }
  MsgShow(Variant(kBadTypeMessage));
  return {};
}

std::string ListKey(const std::string& name, std::int32_t index) { return name + "#" + IntToStr(index); }

// A line break in a value would end its line early and make the rest lines of their own: keys or
// headers that no one wrote. Such a value is not written.
bool BreaksLine(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

// The value of key line `line` whose separator stands at 1-based `sepPos`, cut at its comment.
// A rewrite pads a value with blanks up to its comment's column; those blanks are no part of the
// value, or an integer or Boolean written in front of a comment would not read back.
std::string ValueOfLine(const std::string& line, std::int32_t sepPos, bool withComment) {
  // The 1-based separator position is also the 0-based index of the first value character: for
  // "Width=120 ; px" it is 6, the text from there is "120 ; px", and cutting at the semicolon
  // leaves "120". The min keeps substr from throwing when the position lies beyond the line.
  std::string value = line.substr(std::min<std::size_t>(static_cast<std::size_t>(sepPos), line.size()));
  if (!withComment) return value;
  const std::size_t semicolon = value.find(';');
  if (semicolon == std::string::npos) return value;
  value.resize(semicolon);
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

bool IsHeaderNamed(const std::string& line, const std::string& name) {
  return IsHeader(line) && SameName(TrimmedView(line), name);
}

// The lines a key search covers, and what IniFindKey returns when the key is not among them.
struct SectionRange {
  std::int32_t start = 0;
  std::int32_t end = 0;
  std::int32_t missing = -2;
};

// The head: the lines before the first header, or all of them (-2 when the key is missing) when
// the text has none.
SectionRange HeadRange(const TStrings& list) {
  const std::int32_t count = list.Count();
  for (std::int32_t i = 0; i < count; ++i)
    if (IsHeader(list.Get(i))) return {0, i, -1};
  return {0, count, -2};
}

// The lines after the first header `name` up to the next line starting with "[" (only a "[" in
// column 1 with IniSectTrimRight); start -1 when there is no such header.
SectionRange NamedSectionRange(const TStrings& list, const std::string& name, std::uint8_t flags) {
  const std::int32_t count = list.Count();
  std::int32_t header = 0;
  while (header < count && !IsHeaderNamed(list.Get(header), name)) ++header;
  if (header == count) return {-1, count, -2};
  std::int32_t end = header + 1;
  for (; end < count; ++end) {
    const std::string line = list.Get(end);
    const std::string_view t = (flags & IniSectTrimRight) ? RightTrimmedView(line) : TrimmedView(line);
    if (!t.empty() && t.front() == '[') break;
  }
  return {header + 1, end, -1};
}

// The occurrence-th line of the range naming key `wanted`, or -1. Every line with a separator on
// the way sets sepPos, so after a miss it holds the last one's.
std::int32_t FindKeyLine(const TStrings& list, const SectionRange& range, std::string_view wanted,
                         std::int32_t occurrence, std::int32_t& sepPos, std::uint8_t flags) {
  for (std::int32_t i = range.start; i < range.end; ++i) {
    const std::string line = list.Get(i);
    const std::string_view text = (flags & IniKeyTrimLeft) ? LeftTrimmedView(line) : std::string_view(line);
    if (text.empty()) continue;
    const std::size_t sep = text.find_first_of((flags & IniColonSep) ? "=:" : "=");
    std::string_view keyName;
    if (sep != std::string_view::npos) {
      sepPos = static_cast<std::int32_t>(sep + 1);
      keyName = text.substr(0, sep);
    } else if (flags & IniWholeLineKey) {
      keyName = text;
    } else {
      continue;
    }
    while (!keyName.empty() && keyName.back() == ' ') keyName.remove_suffix(1);
    if (!SameName(keyName, wanted)) continue;
    if (occurrence >= 2) {
      --occurrence;
      continue;
    }
    return i;
  }
  return -1;
}

}  // namespace

std::int32_t IniFindKey(const TStrings* list, const std::string& section, const std::string& key,
                        std::int32_t occurrence, std::int32_t& sectStart, std::int32_t& sectEnd,
                        std::int32_t& sepPos, std::uint8_t flags) {
  if (!list) return -3;
  const std::string name = BracketedSection(section);
  const SectionRange range = name.empty() ? HeadRange(*list) : NamedSectionRange(*list, name, flags);
  sectStart = range.start;
  sectEnd = range.end;
  if (range.start < 0) return -2;

  const std::string wanted = Trim(key);
  if (wanted.empty()) return range.missing;
  const std::int32_t line = FindKeyLine(*list, range, wanted, occurrence, sepPos, flags);
  return line >= 0 ? line : range.missing;
}

Variant IniReadValue(const TStrings* list, const std::string& section, const std::string& key,
                     const Variant& defaultValue, std::int32_t varType, std::uint8_t flags,
                     std::int32_t occurrence) {
  std::int32_t sectStart = 0, sectEnd = 0, sepPos = 0;
  const std::int32_t line = IniFindKey(list, section, key, occurrence, sectStart, sectEnd, sepPos, 0);
  if (line < 0) return defaultValue;
  const ValueKind kind = KindOf(varType < 0 ? defaultValue.VarType() : varType);
  if (kind == ValueKind::Empty || kind == ValueKind::Unsupported) {
    MsgShow(Variant(kBadTypeMessage));
    return Variant();
  }
  return ConvertValueText(ValueOfLine(list->Get(line), sepPos, !(flags & IniNoComment)), kind);
}

bool IniWriteValue(TStrings* list, const std::string& section, const std::string& key, const Variant& value,
                   std::uint8_t flags, std::int32_t occurrence) {
  std::int32_t sectStart = 0, sectEnd = 0, sepPos = 0;
  const std::int32_t line = IniFindKey(list, section, key, occurrence, sectStart, sectEnd, sepPos, 0);
  if (line == -3) return false;
  const std::string text = ValueText(value);
  if (BreaksLine(text)) return false;

  if (line >= 0) {
    const std::string old = list->Get(line);
    std::string updated = old.substr(0, static_cast<std::size_t>(sepPos)) + text;
    const std::size_t comment = (flags & IniNoComment) ? std::string::npos : old.find(';', static_cast<std::size_t>(sepPos));
    if (comment != std::string::npos) {
      if (updated.size() < comment) updated.resize(comment, ' ');
      updated += old.substr(comment);
    }
    list->Put(line, updated);
    return true;
  }

  const std::string keyLine = key + "=" + text;
  if (line == -1) {
    if (sectEnd >= list->Count()) list->Add(keyLine);
    else list->Insert(sectEnd, keyLine);
    return true;
  }
  const std::string name = BracketedSection(section);
  if (!name.empty()) list->Add(name);
  list->Add(keyLine);
  return true;
}

std::int32_t IniReadList(const TStrings* list, const std::string& section, const std::string& name,
                         TStrings& items, std::uint8_t flags) {
  std::int32_t index = 0;
  for (;; ++index) {
    const std::string text = VarToStr(IniReadValue(list, section, ListKey(name, index), Variant(""), -1, 0, 0));
    if (text.empty()) break;
    std::string entry = text;
    long number = 0;
    const std::size_t bar = (flags & IniListObjects) ? text.rfind('|') : std::string::npos;
    if (bar != std::string::npos) {
      number = StrToInt(Trim(text.substr(bar + 1)));
      entry = Trim(text.substr(0, bar));
    }
    items.AddObject(entry, TStrings::IntToObject(number));
  }
  return index;
}

void IniWriteList(TStrings* list, const std::string& section, const std::string& name, const TStrings& items,
                  std::uint8_t flags) {
  // An entry that cannot be written is left out; the ones after it close the gap, so the list
  // still reads to its end.
  std::int32_t written = 0;
  for (std::int32_t i = 0; i < items.Count(); ++i) {
    std::string value = items.Get(i);
    if (flags & IniListObjects) value += " | " + IntToStr(TStrings::ObjectToInt(items.GetObject(i)));
    if (IniWriteValue(list, section, ListKey(name, written), Variant(value), 0, 0)) ++written;
  }
  if (flags & IniListKeepStale) return;
  std::int32_t sectStart = 0, sectEnd = 0, sepPos = 0;
  for (std::int32_t j = written; j < 10000000; ++j) {
    const std::int32_t line = IniFindKey(list, section, ListKey(name, j), 0, sectStart, sectEnd, sepPos, 0);
    if (line < 0) break;
    list->Delete(line);
  }
}
