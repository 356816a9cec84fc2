// Sorting the lines and searching them.
#include "store/xoStr31.h"

#include "system/MsgBox.h"

#include <algorithm>

namespace {

// PlaceInSortIndex adds a sample whenever the last filled slot is a multiple of this, so on the
// 1st, 51st and 101st line placed.
constexpr std::int32_t kSampleStep = 50;
constexpr std::uint8_t kExactBytes = 0x20;

// The gap at 0xD7 is the multiplication sign, which has no case; IsLowerLatin1 leaves out the
// division sign 0xF7 likewise.
bool IsUpperLatin1(std::uint8_t c) {
  return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xD6) || (c >= 0xD8 && c <= 0xDD);
}

bool IsLowerLatin1(std::uint8_t c) { return (c >= 0x61 && c <= 0x7A) || (c >= 0xDE && c <= 0xF6) || c >= 0xF8; }

}  // namespace

// Returns -1, 0 or 1, with an empty string before any other. Letters are folded unless options
// holds kExactBytes.
std::int8_t CompareLatin1(const std::string& a, const std::string& b, std::uint8_t options) {
  if (a.empty()) return b.empty() ? 0 : -1;
  if (b.empty()) return 1;
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<std::uint8_t>(a[i]);
    const auto y = static_cast<std::uint8_t>(b[i]);
    if (x == y) continue;
    if (options & kExactBytes) return x > y ? 1 : -1;
    // Only b's byte is folded, towards the case of a's byte: 'a' (0x61) against 'B' (0x42)
    // compares 0x61 with 0x62 and gives -1.
    int folded = y;
    if (IsUpperLatin1(x) && IsLowerLatin1(y)) folded = y - 0x20;
    else if (!IsUpperLatin1(x) && IsUpperLatin1(y)) folded = y + 0x20;
    if (x == folded) continue;
    return x > folded ? 1 : -1;
  }
  // The common part is equal, so the shorter string comes first: "ab" before "abc".
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}


void THdStrings::BuildSortIndexAll() { BuildSortIndex(std::string(), -1, -1); }

void THdStrings::BuildSortIndex(const std::string&, std::int32_t, std::int32_t) {
  if (oSamples) oSamples->Clear();
  else oSamples = std::make_unique<TStringList>();
  // Sized for all lines up front, because PlaceInSortIndex shifts records within the vector and
  // never grows it.
  aSortIndex.assign(static_cast<std::size_t>(nLast + 1), recSortIdx{});
  // Declared outside the try so that the handler can report the line that failed.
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
  // A non-empty line defaults to the slot after the last record, which stands when the walk finds
  // nothing greater.
  std::int32_t at = s.empty() ? 0 : last + 1;
  for (std::int32_t k = 0; !s.empty() && k <= last; ++k) {
    const std::string t = Get(aSortIndex[static_cast<std::size_t>(k)].LineIndex);
    // Only a strictly smaller line stops the walk, so an equal one goes behind those already
    // placed. With "a", "c" placed, "B" stops at slot 1 and "c" moves to slot 2.
    if (!t.empty() && CompareLatin1(s, t, 0) == -1) {
      at = k;
      break;
    }
  }
  // Copied from the back because source and target overlap; appending makes the range empty.
  std::copy_backward(aSortIndex.begin() + at, aSortIndex.begin() + last + 1, aSortIndex.begin() + last + 2);
  ++last;
  recSortIdx& record = aSortIndex[static_cast<std::size_t>(at)];
  record = recSortIdx{line, -1, at};
  if (last % kSampleStep != 0) return;
  // Count is read before the add, so it is the position the new sample will take.
  record.SampleIndex = oSamples->Count();
  oSamples->AddObject(s, TStrings::IntToObject(line));
}

// Compares the whole line, not a part of it. The wide flag must agree with the type behind text,
// and len counts bytes or UTF-16 units accordingly.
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
      // Must outlive the search, which gets only a pointer into it.
      const std::u16string wide = AnsiToWide(text);
      return SearchRange(wide.data(), static_cast<std::int32_t>(wide.size()), true, cmpFlags, start, end);
    }
    case varString:
      return SearchRange(text.data(), static_cast<std::int32_t>(text.size()), false, cmpFlags, start, end);
    default:
      return -1;
  }
}

// The order of the bounds sets the direction: 4 to 9 searches upwards, 9 to 4 downwards, both ends
// included. Equal bounds test one line. Unlike in IndexOfRange, a negative end does not mean the
// last line.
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
