/*
 * Checks number, currency, date, text and Variant conversions and whole-file saving against tables
 * of inputs and expected results. The conversions read one shared global, FormatSettings, so a
 * test that changes it holds a FormatSettingsGuard, while the others count on the starting forms:
 * a decimal point, a slash between date parts and the month first. Expected dates come from
 * DateOf, which makes the encoding tests the base of the other date tests. The locale fixture
 * changes process-wide state before each test and puts it back afterwards. The save tests let
 * Arrange prepare a folder, feed ReplaceFileWith from a scripted source and compare the folder
 * with EntriesOf.
 */
#include "platform/rtl/SysUtils.h"
#include "platform/rtl/Variant.h"
#include "tests/support/ErrorOf.h"
#include "tests/support/TempDir.h"

#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <limits>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"

namespace {

// Reports a date that cannot be encoded as a non-fatal failure naming it, so the calling test runs
// on with 0, which is 30 December 1899.
TDateTime DateOf(int year, int month, int day) {
  TDateTime date = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date)) << year << "-" << month << "-" << day;
  return date;
}

// ---- StrToInt / StrToInt64 --------------------------------------------------------------------

struct IntCase {
  std::string text;
  // Held in 64 bits so that one table type serves both StrToInt and StrToInt64.
  std::int64_t value;
};

TEST(StrToInt, ConvertsTheIntegerGrammar) {
  // Hex digits fill the 32-bit pattern, sign bit included: $FFFFFFFF is -1 and $80000000 the
  // lowest value. Decimal text must stay inside the signed range instead. The lowest value is
  // spelled as a subtraction because 2147483648 does not fit an int literal.
  const std::vector<IntCase> cases = {
      {"0", 0},
      {"42", 42},
      {"   42", 42},
      {"+7", 7},
      {"-7", -7},
      {"  -15", -15},
      {"007", 7},
      {"$FF", 255},
      {"$ff", 255},
      {"0x10", 16},
      {"0X10", 16},
      {"x1F", 31},
      {"X1f", 31},
      {"  $10", 16},
      {"$7FFFFFFF", 2147483647},
      {"$FFFFFFFF", -1},
      {"$80000000", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647LL - 1},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(StrToInt(c.text), c.value);
  }
}

TEST(StrToInt, RejectsWhatIsNotAnInteger) {
  // Blanks are accepted before the number but not after it, so "42 " fails. A sign cannot precede
  // a hex prefix, a prefix needs at least one digit, and $100000000 fails because it needs 33
  // bits.
  const std::vector<std::string> bad = {
      "",           "   ",        "42 ",        "4 2",        "abc",
      "12a",        "+",          "-",          "--1",        "+-1",        "1.5",
      "1e3",        "$",          "0x",         "x",          "$G",         "-$FF",
      "$100000000", "2147483648", "-2147483649", "99999999999999999999",
  };
  for (const std::string& text : bad) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_THROW(StrToInt(text), EConvertError);
  }
}

TEST(StrToInt, ErrorQuotesTheText) {
  // The message carries the whole input, not just the part from the first bad character, and keeps
  // the quotes when the input is empty.
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToInt("12 ; note"); }), "'12 ; note' is not a valid integer value");
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToInt(""); }), "'' is not a valid integer value");
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToInt64("x"); }), "'x' is not a valid integer value");
}

TEST(StrToInt64, ReachesBeyondThirtyTwoBits) {
  // The width decides what a hex pattern means: $FFFFFFFF is -1 for StrToInt but 4294967295 here,
  // and it takes sixteen F digits to reach -1.
  const std::vector<IntCase> cases = {
      {"4294967296", 4294967296LL},
      {"-2147483649", -2147483649LL},
      {"9223372036854775807", std::numeric_limits<std::int64_t>::max()},
      {"-9223372036854775808", std::numeric_limits<std::int64_t>::min()},
      {"$100000000", 4294967296LL},
      {"$FFFFFFFF", 4294967295LL},
      {"$FFFFFFFFFFFFFFFF", -1},
  };
  for (const IntCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_EQ(StrToInt64(c.text), c.value);
  }
  // One above the largest signed value, then a 65-bit hex number: both must throw rather than wrap
  // around.
  EXPECT_THROW(StrToInt64("9223372036854775808"), EConvertError);
  EXPECT_THROW(StrToInt64("$10000000000000000"), EConvertError);
}

TEST(IntToStr, WritesDecimalWithMinus) {
  EXPECT_EQ(IntToStr(0), "0");
  EXPECT_EQ(IntToStr(-2147483647 - 1), "-2147483648");
  // The lowest value has no positive counterpart in its own type, so a conversion that simply
  // negates it first would overflow.
  EXPECT_EQ(IntToStr(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

// ---- StrToFloat / StrToCurr / FloatToStr / CurrToStr ------------------------------------------

struct FloatCase {
  std::string text;
  double value;
};

TEST(StrToFloat, ConvertsNumbersWithBlanksAndExponent) {
  // Unlike the integer grammar, this one accepts blanks, tabs and carriage returns on both sides.
  // Digits may be missing on one side of the separator, as in "5." and ".5", but the lone "." in
  // the next test fails.
  const std::vector<FloatCase> cases = {
      {"1.5", 1.5},   {"  1.5  ", 1.5}, {"\t-2.25\r", -2.25}, {"+3", 3},      {"5.", 5},
      {".5", 0.5},    {"1e3", 1000},    {"1E3", 1000},        {"2.5e-2", 0.025}, {"-1.5E+2", -150},
      {"0", 0},       {"123456789012345", 123456789012345.0},
  };
  for (const FloatCase& c : cases) {
    SCOPED_TRACE("'" + c.text + "'");
    EXPECT_DOUBLE_EQ(StrToFloat(c.text), c.value);
  }
}

TEST(StrToFloat, RejectsWhatIsNotANumber) {
  // Several of these are forms that strtod accepts: "0x10", "inf" and "nan". "1e999" is well
  // formed but too large for a double. Both functions must refuse the same list.
  const std::vector<std::string> bad = {"", "  ", ".", "-", "1,5", "1.5.2", "1e", "1e+", "e3",
                                        "1 5", "abc", "0x10", "1e999", "inf", "nan"};
  for (const std::string& text : bad) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_THROW(StrToFloat(text), EConvertError);
    EXPECT_THROW(StrToCurr(text), EConvertError);
  }
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToFloat("1,5"); }), "'1,5' is not a valid floating point value");
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToCurr(" x "); }), "' x ' is not a valid floating point value");
}

TEST(StrToCurr, KeepsTheAmountTimesTenThousand) {
  EXPECT_EQ(StrToCurr("1.5").scaled, 15000);
  EXPECT_EQ(StrToCurr(" -0.0001 ").scaled, -1);
  // 0.1 has no exact binary form, yet the scaled amount must be exactly 1000, so a conversion that
  // cuts off instead of rounding could miss it.
  EXPECT_EQ(StrToCurr("0.1").scaled, 1000);
  EXPECT_EQ(StrToCurr("1e2").scaled, 1000000);
  EXPECT_EQ(StrToCurr("123456789.1234").scaled, 1234567891234);
  EXPECT_THROW(StrToCurr("1e15"), EConvertError);  // beyond the 64-bit scaled range
}

TEST(StrToFloat, UsesTheDecimalSeparatorOfTheFormatSettings) {
  {
    // The inner block ends the guard's life before the checks below it, which then prove that the
    // point is back in force.
    FormatSettingsGuard guard;
    FormatSettings.DecimalSeparator = ',';
    EXPECT_DOUBLE_EQ(StrToFloat(" 1,5 "), 1.5);
    EXPECT_EQ(StrToCurr("-2,75").scaled, -27500);
    // The comma replaces the point rather than joining it, so text in the other form is now an
    // error.
    EXPECT_THROW(StrToFloat("1.5"), EConvertError);
    EXPECT_EQ(FloatToStr(1.5), "1,5");
    EXPECT_EQ(CurrToStr(Currency::FromScaled(27500)), "2,75");
  }
  EXPECT_EQ(FormatSettings.DecimalSeparator, '.');
  EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
}

TEST(FloatToStr, WritesFifteenSignificantDigits) {
  // Fifteen digits hide binary noise: 0.1 + 0.2 is stored slightly above 0.3 and still prints as
  // 0.3. Fifteen integer digits are written plainly, while 1e15, which has sixteen, takes an
  // exponent. On the small side 0.0001 is plain and 1.25e-5 is not. A positive exponent has no
  // plus sign and no padding.
  const std::vector<std::pair<double, std::string>> cases = {
      {0, "0"},
      {1.5, "1.5"},
      {-2.25, "-2.25"},
      {100, "100"},
      {1.0 / 3, "0.333333333333333"},
      {2.0 / 3, "0.666666666666667"},
      {0.1 + 0.2, "0.3"},
      {123456789012345.0, "123456789012345"},
      {0.0001, "0.0001"},
      {1e15, "1E15"},
      {1.5e20, "1.5E20"},
      {-1.25e-5, "-1.25E-5"},
      {1e-100, "1E-100"},
      {1.7976931348623157e308, "1.79769313486232E308"},
  };
  for (const auto& [value, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(FloatToStr(value), text);
  }
}

TEST(FloatToStr, ReadsBackThroughStrToFloat) {
  for (double value : {1.5, -0.001, 6.02214076e23, 1.0 / 7, 12345.678}) {
    const std::string text = FloatToStr(value);
    // Rounding to fifteen digits shifts a value by at most 5e-15 of its size, so the tolerance is
    // relative and leaves room for that; exact equality would fail for 1.0 / 7.
    EXPECT_NEAR(StrToFloat(text), value, std::fabs(value) * 1e-14) << text;
  }
}

TEST(CurrToStr, WritesTheAmountWithoutTrailingZeros) {
  // Only zeros at the end are dropped: 10001 keeps its inner ones as 1.0001. For -1 the whole part
  // is 0, so the minus must come from the amount itself and not from the whole part.
  const std::vector<std::pair<std::int64_t, std::string>> cases = {
      {0, "0"},
      {10000, "1"},
      {15000, "1.5"},
      {12345, "1.2345"},
      {10001, "1.0001"},
      {-1, "-0.0001"},
      {-27500, "-2.75"},
      {std::numeric_limits<std::int64_t>::max(), "922337203685477.5807"},
      {std::numeric_limits<std::int64_t>::min(), "-922337203685477.5808"},
  };
  for (const auto& [scaled, text] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(CurrToStr(Currency::FromScaled(scaled)), text);
  }
}

// ---- Dates ------------------------------------------------------------------------------------

TEST(TryEncodeDate, CountsDaysFromTheEndOf1899) {
  EXPECT_EQ(DateOf(1899, 12, 30), 0);
  // 30 December is day 0 and 31 December day 1, which makes the first day of 1900 day 2.
  EXPECT_EQ(DateOf(1900, 1, 1), 2);
  EXPECT_EQ(DateOf(1970, 1, 1), 25569);
  EXPECT_EQ(DateOf(2000, 2, 29), 36585);
  EXPECT_LT(DateOf(1, 1, 1), 0);

  TDateTime date = 123;
  // 1900 has no leap day because it divides by 100 but not by 400, whereas 2000 does. Years 0 and
  // 10000 lie just outside the accepted range of 1 to 9999.
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{
           {2001, 2, 29}, {1900, 2, 29}, {2024, 4, 31}, {2024, 13, 1}, {2024, 0, 1}, {2024, 1, 0}, {0, 1, 1}, {10000, 1, 1}}) {
    EXPECT_FALSE(TryEncodeDate(y, m, d, date)) << y << "-" << m << "-" << d;
  }
  EXPECT_EQ(date, 123);  // untouched on failure
}

TEST(DecodeDate, InvertsTryEncodeDate) {
  for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{
           {1, 1, 1}, {1899, 12, 30}, {1900, 3, 1}, {2000, 2, 29}, {2024, 12, 31}, {9999, 12, 31}}) {
    int year = 0, month = 0, day = 0;
    // Days before 1899-12-30 are negative, so the fraction must be dropped by rounding down. 1
    // January of year 1 is -693593; with 0.75 added it is -693592.25, and cutting toward zero
    // would give 2 January.
    DecodeDate(DateOf(y, m, d) + 0.75, year, month, day);  // the time of day is ignored
    EXPECT_EQ(std::tie(year, month, day), std::tie(y, m, d));
  }
}

TEST(DecodeDate, GivesZerosOutsideTheCalendar) {
  // The first two values lie one day outside either end. The huge ones, the NaN and the infinity
  // must be caught before a conversion to an integer, which is undefined for values that do not
  // fit.
  for (const double date : {DateOf(1, 1, 1) - 1, DateOf(9999, 12, 31) + 1, 4e233, -4e233,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    // Starting from ones shows that the zeros are really written and not merely left over.
    int year = 1, month = 1, day = 1;
    DecodeDate(date, year, month, day);
    EXPECT_EQ(std::tie(year, month, day), std::make_tuple(0, 0, 0)) << date;
  }
  EXPECT_EQ(DateToStr(std::numeric_limits<double>::quiet_NaN()), "00/00/00");
}

TEST(DateToStr, WritesTheShortDateFormat) {
  FormatSettingsGuard guard;
  EXPECT_EQ(DateToStr(DateOf(2024, 3, 7)), "03/07/24");
  // The slash in the format is a placeholder for DateSeparator, which is why this format yields
  // 07.03.2024 once the separator is a dot.
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.DateSeparator = '.';
  EXPECT_EQ(DateToStr(DateOf(2024, 3, 7) + 0.5), "07.03.2024");
  // The number of letters sets the least width: a single m or d is not padded, while yyyy fills
  // the year 987 up to 0987.
  FormatSettings.ShortDateFormat = "yyyy/m/d";
  FormatSettings.DateSeparator = '-';
  EXPECT_EQ(DateToStr(DateOf(987, 11, 5)), "0987-11-5");
}

TEST(StrToDate, ReadsTheShortDateFormat) {
  FormatSettingsGuard guard;
  EXPECT_EQ(StrToDate("03/07/24"), DateOf(2024, 3, 7));
  // The format fixes the order of the parts, not their width: one-digit months and a four-digit
  // year are read under a two-digit pattern.
  EXPECT_EQ(StrToDate(" 3/7/2024 "), DateOf(2024, 3, 7));
  EXPECT_EQ(StrToDate("12/31/49"), DateOf(2049, 12, 31));  // two-digit years: 50 and above are 19xx
  EXPECT_EQ(StrToDate("1/1/50"), DateOf(1950, 1, 1));
  FormatSettings.ShortDateFormat = "dd/mm/yyyy";
  FormatSettings.DateSeparator = '.';
  EXPECT_EQ(StrToDate("07.03.2024"), DateOf(2024, 3, 7));
  EXPECT_EQ(StrToDate("29.2.2000"), DateOf(2000, 2, 29));
}

TEST(StrToDate, RoundTripsDateToStr) {
  FormatSettingsGuard guard;
  for (const std::string format : {"mm/dd/yy", "dd/mm/yyyy", "yyyy/mm/dd"}) {
    FormatSettings.ShortDateFormat = format;
    // The years stay between 1950 and 2049 because the two-digit format can return only those.
    // 2050 would be written as 50 and read back as 1950.
    for (const auto& [y, m, d] : std::vector<std::tuple<int, int, int>>{{1950, 1, 1}, {1999, 12, 31}, {2000, 2, 29}, {2049, 6, 15}}) {
      const TDateTime date = DateOf(y, m, d);
      EXPECT_EQ(StrToDate(DateToStr(date)), date) << format << " " << DateToStr(date);
    }
  }
}

TEST(StrToDate, RejectsWhatIsNotADate) {
  // With the month first, 13/01/2024 asks for month 13. 02/30/2024 has plausible parts but no such
  // day, and 3-7-24 uses a separator that is not the current one.
  const std::vector<std::string> bad = {"", "03/07", "03/07/24/1", "3-7-24", "02/30/2024", "13/01/2024",
                                        "00/10/2024", "a/b/c", "03/07/24x", "3//24", "1/1/123456"};
  for (const std::string& text : bad) {
    SCOPED_TRACE("'" + text + "'");
    EXPECT_THROW(StrToDate(text), EConvertError);
  }
  EXPECT_EQ(ErrorOf<EConvertError>([] { StrToDate("31/12/2024"); }), "'31/12/2024' is not a valid date");
}

// ---- Process locale ----------------------------------------------------------------------------

// A German locale compiled into a temporary folder, so the test does not depend on the locales the
// machine happens to have. Every category is put back to "C" afterwards.
class GermanLocale : public testing::Test {
protected:
  // Runs once for the whole suite, so the locale is compiled a single time. A non-zero exit
  // status, for instance when localedef is not installed, makes the tests skip instead of fail.
  static void SetUpTestSuite() {
    folder_ = std::make_unique<TempDir>();
    const std::string command = "localedef -i de_DE -f ISO-8859-1 '" + folder_->File("de_DE") + "' >/dev/null 2>&1";
    available_ = std::system(command.c_str()) == 0;
  }
  static void TearDownTestSuite() { folder_.reset(); }

  void SetUp() override {
    if (!available_) GTEST_SKIP() << "localedef cannot build de_DE here";
    // glibc searches this folder for locales, so the variable has to be set before setlocale is
    // called.
    setenv("LOCPATH", folder_->Path().c_str(), 1);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE"), nullptr);
  }
  // GoogleTest calls this even when SetUp skipped or failed, so it must not assume that the locale
  // was ever switched.
  void TearDown() override {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }

  // A new fixture object is built for each test, so this guard spans SetUp, the body and TearDown,
  // and what LoadFormatSettings writes does not reach the next test.
  FormatSettingsGuard guard_;

private:
  static inline std::unique_ptr<TempDir> folder_;
  static inline bool available_ = false;
};

TEST_F(GermanLocale, LoadFormatSettingsTakesTheLocaleForms) {
  LoadFormatSettings();
  EXPECT_EQ(FormatSettings.DecimalSeparator, ',');
  EXPECT_EQ(FormatSettings.DateSeparator, '.');
  // The stored format keeps the slash placeholder although German dates use dots; the dot is held
  // in DateSeparator alone.
  EXPECT_EQ(FormatSettings.ShortDateFormat, "dd/mm/yyyy");
  EXPECT_EQ(DateToStr(DateOf(2024, 3, 7)), "07.03.2024");
  EXPECT_DOUBLE_EQ(StrToFloat("1,5"), 1.5);
  EXPECT_EQ(StrToCurr("2,75").scaled, 27500);
  EXPECT_EQ(FloatToStr(1.5), "1,5");
}

TEST_F(GermanLocale, ConversionsFollowOnlyTheFormatSettings) {
  // The C forms stay in force until LoadFormatSettings runs, whatever the process locale says.
  EXPECT_DOUBLE_EQ(StrToFloat("1.5"), 1.5);
  // Under this locale strtod expects a comma and would stop after the 2, so parsing cannot rely on
  // it unaided. The same holds below for printf, which would write 1,5.
  EXPECT_DOUBLE_EQ(StrToFloat("2.5e-2"), 0.025);
  EXPECT_EQ(StrToCurr("0.25").scaled, 2500);
  EXPECT_EQ(FloatToStr(1.5), "1.5");
  EXPECT_EQ(FloatToStr(-1.25e-5), "-1.25E-5");
}

// ---- Text helpers -----------------------------------------------------------------------------

TEST(Trim, RemovesControlCharactersAndBlanksOnly) {
  // The NUL is appended as a single char because a string built from a literal would end at it.
  const std::string controls = std::string("\t\r\n\x01 ") + '\0';
  const std::string inner = "a \tb";
  EXPECT_EQ(Trim(controls + inner + controls), inner);
  EXPECT_EQ(TrimLeft(controls + inner + controls), inner + controls);
  EXPECT_EQ(TrimRight(controls + inner + controls), controls + inner);
  EXPECT_EQ(Trim(controls), "");
  EXPECT_EQ(Trim(""), "");
  // The literals are split because a is a hex digit and would be taken into the escape before it.
  // Where char is signed, 0xA0 is negative, so the test for blanks must compare unsigned bytes.
  EXPECT_EQ(Trim("\x7F" "a" "\xA0"), "\x7F" "a" "\xA0");  // DEL and bytes above 127 are no blanks
  EXPECT_EQ(Trim("! x !"), "! x !");
}

TEST(CompareText, FoldsOnlyAsciiLetters) {
  EXPECT_EQ(CompareText("Section", "SECTION"), 0);
  EXPECT_EQ(CompareText("az", "AZ"), 0);
  EXPECT_EQ(CompareText("", ""), 0);
  // These pairs differ by 0x20, exactly like an ASCII letter and its capital, so folding by that
  // bit alone would wrongly make them equal.
  EXPECT_NE(CompareText("\xE4", "\xC4"), 0);  // a-umlaut and A-umlaut in the 8-bit code page
  EXPECT_NE(CompareText("\xFF", "\xDF"), 0);
  EXPECT_NE(CompareText("[", "{"), 0);        // 0x5B and 0x7B differ by the case bit but are no letters
  // These two sit directly below A and a, which catches a letter range that starts one too early.
  EXPECT_NE(CompareText("@", "`"), 0);
  EXPECT_TRUE(SameText("Key", "kEY"));
  EXPECT_FALSE(SameText("Key", "Key "));
  EXPECT_FALSE(SameText("Key", "Ke"));
}

TEST(CompareText, OrdersLikeStrcmpOnTheFoldedText) {
  EXPECT_LT(CompareText("abc", "ABD"), 0);
  EXPECT_GT(CompareText("b", "A"), 0);
  EXPECT_LT(CompareText("ab", "ABC"), 0);
  EXPECT_GT(CompareText("abc", "AB"), 0);
  EXPECT_GT(CompareText("_", "a"), 0);   // folded to 'A' (0x41), below '_' (0x5F)
  EXPECT_GT(CompareText("\x80", "z"), 0);  // bytes compare unsigned
}

// ---- Variant text -----------------------------------------------------------------------------

TEST(VarToStr, WritesEachKindInItsTextForm) {
  // OfType takes the value in the slot of its kind: integer, then real, then text. Empty and null
  // both give an empty string, and text is passed through untrimmed. The real, currency and date
  // rows depend on the starting FormatSettings.
  const std::vector<std::pair<Variant, std::string>> cases = {
      {Variant(), ""},
      {Variant::Null(), ""},
      {Variant(std::int32_t{-42}), "-42"},
      {Variant(std::int64_t{1} << 40), "1099511627776"},
      {Variant::OfType(varByte, 200), "200"},
      {Variant(1.5), "1.5"},
      {Variant::OfType(varSingle, 0, 0.25), "0.25"},
      {Variant(Currency::FromScaled(12345)), "1.2345"},
      {Variant::Date(DateOf(2024, 3, 7)), "03/07/24"},
      {Variant(true), "True"},
      {Variant(false), "False"},
      {Variant(" text \t"), " text \t"},
      {Variant::OfType(varOleStr, 0, 0, "wide"), "wide"},
      {Variant::OfType(varStrArg, 0, 0, "arg"), "arg"},
  };
  for (const auto& [value, text] : cases) {
    // The type number is traced because some rows share the same text and could not be told apart
    // by it.
    SCOPED_TRACE("type " + std::to_string(value.VarType()));
    EXPECT_EQ(VarToStr(value), text);
  }
}

// ---- ReplaceFileWith ----------------------------------------------------------------------------

// A source handing out `blocks` in order and reporting success, whatever the sink answers; after
// `failAfter` blocks it reports a failure instead.
FileBytesSource BlocksOf(std::vector<std::string> blocks, std::size_t failAfter = SIZE_MAX) {
  return [blocks = std::move(blocks), failAfter](const FileBytesSink& sink) {
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i == failAfter) return false;
      sink(blocks[i].data(), blocks[i].size());
    }
    // Covers a failure due after the last block, which the loop never reaches: two blocks with
    // failAfter 2 give 2 > 2, hence false. The default SIZE_MAX gives true.
    return failAfter > blocks.size();
  };
}

// The file before the save: missing, a file of one name (replaced by a rename), or a file with a
// second name (written in place).
enum class Before { Missing, OneName, TwoNames };

struct Target {
  const char* name;
  Before before;
};
const Target kTargets[] = {{"a missing file", Before::Missing}, {"a file of one name", Before::OneName},
                           {"a file with a second name", Before::TwoNames}};
const std::string kOldText = "the old text of the file\r\n";

void Arrange(const TempDir& dir, Before before) {
  if (before == Before::Missing) return;
  dir.Write("a.txt", kOldText);
  if (before == Before::TwoNames) {
    // The hard link makes both names share one content. The assertion leaves only this helper on
    // failure, not the test that called it.
    ASSERT_EQ(::link(dir.File("a.txt").c_str(), dir.File("b.txt").c_str()), 0);
  }
}

// Gives the folder content that Arrange leaves behind; comparing against it after a save exposes
// any temporary file that was not removed.
std::vector<std::string> EntriesOf(Before before) {
  if (before == Before::Missing) return {};
  if (before == Before::OneName) return {"a.txt"};
  return {"a.txt", "b.txt"};
}

TEST(ReplaceFileWith, WritesTheSourcesBlocksInOrder) {
  // An empty block must not be taken for the end, and the long one goes beyond small buffer sizes.
  // The size passed below has to equal the sum of all blocks, here 300009 bytes.
  const std::vector<std::string> blocks = {"ab", "", "cdefg", std::string(300000, 'x'), "\r\n"};
  std::string all;
  for (const std::string& block : blocks) all += block;
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    TempDir dir;
    Arrange(dir, t.before);
    EXPECT_TRUE(ReplaceFileWith(dir.File("a.txt"), static_cast<std::int64_t>(all.size()), BlocksOf(blocks)));
    EXPECT_EQ(dir.Read("a.txt"), all);
    if (t.before == Before::TwoNames) {
      // The second name shows the new text only if the save wrote into the existing file; a rename
      // would have left it with the old text.
      EXPECT_EQ(dir.Read("b.txt"), all);
    }
    EXPECT_EQ(FolderEntries(dir.Path()), t.before == Before::Missing ? EntriesOf(Before::OneName) : EntriesOf(t.before));
  }
}

// A save that fails leaves the file as it was and nothing beside it. In place that holds where the
// failure comes before the first byte is written.
TEST(ReplaceFileWith, ASourceThatFailsOrGivesOtherThanTheSizeFailsTheSave) {
  // A refusal must stick: with size 2, "abcdef" is refused, and the save still fails although the
  // following "ab" would fit exactly. In the negative-size row the source itself reports success,
  // so the failure has to come from the size. nothingWritten marks the rows where no byte is
  // accepted before the failure.
  const struct {
    const char* name;
    std::int64_t size;
    std::vector<std::string> blocks;
    std::size_t failAfter;
    bool nothingWritten;
  } cases[] = {
      {"fails before its first block", 5, {"abcde"}, 0, true},
      {"fails after a block", 5, {"ab", "cde"}, 1, false},
      {"gives fewer bytes", 5, {"ab", "c"}, SIZE_MAX, false},
      {"gives more bytes in its first block", 5, {"abcdef"}, SIZE_MAX, true},
      {"gives more bytes in a later block", 5, {"abc", "def"}, SIZE_MAX, false},
      {"goes on after a refused block", 2, {"abcdef", "ab"}, SIZE_MAX, true},
      {"is given a negative size", -1, {}, SIZE_MAX, true},
  };
  for (const Target& t : kTargets) {
    for (const auto& c : cases) {
      // Writing in place overwrites the old text as blocks arrive, so these rows could not find it
      // intact.
      if (t.before == Before::TwoNames && !c.nothingWritten) continue;
      SCOPED_TRACE(testing::Message() << t.name << ", a source that " << c.name);
      TempDir dir;
      Arrange(dir, t.before);
      EXPECT_FALSE(ReplaceFileWith(dir.File("a.txt"), c.size, BlocksOf(c.blocks, c.failAfter)));
      EXPECT_EQ(FolderEntries(dir.Path()), EntriesOf(t.before));
      if (t.before != Before::Missing) {
        EXPECT_EQ(dir.Read("a.txt"), kOldText);
      }
    }
  }
}

TEST(ReplaceFileWith, AnExceptionOfTheSourcePassesOnAndLeavesTheFileAsItWas) {
  for (const Target& t : kTargets) {
    SCOPED_TRACE(t.name);
    TempDir dir;
    Arrange(dir, t.before);
    // The return type is spelled out because a body that only throws would be deduced as void. It
    // throws without calling the sink, so even the file written in place must keep its old text.
    const auto throwing = [](const FileBytesSink&) -> bool { throw std::runtime_error("source failed"); };
    EXPECT_THROW(ReplaceFileWith(dir.File("a.txt"), 5, throwing), std::runtime_error);
    EXPECT_EQ(FolderEntries(dir.Path()), EntriesOf(t.before));
    if (t.before != Before::Missing) {
      EXPECT_EQ(dir.Read("a.txt"), kOldText);
    }
  }
}

}  // namespace
