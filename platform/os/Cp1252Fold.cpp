/*
 * Turns Windows-1252 or UTF-16 text into a sequence of code points in which differences of accent,
 * case or symbols can be left out, as the flags ask. Both entry points decode to code points first
 * and then pass each through the same folding step, so equal text in either encoding gives equal
 * results.
 */
#include "platform/os/Cp1252Fold.h"

#include "platform/os/WinApi.h"

namespace {

// Bytes 0x80-0x9F; the rest of the code page is Latin-1.
constexpr char16_t kHighControls[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The base letter of U+00C0-U+00FF; '.' where the character has no mark to take off.
constexpr char kLatin1Base[65] =
    "AAAAAA.CEEEEIIII.NOOOOO..UUUUY.."
    "aaaaaa.ceeeeiiii.nooooo..uuuuy.y";

bool IsCombiningMark(char32_t c) { return c >= 0x0300 && c <= 0x036F; }

char32_t BaseLetter(char32_t c) {
  // For example 0xE9 gives index 41, which holds 'e'.
  if (c >= 0xC0 && c <= 0xFF && kLatin1Base[c - 0xC0] != '.') return static_cast<unsigned char>(kLatin1Base[c - 0xC0]);
  switch (c) {
    case 0x0160: return U'S';
    case 0x0161: return U's';
    case 0x017D: return U'Z';
    case 0x017E: return U'z';
    case 0x0178: return U'Y';
    default: return c;
  }
}

char32_t Lowercase(char32_t c) {
  // 0xD7 is the multiplication sign; adding 0x20 would turn it into the division sign 0xF7.
  if ((c >= U'A' && c <= U'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 0x20;
  switch (c) {
    case 0x0152: return 0x0153;
    case 0x0160: return 0x0161;
    case 0x017D: return 0x017E;
    case 0x0178: return 0x00FF;
    default: return c;
  }
}

bool IsLetterOrDigit(char32_t c) {
  if ((c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) return true;
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;
  switch (c) {
    case 0x00AA: case 0x00B2: case 0x00B3: case 0x00B5: case 0x00B9: case 0x00BA:
    case 0x00BC: case 0x00BD: case 0x00BE:
    case 0x0152: case 0x0153: case 0x0160: case 0x0161: case 0x0178: case 0x017D: case 0x017E: case 0x0192:
      return true;
    default:
      return false;
  }
}

// Appends one code point or nothing, so the result can be shorter than the input. The mark comes
// off before the case: with both flags 0xC9 becomes 'E', then 'e'. The symbol test sees the folded
// character.
void AppendFolded(std::u32string& out, char32_t c, std::uint32_t flags) {
  if (flags & NORM_IGNORENONSPACE) {
    if (IsCombiningMark(c)) return;
    c = BaseLetter(c);
  }
  if (flags & NORM_IGNORECASE) c = Lowercase(c);
  if ((flags & NORM_IGNORESYMBOLS) && !IsLetterOrDigit(c)) return;
  out.push_back(c);
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

char32_t Cp1252ToUnicode(unsigned char byte) {
  return byte >= 0x80 && byte <= 0x9F ? kHighControls[byte - 0x80] : byte;
}

std::u32string FoldCp1252(const std::string& text, std::uint32_t flags) {
  std::u32string out;
  out.reserve(text.size());
  // The cast stops a signed char from turning bytes above 0x7F into negative values.
  for (const char byte : text) AppendFolded(out, Cp1252ToUnicode(static_cast<unsigned char>(byte)), flags);
  return out;
}

std::u32string FoldUtf16(const std::u16string& text, std::uint32_t flags) {
  std::u32string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    // A surrogate without its partner fails this test and is folded as a code point of its own.
    if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      c = 0x10000 + ((static_cast<char32_t>(text[i]) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    }
    AppendFolded(out, c, flags);
  }
  return out;
}
