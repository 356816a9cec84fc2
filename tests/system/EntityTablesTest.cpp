#include "system/EntityTables.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

namespace {

struct Entry {
  int code;
  const char* text;
};

class EntityTablesTest : public ::testing::Test {
protected:
  void SetUp() override { BuildEntityTables(); }
  void TearDown() override { ReleaseEntityTables(); }
};

std::string Self(int code) { return std::string(1, static_cast<char>(code)); }

TEST_F(EntityTablesTest, HtmlEscapesAreInBothTables) {
  const Entry escapes[] = {{34, "&quot;"}, {38, "&amp;"}, {60, "&lt;"}, {62, "&gt;"}, {128, "&euro;"}};
  for (const Entry& e : escapes) {
    EXPECT_EQ(HtmlEntities[e.code], e.text) << e.code;
    EXPECT_EQ(TextEntities[e.code], e.text) << e.code;
  }
}

TEST_F(EntityTablesTest, Latin1NamesKeepTheStandardsCase) {
  const Entry names[] = {
      {160, "&nbsp;"},   {161, "&iexcl;"},  {164, "&curren;"}, {166, "&brvbar;"}, {172, "&not;"},
      {173, "&shy;"},    {178, "&sup2;"},   {179, "&sup3;"},   {180, "&acute;"},  {183, "&middot;"},
      {185, "&sup1;"},   {186, "&ordm;"},   {188, "&frac14;"}, {189, "&frac12;"}, {190, "&frac34;"},
      {191, "&iquest;"}, {192, "&Agrave;"}, {197, "&Aring;"},  {198, "&AElig;"},  {199, "&Ccedil;"},
      {208, "&ETH;"},    {209, "&Ntilde;"}, {215, "&times;"},  {216, "&Oslash;"}, {221, "&Yacute;"},
      {222, "&THORN;"},  {223, "&szlig;"},  {224, "&agrave;"}, {230, "&aelig;"},  {240, "&eth;"},
      {247, "&divide;"}, {248, "&oslash;"}, {254, "&thorn;"},  {255, "&yuml;"},
  };
  for (const Entry& e : names) {
    EXPECT_EQ(HtmlEntities[e.code], e.text) << e.code;
    EXPECT_EQ(TextEntities[e.code], e.text) << e.code;
  }
}

TEST_F(EntityTablesTest, EveryLatin1CharacterHasItsOwnName) {
  std::set<std::string> seen;
  for (int c = 160; c <= 255; ++c) {
    const std::string& entry = HtmlEntities[c];
    ASSERT_GE(entry.size(), 4u) << c;
    EXPECT_EQ(entry.front(), '&') << c;
    EXPECT_EQ(entry.back(), ';') << c;
    const std::string name = entry.substr(1, entry.size() - 2);
    EXPECT_LE(name.size(), 6u) << c;
    EXPECT_TRUE(std::isalpha(static_cast<unsigned char>(name[0]))) << c;
    for (char ch : name) EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch))) << c;
    EXPECT_TRUE(seen.insert(name).second) << "duplicate " << name;
  }
}

TEST_F(EntityTablesTest, SmallLettersAreNamedLikeTheirCapitals) {
  for (int c = 192; c <= 222; ++c) {
    if (c == 215) continue;  // times / divide
    std::string lower = HtmlEntities[c];
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(lower[1]))) << c;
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
    if (e.code == 0) continue;
    EXPECT_EQ(HtmlEntities[e.code], Self(e.code)) << "HTML keeps " << e.code;
  }
  EXPECT_EQ(TextEntities[96], TextEntities[180]);
}

TEST_F(EntityTablesTest, ZeroIsOneCharacterInHtml) {
  ASSERT_EQ(HtmlEntities[0].size(), 1u);
  EXPECT_EQ(HtmlEntities[0][0], '\0');
}

TEST_F(EntityTablesTest, UnnamedBytesStandForThemselves) {
  const struct {
    int first, last;
  } ranges[] = {{1, 8}, {11, 12}, {14, 31}, {'0', '9'}, {'A', 'Z'}, {'a', 'z'}, {127, 127}, {129, 159}};
  for (const auto& range : ranges) {
    for (int c = range.first; c <= range.last; ++c) {
      EXPECT_EQ(HtmlEntities[c], Self(c)) << c;
      EXPECT_EQ(TextEntities[c], Self(c)) << c;
    }
  }
}

TEST_F(EntityTablesTest, ReleaseEmptiesEveryEntry) {
  ReleaseEntityTables();
  for (int c = 0; c < 256; ++c) {
    EXPECT_TRUE(HtmlEntities[c].empty()) << c;
    EXPECT_TRUE(TextEntities[c].empty()) << c;
  }
}

}  // namespace
