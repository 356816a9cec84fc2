/*
 * Checks two global tables of 256 strings, HtmlEntities and TextEntities, which give the text for
 * each byte value. The fixture builds both before each test and releases them afterwards, so no
 * test depends on another. Named codes are compared with literal lists and the remaining ones with
 * the byte itself; together the lists and ranges cover 0 to 255.
 */
#include "system/EntityTables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <iterator>
#include <set>
#include <string>

namespace {

struct Entry {
  int code;
  const char* text;
};

// ReleaseEmptiesEveryEntry releases the tables itself and TearDown does so again, so a second
// release must do no harm.
class EntityTablesTest : public ::testing::Test {
protected:
  void SetUp() override { BuildEntityTables(); }
  void TearDown() override { ReleaseEntityTables(); }
};

// Built from a count and a character, so code 0 gives a string of one NUL and not an empty one.
std::string Self(int code) { return std::string(1, static_cast<char>(code)); }

TEST_F(EntityTablesTest, HtmlEscapesAreInBothTables) {
  // These five are escaped alike in both tables. Code 128 is the euro sign as in Windows-1252; in
  // Latin-1 it is a control code.
  const Entry escapes[] = {{34, "&quot;"}, {38, "&amp;"}, {60, "&lt;"}, {62, "&gt;"}, {128, "&euro;"}};
  for (const Entry& e : escapes) {
    EXPECT_EQ(HtmlEntities[e.code], e.text) << e.code;
    EXPECT_EQ(TextEntities[e.code], e.text) << e.code;
  }
}

// The whole Latin-1 half as HTML 4.01 names it, upper and lower case as there.
TEST_F(EntityTablesTest, Latin1NamesKeepTheStandardsCase) {
  const Entry names[] = {
      {0xA0, "&nbsp;"}, {0xA1, "&iexcl;"}, {0xA2, "&cent;"}, {0xA3, "&pound;"}, {0xA4, "&curren;"}, {0xA5, "&yen;"},
      {0xA6, "&brvbar;"}, {0xA7, "&sect;"}, {0xA8, "&uml;"}, {0xA9, "&copy;"}, {0xAA, "&ordf;"}, {0xAB, "&laquo;"},
      {0xAC, "&not;"}, {0xAD, "&shy;"}, {0xAE, "&reg;"}, {0xAF, "&macr;"}, {0xB0, "&deg;"}, {0xB1, "&plusmn;"},
      {0xB2, "&sup2;"}, {0xB3, "&sup3;"}, {0xB4, "&acute;"}, {0xB5, "&micro;"}, {0xB6, "&para;"}, {0xB7, "&middot;"},
      {0xB8, "&cedil;"}, {0xB9, "&sup1;"}, {0xBA, "&ordm;"}, {0xBB, "&raquo;"}, {0xBC, "&frac14;"}, {0xBD, "&frac12;"},
      {0xBE, "&frac34;"}, {0xBF, "&iquest;"}, {0xC0, "&Agrave;"}, {0xC1, "&Aacute;"}, {0xC2, "&Acirc;"}, {0xC3, "&Atilde;"},
      {0xC4, "&Auml;"}, {0xC5, "&Aring;"}, {0xC6, "&AElig;"}, {0xC7, "&Ccedil;"}, {0xC8, "&Egrave;"}, {0xC9, "&Eacute;"},
      {0xCA, "&Ecirc;"}, {0xCB, "&Euml;"}, {0xCC, "&Igrave;"}, {0xCD, "&Iacute;"}, {0xCE, "&Icirc;"}, {0xCF, "&Iuml;"},
      {0xD0, "&ETH;"}, {0xD1, "&Ntilde;"}, {0xD2, "&Ograve;"}, {0xD3, "&Oacute;"}, {0xD4, "&Ocirc;"}, {0xD5, "&Otilde;"},
      {0xD6, "&Ouml;"}, {0xD7, "&times;"}, {0xD8, "&Oslash;"}, {0xD9, "&Ugrave;"}, {0xDA, "&Uacute;"}, {0xDB, "&Ucirc;"},
      {0xDC, "&Uuml;"}, {0xDD, "&Yacute;"}, {0xDE, "&THORN;"}, {0xDF, "&szlig;"}, {0xE0, "&agrave;"}, {0xE1, "&aacute;"},
      {0xE2, "&acirc;"}, {0xE3, "&atilde;"}, {0xE4, "&auml;"}, {0xE5, "&aring;"}, {0xE6, "&aelig;"}, {0xE7, "&ccedil;"},
      {0xE8, "&egrave;"}, {0xE9, "&eacute;"}, {0xEA, "&ecirc;"}, {0xEB, "&euml;"}, {0xEC, "&igrave;"}, {0xED, "&iacute;"},
      {0xEE, "&icirc;"}, {0xEF, "&iuml;"}, {0xF0, "&eth;"}, {0xF1, "&ntilde;"}, {0xF2, "&ograve;"}, {0xF3, "&oacute;"},
      {0xF4, "&ocirc;"}, {0xF5, "&otilde;"}, {0xF6, "&ouml;"}, {0xF7, "&divide;"}, {0xF8, "&oslash;"}, {0xF9, "&ugrave;"},
      {0xFA, "&uacute;"}, {0xFB, "&ucirc;"}, {0xFC, "&uuml;"}, {0xFD, "&yacute;"}, {0xFE, "&thorn;"}, {0xFF, "&yuml;"},
  };
  // 255 - 160 + 1 = 96 rows, one for each code of the upper half.
  ASSERT_EQ(std::size(names), 96u);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    const Entry& e = names[i];
    // Row i must hold code 160 + i, from 160 to 255. A row left out, repeated or misplaced in the
    // list stops the test here.
    ASSERT_EQ(e.code, 160 + static_cast<int>(i));
    EXPECT_EQ(HtmlEntities[e.code], e.text) << e.code;
    EXPECT_EQ(TextEntities[e.code], e.text) << e.code;
  }
}

// Checks the form of the names without the list above: a letter first, then letters or digits, six
// at most, and no name twice.
TEST_F(EntityTablesTest, EveryLatin1CharacterHasItsOwnName) {
  std::set<std::string> seen;
  for (int c = 160; c <= 255; ++c) {
    const std::string& entry = HtmlEntities[c];
    // Asserted, not merely expected, because front(), back() and name[0] below need a long enough
    // string.
    ASSERT_GE(entry.size(), 4u) << c;
    EXPECT_EQ(entry.front(), '&') << c;
    EXPECT_EQ(entry.back(), ';') << c;
    // Drops the ampersand and the semicolon: "&frac14;" has 8 characters, and the 6 from index 1
    // are "frac14".
    const std::string name = entry.substr(1, entry.size() - 2);
    EXPECT_LE(name.size(), 6u) << c;
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(name[0]))) << c;
    for (char ch : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << c;
    // The comparison respects case, so "ETH" and "eth" count as two names.
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
  }
}

// Capitals and small letters lie 32 apart, 192 to 222 against 224 to 254. Codes 223 and 255 have
// no partner in this range and are left out.
TEST_F(EntityTablesTest, SmallLettersAreNamedLikeTheirCapitals) {
  for (int c = 192; c <= 222; ++c) {
    if (c == 215) continue;  // times / divide
    std::string lower = HtmlEntities[c];
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(lower[1]))) << c;
    // The whole name is lowered, not just its first letter: "&AElig;" becomes "&aelig;" and
    // "&ETH;" becomes "&eth;".
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(HtmlEntities[c + 32], lower) << c;
  }
}

TEST_F(EntityTablesTest, TextEntitiesNameControlsAndPunctuation) {
  const Entry escapes[] = {
      {0, "&NIL"},       {9, "&TAB;"},      {10, "&LF;"},      {13, "&CR;"},      {32, "&sp;"},
      {33, "&excl;"},    {35, "&nbr;"},     {36, "&usd;"},     {37, "&prc;"},     {39, "&apos;"},
      {40, "&lpar;"},    {41, "&rpar;"},    {42, "&ast;"},     {43, "&plus;"},    {44, "&com;"},
      {45, "&hyp;"},     {46, "&dot;"},     {47, "&sla;"},     {58, "&col;"},     {59, "&scol;"},
      {61, "&eq;"},      {63, "&quest;"},   {64, "&at;"},      {91, "&lsqbra;"},  {92, "&bslash;"},
      {93, "&rsqbra;"},  {94, "&caret;"},   {95, "&hobar;"},   {96, "&acute;"},   {123, "&lcubra;"},
      {124, "&vebar;"},  {125, "&rcubra;"}, {126, "&tilde;"},
  };
  for (const Entry& e : escapes) {
    EXPECT_EQ(TextEntities[e.code], e.text) << e.code;
    // The HTML entry of code 0 has a test of its own below.
    if (e.code == 0) continue;
    EXPECT_EQ(HtmlEntities[e.code], Self(e.code)) << "HTML keeps " << e.code;
  }
  // The grave accent and the acute accent share "&acute;", so a text entity does not always lead
  // back to a single code.
  EXPECT_EQ(TextEntities[96], TextEntities[180]);
}

TEST_F(EntityTablesTest, ZeroIsOneCharacterInHtml) {
  // The size comes first: an entry made from a C string would be empty, and reading its first
  // character would still give NUL.
  ASSERT_EQ(HtmlEntities[0].size(), 1u);
  EXPECT_EQ(HtmlEntities[0][0], '\0');
}

TEST_F(EntityTablesTest, UnnamedBytesStandForThemselves) {
  const struct {
    // Both ends are included. 128 is left out between the last two ranges because it is the euro
    // sign.
    int first, last;
  } ranges[] = {{1, 8}, {11, 12}, {14, 31}, {'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {127, 127}, {129, 159}};
  for (const auto& range : ranges) {
    for (int c = range.first; c <= range.last; ++c) {
      EXPECT_EQ(HtmlEntities[c], Self(c)) << c;
      EXPECT_EQ(TextEntities[c], Self(c)) << c;
    }
  }
}

// Emptiness differs from every built entry, even that of code 0, which holds one NUL.
TEST_F(EntityTablesTest, ReleaseEmptiesEveryEntry) {
  ReleaseEntityTables();
  for (int c = 0; c < 256; ++c) {
    EXPECT_TRUE(HtmlEntities[c].empty()) << c;
    EXPECT_TRUE(TextEntities[c].empty()) << c;
  }
}

}  // namespace
