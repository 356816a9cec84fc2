#include "system/IniText.h"

#include "tests/support/ErrorOf.h"
#include "tests/support/LinesOf.h"
#include "tests/support/ScriptedMachine.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

constexpr std::int32_t kUntouched = -100;
const char* const kBadType = "Input data type is not correct";

TStringList ListOf(const Lines& lines) {
  TStringList list;
  for (const std::string& line : lines) list.Add(line);
  return list;
}

struct Found {
  std::int32_t line = kUntouched;
  std::int32_t sectStart = kUntouched;
  std::int32_t sectEnd = kUntouched;
  std::int32_t sepPos = kUntouched;
};

Found Find(const TStrings* list, const std::string& section, const std::string& key, std::uint8_t flags = 0,
           std::int32_t occurrence = 0) {
  Found f;
  f.line = IniFindKey(list, section, key, occurrence, f.sectStart, f.sectEnd, f.sepPos, flags);
  return f;
}

// Reads key k of section S from a list whose key line is "k=" + valueText.
Variant ReadValueText(const std::string& valueText, Variant defaultValue, std::int32_t varType,
                      std::uint8_t flags = 0) {
  const TStringList list = ListOf({"[S]", "k=" + valueText});
  return IniReadValue(&list, "S", "k", std::move(defaultValue), varType, flags, 0);
}

std::string ConversionError(const std::string& valueText, std::int32_t varType, std::uint8_t flags = 0) {
  return ErrorOf<EConvertError>([&] { ReadValueText(valueText, Variant(), varType, flags); });
}

std::vector<std::pair<std::string, long>> EntriesOf(const TStrings& items) {
  std::vector<std::pair<std::string, long>> entries;
  for (int i = 0; i < items.Count(); ++i) entries.emplace_back(items.Get(i), TStrings::ObjectToInt(items.Objects(i)));
  return entries;
}

TDateTime DateOf(int year, int month, int day) {
  TDateTime date = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  return date;
}

// The date and number forms of the C locale, whatever an earlier test left behind.
class CLocaleForms {
public:
  CLocaleForms() : saved_(FormatSettings) { FormatSettings = TFormatSettings{}; }
  ~CLocaleForms() { FormatSettings = saved_; }

private:
  TFormatSettings saved_;
};

}  // namespace

// ---- Sections --------------------------------------------------------------------------------

TEST(IniFindKey, MatchesSectionHeadersByTrimmedCaseFoldedName) {
  struct Case {
    const char* header;
    const char* section;
    bool found;
  };
  const Case cases[] = {
      {"[Bzip010]", "Bzip010", true},
      {"[bzip010]", "Bzip010", true},
      {"[BZIP010]", "[bzip010]", true},
      {"[Bzip010]", "Bzip010]", true},
      {"[Bzip010]", " \tBzip010  ", true},
      {"  [Bzip010]\t ", "Bzip010", true},
      {"[ Bzip010 ]", "[ Bzip010 ]", true},
      {"[Bzip010] ; window", "Bzip010", false},
      {"[Bzip010];", "Bzip010", false},
      {"[ Bzip010 ]", "Bzip010", false},
      {"[Bzip010]", "[ Bzip010 ]", false},
      {"[Bzip01]", "Bzip010", false},
      {"[Bzip0100]", "Bzip010", false},
      {"Bzip010", "Bzip010", false},
      {"; [Bzip010]", "Bzip010", false},
      {"[\xC4]", "\xE4", false},  // only a-z fold onto A-Z
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " / " + c.section);
    const TStringList list = ListOf({"a=0", c.header, "k=1"});
    const Found f = Find(&list, c.section, "k");
    if (c.found) {
      EXPECT_EQ(f.line, 2);
      EXPECT_EQ(f.sectStart, 2);
      EXPECT_EQ(f.sectEnd, 3);
    } else {
      EXPECT_EQ(f.line, -2);
      EXPECT_EQ(f.sectStart, -1);
      EXPECT_EQ(f.sectEnd, 3);
    }
  }
}

TEST(IniFindKey, OnlyTheFirstOfDuplicateHeadersIsFound) {
  TStringList list = ListOf({"[A]", "x=1", "[B]", "y=2", "[a]", "z=3"});
  const Found f = Find(&list, "A", "z");
  EXPECT_EQ(f.line, -1);
  EXPECT_EQ(f.sectStart, 1);
  EXPECT_EQ(f.sectEnd, 2);

  EXPECT_TRUE(IniWriteValue(&list, "A", "z", Variant(4), 0, 0));
  EXPECT_EQ(LinesOf(list), (Lines{"[A]", "x=1", "z=4", "[B]", "y=2", "[a]", "z=3"}));
}

TEST(IniFindKey, HeaderWithACommentIsNotFoundSoAWriteAddsASecondHeader) {
  TStringList list = ListOf({"[Bzip010] ; window", "Left=1", "[Other]"});
  EXPECT_EQ(Find(&list, "Bzip010", "Left").line, -2);

  EXPECT_TRUE(IniWriteValue(&list, "Bzip010", "Left", Variant(7), 0, 0));
  EXPECT_EQ(LinesOf(list), (Lines{"[Bzip010] ; window", "Left=1", "[Other]", "[Bzip010]", "Left=7"}));
  EXPECT_EQ(IniReadValue(&list, "Bzip010", "Left", Variant(0), -1, 0, 0).AsInt(), 7);
}

TEST(IniFindKey, SectionEndsAtTheNextBracketLine) {
  const TStringList list = ListOf({"[A]", "; [C] is a comment", "x=1", "  [B]", "y=2"});
  EXPECT_EQ(Find(&list, "A", "x").line, 2);

  const Found plain = Find(&list, "A", "y");
  EXPECT_EQ(plain.line, -1);
  EXPECT_EQ(plain.sectEnd, 3);

  const Found trimRight = Find(&list, "A", "y", IniSectTrimRight);
  EXPECT_EQ(trimRight.line, 4);
  EXPECT_EQ(trimRight.sectEnd, 5);

  // The indented header itself is still a header, with or without the flag.
  EXPECT_EQ(Find(&list, "B", "y").line, 4);
  EXPECT_EQ(Find(&list, "B", "y", IniSectTrimRight).line, 4);
}

TEST(IniFindKey, HeadEndsAtAnIndentedHeaderEvenWithSectTrimRight) {
  const TStringList list = ListOf({"x=1", "  [A]", "y=2"});
  const Found f = Find(&list, "", "y", IniSectTrimRight);
  EXPECT_EQ(f.line, -1);
  EXPECT_EQ(f.sectStart, 0);
  EXPECT_EQ(f.sectEnd, 1);
}

TEST(IniFindKey, ResultCodesAndSectionRange) {
  struct Case {
    const char* name;
    Lines lines;
    const char* section;
    const char* key;
    std::int32_t result, sectStart, sectEnd;
  };
  const Lines sections = {"[A]", "x=1", "[B]"};
  const Lines withHead = {"h=1", "[A]", "x=1"};
  const Lines noHeaders = {"h=1", "x=2"};
  const Case cases[] = {
      {"key in section", sections, "A", "x", 1, 1, 2},
      {"key missing in section", sections, "A", "y", -1, 1, 2},
      {"empty key", sections, "A", "", -1, 1, 2},
      {"blank key", sections, "A", " \t ", -1, 1, 2},
      {"section missing", sections, "C", "x", -2, -1, 3},
      {"section missing, empty key", sections, "C", "", -2, -1, 3},
      {"header on the last line", {"[A]"}, "A", "x", -1, 1, 1},
      {"head key before headers", withHead, "", "h", 0, 0, 1},
      {"head key missing before headers", withHead, "", "x", -1, 0, 1},
      {"head lookup before headers", withHead, "", "", -1, 0, 1},
      {"blank section name is the head", withHead, "  ", "h", 0, 0, 1},
      {"key in a list without headers", noHeaders, "", "x", 1, 0, 2},
      {"key missing in a list without headers", noHeaders, "", "y", -2, 0, 2},
      {"head lookup without headers", noHeaders, "", "", -2, 0, 2},
      {"empty list, named section", {}, "A", "x", -2, -1, 0},
      {"empty list, head", {}, "", "x", -2, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TStringList list = ListOf(c.lines);
    const Found f = Find(&list, c.section, c.key);
    EXPECT_EQ(f.line, c.result);
    EXPECT_EQ(f.sectStart, c.sectStart);
    EXPECT_EQ(f.sectEnd, c.sectEnd);
  }
}

TEST(IniFindKey, NullListGivesMinusThreeAndWritesNothing) {
  const Found f = Find(nullptr, "A", "x");
  EXPECT_EQ(f.line, -3);
  EXPECT_EQ(f.sectStart, kUntouched);
  EXPECT_EQ(f.sectEnd, kUntouched);
  EXPECT_EQ(f.sepPos, kUntouched);
}

// ---- Keys ------------------------------------------------------------------------------------

TEST(IniFindKey, MatchesKeyNamesAndReportsTheSeparator) {
  struct Case {
    std::string line;
    const char* key;
    std::uint8_t flags;
    bool found;
    std::int32_t sepPos;
  };
  const Case cases[] = {
      {"x=1", "x", 0, true, 2},
      {"X=1", "x", 0, true, 2},
      {"x = 1", "x", 0, true, 3},
      {"x  =1", "x", 0, true, 4},
      {"x=1", "  x\t", 0, true, 2},
      {"xy=1", "x", 0, false, 0},
      {"\xE4=1", "\xC4", 0, false, 0},
      {"  x=1", "x", 0, false, 0},
      {"  x=1", "x", IniKeyTrimLeft, true, 2},
      {"\t x=1", "x", IniKeyTrimLeft, true, 2},
      {"x\t=1", "x", 0, false, 0},
      {"x\t=1", "x", IniKeyTrimLeft, false, 0},
      {"x:1", "x", 0, false, 0},
      {"x:1", "x", IniColonSep, true, 2},
      {"x:a=b", "x:a", 0, true, 4},
      {"x:a=b", "x", IniColonSep, true, 2},
      {"x=a:b", "x", IniColonSep, true, 2},
      {"x :1", "x", IniColonSep, true, 3},
      {"flag", "flag", 0, false, 0},
      {"flag  ", "flag", IniWholeLineKey, true, kUntouched},
      {"  flag", "flag", IniWholeLineKey, false, 0},
      {"  flag", "flag", IniWholeLineKey | IniKeyTrimLeft, true, kUntouched},
      {"flag=1", "flag", IniWholeLineKey, true, 5},
      {";x=1", "x", 0, false, 0},
      {";x=1", ";x", 0, true, 3},
      {"   ", "x", IniWholeLineKey | IniKeyTrimLeft, false, 0},
      {"=1", "x", 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line '" + c.line + "' key '" + c.key + "' flags " + std::to_string(c.flags));
    const TStringList list = ListOf({"[S]", c.line});
    const Found f = Find(&list, "S", c.key, c.flags);
    EXPECT_EQ(f.line, c.found ? 1 : -1);
    if (c.found) {
      EXPECT_EQ(f.sepPos, c.sepPos);
    }
  }
}

TEST(IniFindKey, OccurrenceSelectsTheNthKeyLine) {
  const TStringList list = ListOf({"[A]", "x=1", "y=0", "X=2", "[B]", "x=3"});
  EXPECT_EQ(Find(&list, "A", "x", 0, 0).line, 1);
  EXPECT_EQ(Find(&list, "A", "x", 0, 1).line, 1);
  EXPECT_EQ(Find(&list, "A", "x", 0, 2).line, 3);
  EXPECT_EQ(Find(&list, "A", "x", 0, 3).line, -1);
  EXPECT_EQ(IniReadValue(&list, "A", "x", Variant(0), -1, 0, 2).AsInt(), 2);
}

TEST(IniWriteValue, OccurrenceBeyondTheLastAddsALineAtTheSectionEnd) {
  TStringList list = ListOf({"[A]", "x=1", "X=2", "[B]"});
  EXPECT_TRUE(IniWriteValue(&list, "A", "x", Variant(5), 0, 2));
  EXPECT_TRUE(IniWriteValue(&list, "A", "x", Variant(7), 0, 3));
  EXPECT_EQ(LinesOf(list), (Lines{"[A]", "x=1", "X=5", "x=7", "[B]"}));
}

// ---- Reads -----------------------------------------------------------------------------------

// A rewrite pads the value up to its comment's column; every type must read back what was written.
TEST(IniReadValue, ValuesWrittenInFrontOfACommentReadBack) {
  const std::pair<Variant, Variant> cases[] = {
      {Variant(7), Variant(0)}, {Variant(false), Variant(true)}, {Variant(true), Variant(false)},
      {Variant("ab"), Variant("")}, {Variant(2.5), Variant(0.0)}};
  for (const auto& [written, defaultValue] : cases) {
    TStringList list;
    list.SetTextStr("[Bzip010]\r\nLeft=100000      ; screen\r\n");
    ASSERT_TRUE(IniWriteValue(&list, "Bzip010", "Left", written, 0, 0));
    SCOPED_TRACE(list.Get(1));
    EXPECT_EQ(IniReadValue(&list, "Bzip010", "Left", defaultValue, -1, 0, 0), written);
  }
}

TEST(IniReadValue, IntegersConvertTheUntrimmedValueText) {
  const std::pair<const char*, std::int32_t> valid[] = {
      {"100", 100}, {"100;c", 100}, {"100   ;c", 100}, {" 100", 100}, {"+7", 7}, {"-2147483648", INT_MIN}, {"$1F", 31}, {"0x10", 16},
  };
  for (const auto& [text, expected] : valid) {
    SCOPED_TRACE(text);
    const Variant v = ReadValueText(text, Variant(0), -1);
    EXPECT_EQ(v.VarType(), varInteger);
    EXPECT_EQ(v.AsInt(), expected);
  }
  const std::pair<const char*, const char*> invalid[] = {
      {"100 ", "'100 ' is not a valid integer value"},
      {"", "'' is not a valid integer value"},
      {"12a", "'12a' is not a valid integer value"},
      {"2147483648", "'2147483648' is not a valid integer value"},
  };
  for (const auto& [text, message] : invalid) EXPECT_EQ(ConversionError(text, varInteger), message);
}

TEST(IniReadValue, EveryIntegerCodeReadsAsAFourByteInteger) {
  for (const std::int32_t code : {varSmallint, varInteger, varDispatch, varError, varByte}) {
    SCOPED_TRACE(code);
    const Variant v = ReadValueText("42", Variant("default"), code);
    EXPECT_EQ(v.VarType(), varInteger);
    EXPECT_EQ(v.AsInt(), 42);
  }
}

TEST(IniReadValue, BooleanIsFalseOnlyForExactlyZero) {
  const std::pair<const char*, bool> cases[] = {
      {"0", false}, {"0;c", false}, {"1", true}, {"", true}, {" 0", true}, {"0 ;c", false}, {"0 ", true}, {"00", true}, {"no", true},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Variant v = ReadValueText(text, Variant(0), varBoolean);
    EXPECT_EQ(v.VarType(), varBoolean);
    EXPECT_EQ(v.AsBool(), expected);
  }
  EXPECT_FALSE(ReadValueText("0", Variant(true), -1).AsBool());
}

TEST(IniReadValue, StringsAreCutAtTheCommentAndTrimmed) {
  const std::pair<const char*, const char*> cases[] = {
      {" abc \t;x", "abc"}, {"C:\\x;y.txt", "C:\\x"}, {"a b", "a b"}, {"", ""}, {";c", ""},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    const Variant v = ReadValueText(text, Variant("default"), -1);
    EXPECT_EQ(v.VarType(), varString);
    EXPECT_EQ(v.AsString(), expected);
  }
  for (const std::int32_t code : {varOleStr, varStrArg, varString}) {
    const Variant v = ReadValueText(" w ", Variant(0), code);
    EXPECT_EQ(v.VarType(), varString);
    EXPECT_EQ(v.AsString(), "w");
  }
}

TEST(IniReadValue, NoCommentTakesTheWholeRestOfTheLine) {
  EXPECT_EQ(ReadValueText("a;b ", Variant(""), -1, IniNoComment).AsString(), "a;b");
  EXPECT_EQ(ConversionError("100;c", varInteger, IniNoComment), "'100;c' is not a valid integer value");
}

TEST(IniReadValue, FlagsAreNotPassedToTheKeySearch) {
  // IniNoComment shares its bit with IniColonSep: "k:1" must stay a line without separator.
  TStringList list = ListOf({"[A]", "k:1", "k=2"});
  EXPECT_EQ(IniReadValue(&list, "A", "k", Variant(0), -1, IniNoComment, 0).AsInt(), 2);
  EXPECT_TRUE(IniWriteValue(&list, "A", "k", Variant(3), IniNoComment, 0));
  EXPECT_EQ(LinesOf(list), (Lines{"[A]", "k:1", "k=3"}));
}

TEST(IniReadValue, FloatsAndCurrency) {
  const CLocaleForms forms;
  const std::pair<const char*, double> floats[] = {{"1.5", 1.5}, {" 2.5e3 ", 2500}, {"-0.25;c", -0.25}, {"1E-2", 0.01}};
  for (const auto& [text, expected] : floats) {
    SCOPED_TRACE(text);
    for (const std::int32_t code : {varSingle, varDouble}) {
      const Variant v = ReadValueText(text, Variant(0), code);
      EXPECT_EQ(v.VarType(), varDouble);
      EXPECT_DOUBLE_EQ(v.AsFloat(), expected);
    }
  }
  EXPECT_EQ(ConversionError("abc", varDouble), "'abc' is not a valid floating point value");
  EXPECT_EQ(ConversionError("", varSingle), "'' is not a valid floating point value");

  const Variant money = ReadValueText(" -12.3456 ;c", Variant(0), varCurrency);
  EXPECT_EQ(money.VarType(), varCurrency);
  EXPECT_EQ(money.AsCurrency(), Currency::FromScaled(-123456));
  EXPECT_EQ(ConversionError("1,5", varCurrency), "'1,5' is not a valid floating point value");
}

TEST(IniReadValue, DatesInTheShortDateForm) {
  const CLocaleForms forms;
  const Variant v = ReadValueText("12/31/99;c", Variant(0), varDate);
  EXPECT_EQ(v.VarType(), varDate);
  EXPECT_EQ(v.AsFloat(), DateOf(1999, 12, 31));
  EXPECT_EQ(ConversionError("31.12.1999", varDate), "'31.12.1999' is not a valid date");
}

TEST(IniReadValue, MissingKeyGivesTheDefaultInItsOwnType) {
  ScriptedMachine machine;
  const TStringList list = ListOf({"[S]", "k=12", "e="});
  const Variant missingKey = IniReadValue(&list, "S", "m", Variant(5), varString, 0, 0);
  EXPECT_EQ(missingKey, Variant(5));
  const Variant missingSection = IniReadValue(&list, "T", "k", Variant("d"), varInteger, 0, 0);
  EXPECT_EQ(missingSection, Variant("d"));
  // No type check on a missing key: even an unsupported type gives the default silently.
  EXPECT_EQ(IniReadValue(&list, "S", "m", Variant(true), 0x4000, 0, 0), Variant(true));
  EXPECT_TRUE(machine.boxes.empty());
  // A present key with an empty value is no missing key.
  EXPECT_EQ(IniReadValue(&list, "S", "e", Variant("d"), -1, 0, 0), Variant(""));
}

TEST(IniReadValue, UnsupportedTypeShowsAMessageAndGivesTheEmptyValue) {
  struct Case {
    Variant defaultValue;
    std::int32_t varType;
  };
  const Case cases[] = {
      {Variant(1), varEmpty},          {Variant(1), varNull},    {Variant(1), varVariant},
      {Variant(1), varInt64},          {Variant(1), varWord},    {Variant(1), 0x4000},
      {Variant(std::int64_t{5}), -1},  {Variant(), -1},          {Variant::Null(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.varType);
    ScriptedMachine machine;
    const Variant v = ReadValueText("12", c.defaultValue, c.varType);
    EXPECT_EQ(v, Variant());
    ASSERT_EQ(machine.boxes.size(), 1u);
    EXPECT_EQ(machine.boxes[0].text, kBadType);
  }
}

TEST(IniReadValue, ReadsLeaveTheListUnchanged) {
  const Lines lines = {"[S]", "k=1x ;c", "s= text ;c"};
  const TStringList list = ListOf(lines);
  IniReadValue(&list, "S", "s", Variant(""), -1, 0, 0);
  IniReadValue(&list, "S", "m", Variant(""), -1, 0, 0);
  EXPECT_THROW(IniReadValue(&list, "S", "k", Variant(0), -1, 0, 0), EConvertError);
  EXPECT_EQ(LinesOf(list), lines);
}

// ---- Writes ----------------------------------------------------------------------------------

struct WriteCase {
  const char* name;
  Lines before;
  const char* section;
  const char* key;
  Variant value;
  std::uint8_t flags;
  Lines after;
};

void ExpectWrites(const std::vector<WriteCase>& cases) {
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list = ListOf(c.before);
    EXPECT_TRUE(IniWriteValue(&list, c.section, c.key, c.value, c.flags, 0));
    EXPECT_EQ(LinesOf(list), c.after);
  }
}

TEST(IniWriteValue, WriteExamples) {
  ExpectWrites({
      {"comment keeps its column", {"[Bzip010]", "Left=100 ; screen"}, "Bzip010", "Left", Variant(7), 0,
       {"[Bzip010]", "Left=7   ; screen"}},
      {"long value pushes the comment", {"[Bzip010]", "Left=100 ; screen"}, "Bzip010", "Left", Variant(123456), 0,
       {"[Bzip010]", "Left=123456; screen"}},
      {"blanks up to the separator stay", {"[A]", "x = 1"}, "A", "x", Variant(2), 0, {"[A]", "x =2"}},
      {"new key after a trailing blank line", {"[A]", "x=1", "", "[B]"}, "A", "y", Variant(2), 0,
       {"[A]", "x=1", "", "y=2", "[B]"}},
      {"new section at the end", {"[A]", "x=1"}, "B", "y", Variant(2), 0, {"[A]", "x=1", "[B]", "y=2"}},
      {"new key at the end of the head", {"a=1", "[A]"}, "", "b", Variant(2), 0, {"a=1", "b=2", "[A]"}},
      {"new key in an empty list", {}, "", "b", Variant(2), 0, {"b=2"}},
      {"Boolean", {"[A]", "f=0"}, "A", "f", Variant(true), 0, {"[A]", "f=1"}},
      {"string over a value with a semicolon", {"[A]", "p=C:\\x;y.txt"}, "A", "p", Variant("C:\\z.txt"), 0,
       {"[A]", "p=C:\\z.txt;y.txt"}},
  });
  const TStringList list = ListOf({"[A]", "p=C:\\z.txt;y.txt"});
  EXPECT_EQ(IniReadValue(&list, "A", "p", Variant(""), -1, 0, 0).AsString(), "C:\\z.txt");
}

TEST(IniWriteValue, WherePlacesTheLine) {
  ExpectWrites({
      {"comment column after blanks behind the separator", {"[A]", "k= 100 ;c"}, "A", "k", Variant(7), 0,
       {"[A]", "k=7    ;c"}},
      {"no comment, no padding", {"[A]", "k=100"}, "A", "k", Variant(7), 0, {"[A]", "k=7"}},
      {"semicolon in the name is no comment", {"[A]", "a;b=1"}, "A", "a;b", Variant(2), 0, {"[A]", "a;b=2"}},
      {"IniNoComment drops the comment", {"[Bzip010]", "Left=100 ; screen"}, "Bzip010", "Left", Variant(7),
       IniNoComment, {"[Bzip010]", "Left=7"}},
      {"after trailing comment and blank lines", {"[A]", "x=1", "; note", "", "[B]"}, "A", "y", Variant(2), 0,
       {"[A]", "x=1", "; note", "", "y=2", "[B]"}},
      {"last section ending with blank lines", {"[A]", "x=1", "", ""}, "A", "y", Variant(2), 0,
       {"[A]", "x=1", "", "", "y=2"}},
      {"empty key", {"[A]"}, "A", "", Variant(5), 0, {"[A]", "=5"}},
      {"key added as passed", {"[A]"}, "A", "x ", Variant(2), 0, {"[A]", "x =2"}},
      {"section name gets its brackets", {}, " New] ", "k", Variant(1), 0, {"[New]", "k=1"}},
      {"existing section of another case", {"[A]", "k=1"}, "a", "k", Variant(2), 0, {"[A]", "k=2"}},
  });
}

TEST(IniWriteValue, ValueTextOfEveryTypeGroup) {
  const CLocaleForms forms;
  struct Case {
    Variant value;
    const char* text;
    bool message;
  };
  const Case cases[] = {
      {Variant(-5), "-5", false},
      {Variant::OfType(varSmallint, 12), "12", false},
      {Variant::OfType(varByte, 0x100000005LL), "5", false},
      {Variant::OfType(varError, 0xFFFFFFFFLL), "-1", false},
      {Variant::OfType(varDispatch, 9), "9", false},
      {Variant(1.5), "1.5", false},
      {Variant::OfType(varSingle, 0, 0.5), "0.5", false},
      {Variant(Currency::FromScaled(123456)), "12.3456", false},
      {Variant::Date(DateOf(1999, 12, 31) + 0.75), "12/31/99", false},
      {Variant::OfType(varOleStr, 0, 0, "wide"), "wide", false},
      {Variant::OfType(varStrArg, 0, 0, "arg"), "arg", false},
      {Variant("a;b"), "a;b", false},
      {Variant(false), "0", false},
      {Variant(), "", false},
      {Variant::Null(), "", false},
      {Variant(std::int64_t{5}), "", true},
      {Variant::OfType(0x4000, 5), "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("type ") + std::to_string(c.value.VarType()) + " text " + c.text);
    ScriptedMachine machine;
    TStringList list = ListOf({"[A]", "k=old"});
    EXPECT_TRUE(IniWriteValue(&list, "A", "k", c.value, 0, 0));
    EXPECT_EQ(list.Get(1), std::string("k=") + c.text);
    ASSERT_EQ(machine.boxes.size(), c.message ? 1u : 0u);
    if (c.message) {
      EXPECT_EQ(machine.boxes[0].text, kBadType);
    }
  }
}

// ---- Lists -----------------------------------------------------------------------------------

TEST(IniReadList, AppendsEntriesUpToTheFirstEmptyOne) {
  const TStringList list = ListOf({"[L]", "N#0=a", "N#1= b ;c", "N#2=", "N#3=d"});
  TStringList items;
  items.AddObject("old", TStrings::IntToObject(3));
  EXPECT_EQ(IniReadList(&list, "L", "N", items, 0), 2);
  EXPECT_EQ(EntriesOf(items), (std::vector<std::pair<std::string, long>>{{"old", 3}, {"a", 0}, {"b", 0}}));
}

TEST(IniReadList, StopsAtAMissingEmptyBlankOrCommentEntry) {
  for (const char* third : {"M#2=c", "N#2=", "N#2=  \t", "N#2=;c", "N#3=d"}) {
    SCOPED_TRACE(third);
    const TStringList list = ListOf({"N#0=a", "N#1=b", third, "N#3=d"});
    TStringList items;
    EXPECT_EQ(IniReadList(&list, "", "N", items, 0), 2);
    EXPECT_EQ(items.Count(), 2);
  }
}

TEST(IniReadList, ObjectsSplitAtTheLastBar) {
  const TStringList list = ListOf({"N#0=a | 7", "N#1=a|b | 7", "N#2=x", "N#3= y |-2 "});
  TStringList items;
  EXPECT_EQ(IniReadList(&list, "", "N", items, IniListObjects), 4);
  EXPECT_EQ(EntriesOf(items),
            (std::vector<std::pair<std::string, long>>{{"a", 7}, {"a|b", 7}, {"x", 0}, {"y", -2}}));

  TStringList plain;
  EXPECT_EQ(IniReadList(&list, "", "N", plain, 0), 4);
  EXPECT_EQ(plain.Get(0), "a | 7");
  EXPECT_EQ(TStrings::ObjectToInt(plain.Objects(0)), 0);
}

TEST(IniReadList, BadIntegerFailsAndKeepsTheEntriesBeforeIt) {
  const TStringList list = ListOf({"N#0=a | 1", "N#1=b | z", "N#2=c | 3"});
  TStringList items;
  try {
    IniReadList(&list, "", "N", items, IniListObjects);
    ADD_FAILURE() << "no conversion error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), "'z' is not a valid integer value");
  }
  EXPECT_EQ(LinesOf(items), (Lines{"a"}));
}

TEST(IniWriteList, WritesNumberedKeysThatReadBack) {
  TStringList items;
  items.AddObject("C:\\data\\a.bz2", TStrings::IntToObject(7));
  items.AddObject("b", TStrings::IntToObject(0));

  TStringList withObjects = ListOf({"[L]", "Other=1", "N#0=old ;c", "[M]"});
  IniWriteList(&withObjects, "L", "N", items, IniListObjects);
  EXPECT_EQ(LinesOf(withObjects), (Lines{"[L]", "Other=1", "N#0=C:\\data\\a.bz2 | 7;c", "N#1=b | 0", "[M]"}));
  TStringList readBack;
  EXPECT_EQ(IniReadList(&withObjects, "L", "N", readBack, IniListObjects), 2);
  EXPECT_EQ(EntriesOf(readBack), EntriesOf(items));

  TStringList plain;
  IniWriteList(&plain, "L", "N", items, 0);
  EXPECT_EQ(LinesOf(plain), (Lines{"[L]", "N#0=C:\\data\\a.bz2", "N#1=b"}));
}

TEST(IniWriteList, DeletesStaleKeysOfTheSectionOnly) {
  const Lines five = {"[L]", "N#0=a", "N#1=b", "N#2=c", "N#3=d", "N#4=e", "[M]", "N#3=x"};
  TStringList items = ListOf({"p", "q", "r"});

  TStringList list = ListOf(five);
  IniWriteList(&list, "L", "N", items, 0);
  EXPECT_EQ(LinesOf(list), (Lines{"[L]", "N#0=p", "N#1=q", "N#2=r", "[M]", "N#3=x"}));

  TStringList kept = ListOf(five);
  IniWriteList(&kept, "L", "N", items, IniListKeepStale);
  TStringList readBack;
  EXPECT_EQ(IniReadList(&kept, "L", "N", readBack, 0), 5);
  EXPECT_EQ(LinesOf(readBack), (Lines{"p", "q", "r", "d", "e"}));
}

TEST(IniWriteList, StaleDeletionStopsAtTheFirstGap) {
  const struct {
    const char* name;
    Lines before;
    Lines items;
    Lines after;
  } cases[] = {
      {"gap after the list", {"N#0=a", "N#1=b", "N#2=c", "N#4=e"}, {"z"}, {"N#0=z", "N#4=e"}},
      {"empty items", {"N#0=a", "N#1=b", "N#3=d", "k=1"}, {}, {"N#3=d", "k=1"}},
      {"first occurrence only", {"N#0=a", "N#1=b", "N#1=c"}, {"z"}, {"N#0=z", "N#1=c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TStringList list = ListOf(c.before);
    IniWriteList(&list, "", "N", ListOf(c.items), 0);
    EXPECT_EQ(LinesOf(list), c.after);
  }
}

// A value with a line break would plant keys and headers of its own once the text is saved and
// read again; it is not written, and nothing else changes.
TEST(IniWriteValue, AValueWithALineBreakIsNotWritten) {
  const Lines before = {"[Bzip010]", "ciFil=/data/old.bz2 ; kept", "[Dbg011]", "cFil=log"};
  const char* const values[] = {"/data/a\neSiz=77\n[Dbg011]\ncFil=injected", "a\rb", "a\r\n", "\n", "[x]\r"};
  for (const char* value : values) {
    SCOPED_TRACE(testing::PrintToString(std::string(value)));
    for (const char* key : {"ciFil", "coFil"}) {  // one replaced, one that would be added
      TStringList list = ListOf(before);
      EXPECT_FALSE(IniWriteValue(&list, "Bzip010", key, Variant(value), 0, 0));
      EXPECT_FALSE(IniWriteValue(&list, "New", key, Variant(value), IniNoComment, 0));
      EXPECT_EQ(LinesOf(list), before);
    }
  }
  using namespace std::string_literals;
  TStringList list = ListOf(before);
  EXPECT_TRUE(IniWriteValue(&list, "Bzip010", "ciFil", Variant("tab\tand NUL\0"s), 0, 0));
  EXPECT_EQ(LinesOf(list)[1], "ciFil=tab\tand NUL\0  ; kept"s);
}

TEST(IniWriteList, AnEntryWithALineBreakIsLeftOutAndTheNextTakesItsNumber) {
  TStringList list = ListOf({"[H]", "N#0=a", "N#1=b", "N#2=c", "N#3=d", "[Dbg011]", "cFil=log"});
  TStringList items;
  items.AddObject("first", TStrings::IntToObject(1));
  items.AddObject("/data/a\neSiz=77\n[Dbg011]\ncFil=injected", TStrings::IntToObject(2));
  items.AddObject("third", TStrings::IntToObject(3));
  IniWriteList(&list, "H", "N", items, 0);
  EXPECT_EQ(LinesOf(list), (Lines{"[H]", "N#0=first", "N#1=third", "[Dbg011]", "cFil=log"}));
  IniWriteList(&list, "H", "N", items, IniListObjects);
  EXPECT_EQ(LinesOf(list), (Lines{"[H]", "N#0=first | 1", "N#1=third | 3", "[Dbg011]", "cFil=log"}));
  TStringList readBack;
  EXPECT_EQ(IniReadList(&list, "H", "N", readBack, IniListObjects), 2);
}

// ---- Null list -------------------------------------------------------------------------------

TEST(IniText, NullListChangesNothingAndShowsNothing) {
  ScriptedMachine machine;
  EXPECT_EQ(Find(nullptr, "", "").line, -3);
  EXPECT_EQ(IniReadValue(nullptr, "A", "k", Variant(9), varString, 0, 0), Variant(9));
  EXPECT_EQ(IniReadValue(nullptr, "A", "k", Variant(9), 0x4000, 0, 0), Variant(9));
  EXPECT_FALSE(IniWriteValue(nullptr, "A", "k", Variant(1), 0, 0));
  EXPECT_FALSE(IniWriteValue(nullptr, "A", "k", Variant(std::int64_t{1}), 0, 0));

  TStringList items = ListOf({"keep"});
  EXPECT_EQ(IniReadList(nullptr, "A", "N", items, IniListObjects), 0);
  EXPECT_EQ(LinesOf(items), (Lines{"keep"}));
  IniWriteList(nullptr, "A", "N", items, 0);
  IniWriteList(nullptr, "A", "N", TStringList(), 0);
  EXPECT_TRUE(machine.boxes.empty());
}

// ---- Unusual input ---------------------------------------------------------------------------

TEST(IniText, LinesOfOnlySeparatorsMatchNoKey) {
  TStringList list = ListOf({"[A]", "=", "==", "=;"});
  EXPECT_EQ(Find(&list, "A", "x").line, -1);
  EXPECT_EQ(Find(&list, "A", "=").line, -1);
  EXPECT_EQ(Find(&list, "A", "x", IniWholeLineKey | IniColonSep | IniKeyTrimLeft).line, -1);
  EXPECT_EQ(IniReadValue(&list, "A", "", Variant(4), -1, 0, 0), Variant(4));
  EXPECT_TRUE(IniWriteValue(&list, "A", "x", Variant(1), 0, 0));
  EXPECT_EQ(LinesOf(list), (Lines{"[A]", "=", "==", "=;", "x=1"}));
}

TEST(IniText, MegabyteLine) {
  const std::string big(1 << 20, 'a');
  TStringList list = ListOf({"[A]", "k=" + big + ";c", big + "=5"});
  EXPECT_EQ(IniReadValue(&list, "A", "k", Variant(""), -1, 0, 0).AsString(), big);
  EXPECT_EQ(IniReadValue(&list, "A", big, Variant(0), -1, 0, 0).AsInt(), 5);

  EXPECT_TRUE(IniWriteValue(&list, "A", "k", Variant(7), 0, 0));
  const std::string line = list.Get(1);
  EXPECT_EQ(line.size(), big.size() + 4);
  EXPECT_EQ(line.substr(0, 3), "k=7");
  EXPECT_EQ(line.find_first_not_of(' ', 3), big.size() + 2);
  EXPECT_EQ(line.substr(big.size() + 2), ";c");
}

TEST(IniText, BinaryBytesAndNulInsideLines) {
  std::string allBytes;
  for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
  const std::string nulValue("k=\x01\xff\0z;c", 8);
  const std::string nulKey("a\0b=1", 5);
  TStringList list = ListOf({"[A]", allBytes, nulValue, nulKey, "n=1"});

  EXPECT_EQ(IniReadValue(&list, "A", "k", Variant(""), -1, 0, 0).AsString(), std::string("\xff\0z", 3));
  EXPECT_EQ(Find(&list, "A", std::string("a\0b", 3)).line, 3);
  EXPECT_EQ(Find(&list, "A", "a").line, -1);
  EXPECT_EQ(IniReadValue(&list, "A", "n", Variant(0), -1, 0, 0).AsInt(), 1);

  EXPECT_TRUE(IniWriteValue(&list, "A", "n", Variant(2), 0, 0));
  EXPECT_TRUE(IniWriteValue(&list, "A", "k", Variant(""), 0, 0));
  EXPECT_EQ(LinesOf(list), (Lines{"[A]", allBytes, "k=    ;c", nulKey, "n=2"}));
}

TEST(IniText, ThousandSections) {
  TStringList list;
  for (int i = 0; i < 1000; ++i) {
    list.Add("[S" + std::to_string(i) + "]");
    list.Add("k=" + std::to_string(i));
    list.Add("");
  }
  EXPECT_EQ(IniReadValue(&list, "s999", "k", Variant(0), -1, 0, 0).AsInt(), 999);
  EXPECT_EQ(IniReadValue(&list, "S500", "k", Variant(0), -1, 0, 0).AsInt(), 500);
  EXPECT_EQ(Find(&list, "S1000", "k").line, -2);

  EXPECT_TRUE(IniWriteValue(&list, "S500", "m", Variant(1), 0, 0));
  EXPECT_EQ(list.Count(), 3001);
  EXPECT_EQ(list.Get(1503), "m=1");
  EXPECT_EQ(list.Get(1504), "[S501]");
}
