#include "platform/ui/QtText.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using namespace std::string_literals;

TEST(QtText, ValidUtf8ShowsAsItsCharacters) {
  struct Case {
    std::string bytes;
    QString shown;
  };
  const Case cases[] = {
      {"", QString()},
      {"plain /data/a.bz2", QStringLiteral("plain /data/a.bz2")},
      {"caf\xC3\xA9", QString::fromUtf8("caf\xC3\xA9")},
      {"\xE2\x82\xAC \xF0\x9F\x98\x80", QString::fromUtf8("\xE2\x82\xAC \xF0\x9F\x98\x80")},  // three and four bytes
      {"a\0b"s, QString(QChar(u'a')) + QChar(u'\0') + QChar(u'b')},
      {"\xEF\xBF\xBD", QString(QChar::ReplacementCharacter)},  // a replacement character is valid text
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(ToQt(c.bytes), c.shown);
    EXPECT_EQ(FromQt(c.shown), c.bytes);
  }
}

// Every byte that is no part of valid UTF-8 becomes a character of its own that stands for it.
TEST(QtText, EveryOtherByteIsKeptAsAnEscapeOfItsOwn) {
  struct Case {
    const char* name;
    std::string bytes;
    std::vector<char16_t> shown;
  };
  const Case cases[] = {
      {"Latin-1", "caf\xE9.bz2", {u'c', u'a', u'f', 0xF7E9, u'.', u'b', u'z', u'2'}},
      {"a lone continuation byte", "\x80", {0xF780}},
      {"a cut sequence", "\xE2\x82", {0xF7E2, 0xF782}},
      {"an overlong slash", "\xC0\xAF", {0xF7C0, 0xF7AF}},
      {"an overlong three-byte form", "\xE0\x80\xAF", {0xF7E0, 0xF780, 0xF7AF}},
      {"an encoded surrogate", "\xED\xA0\x80", {0xF7ED, 0xF7A0, 0xF780}},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", {0xF7F4, 0xF790, 0xF780, 0xF780}},
      {"bytes that never start text", "\xF5\xFE\xFF", {0xF7F5, 0xF7FE, 0xF7FF}},
      // The UTF-8 form of an escape character itself, so that it does not come back as one byte.
      {"an escape character's own form", "\xEF\x9F\xA9", {0xF7EF, 0xF79F, 0xF7A9}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString shown = ToQt(c.bytes);
    EXPECT_EQ(std::vector<char16_t>(shown.utf16(), shown.utf16() + shown.size()), c.shown);
    EXPECT_EQ(FromQt(shown), c.bytes);
  }
}

TEST(QtText, AnyByteStringComesBackUnchanged) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(FromQt(ToQt(one)), one) << b;
  }
  std::mt19937 random(9);
  for (int round = 0; round < 2000; ++round) {
    std::string bytes(random() % 40, '\0');
    // Mostly bytes from 0x80 up, where sequences are made and broken.
    for (char& c : bytes) c = static_cast<char>(random() % 4 ? 0x80 + random() % 128 : random() % 128);
    ASSERT_EQ(FromQt(ToQt(bytes)), bytes) << testing::PrintToString(bytes);
  }
}

TEST(QtText, ALoneSurrogateFromTheToolkitBecomesAReplacementCharacter) {
  EXPECT_EQ(FromQt(QString(QChar(0xD800)) + u'x'), "\xEF\xBF\xBDx");
  EXPECT_EQ(FromQt(QString(QChar(0xDC00))), "\xEF\xBF\xBD");
}

}  // namespace
