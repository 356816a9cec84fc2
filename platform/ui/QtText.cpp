#include "platform/ui/QtText.h"

#include <cstdint>

namespace {

// A byte that is no part of valid UTF-8 stands for itself as kEscapeBase + byte; only bytes from
// 0x80 up can be such bytes.
constexpr char32_t kEscapeBase = 0xF700;
constexpr char32_t kFirstEscape = kEscapeBase + 0x80, kLastEscape = kEscapeBase + 0xFF;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The code point of the well-formed UTF-8 sequence at s[at] and its length; 0 when there is none
// (a stray byte, a cut sequence, an overlong form, a surrogate or a value beyond U+10FFFF).
int DecodeSequence(const std::string& s, std::size_t at, char32_t& cp) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[at + i]); };
  const unsigned char lead = byte(0);
  int length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) length = 2;
  else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;
    if (lead == 0xED) high = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (at + static_cast<std::size_t>(length) > s.size() || byte(1) < low || byte(1) > high) return 0;
  cp = lead & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    if (!IsContinuation(byte(static_cast<std::size_t>(i)))) return 0;
    cp = (cp << 6) | (byte(static_cast<std::size_t>(i)) & 0x3F);
  }
  return length;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

QString ToQt(const std::string& s) {
  QString text;
  text.reserve(static_cast<qsizetype>(s.size()));
  for (std::size_t at = 0; at < s.size();) {
    const auto c = static_cast<unsigned char>(s[at]);
    char32_t cp = c;
    int length = c < 0x80 ? 1 : DecodeSequence(s, at, cp);
    // A sequence that spells an escape character is escaped byte by byte, or it would come back
    // as a single byte.
    if (length == 0 || (cp >= kFirstEscape && cp <= kLastEscape)) {
      cp = kEscapeBase + c;
      length = 1;
    }
    if (cp >= 0x10000) {
      text += QChar(QChar::highSurrogate(cp));
      text += QChar(QChar::lowSurrogate(cp));
    } else {
      text += QChar(static_cast<char16_t>(cp));
    }
    at += static_cast<std::size_t>(length);
  }
  return text;
}

std::string FromQt(const QString& s) {
  std::string out;
  out.reserve(static_cast<std::size_t>(s.size()));
  for (qsizetype i = 0; i < s.size(); ++i) {
    char32_t cp = s[i].unicode();
    if (QChar::isHighSurrogate(cp) && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
      cp = QChar::surrogateToUcs4(static_cast<char16_t>(cp), s[++i].unicode());
    } else if (QChar::isSurrogate(cp)) {
      cp = QChar::ReplacementCharacter;  // a lone half of a pair has no UTF-8 form
    }
    if (cp >= kFirstEscape && cp <= kLastEscape) out += static_cast<char>(cp - kEscapeBase);
    else AppendUtf8(out, cp);
  }
  return out;
}
