#include "platform/rtl/Format.h"
#include "tests/support/TempDir.h"

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include <chrono>

#include <gtest/gtest.h>

#include "tests/support/FormatSettingsGuard.h"

namespace {

TDateTime DateTimeOf(int year, int month, int day, int hour, int minute, double second) {
  TDateTime date = 0;
  EXPECT_TRUE(TryEncodeDate(year, month, day, date));
  return date + (hour * 3600 + minute * 60 + second) / 86400;
}

constexpr const char* kBeginPattern = "### ### ### ### ##0 b";
constexpr const char* kSizePattern = "### ### ### ### ##0 ";
constexpr const char* kGigabytePattern = "### ##0.00# ";

struct CurrCase {
  const char* pattern;
  std::int64_t scaled;  // the amount times 10,000
  const char* expected;
};

TEST(FormatCurr, LaysTheAmountIntoThePattern) {
  const std::int64_t kMinScaled = std::numeric_limits<std::int64_t>::min();
  const std::vector<CurrCase> cases = {
      // the labels and messages of the main window and the jobs
      {kBeginPattern, 63422931202'0000, " 63 422 931 202 b"},
      {kBeginPattern, 5'0000, "    5 b"},
      {kBeginPattern, -5'0000, "-    5 b"},
      {kGigabytePattern, 1992188, " 199.219 "},  // 204000 / 1024, held with four decimals
      {kGigabytePattern, 200'0000, " 200.00 "},  // 200 * 1024 / 1024
      {kSizePattern, 7000000'0000, "  7 000 000 "},
      {"### ### ### ##0", 1234'0000, "  1 234"},
      // zero: a "#" left of every digit shows nothing, a "0" shows 0
      {kSizePattern, 0, "    0 "},
      {"###", 0, ""},
      {"##0.00", 0, "0.00"},
      {"#.##", 0, ""},
      // the largest whole amounts, and the extreme of the 64 bits
      {kBeginPattern, 922337203685477'0000, "922 337 203 685 477 b"},
      {kBeginPattern, -922337203685477'0000, "-922 337 203 685 477 b"},
      {"0.0000", kMinScaled, "-922337203685477.5808"},
      // more digits than positions: the surplus stands at the first position
      {"##0", 1234567'0000, "1234567"},
      {"# ##0", 1234567'0000, "1234 567"},
      {".00", 5'5000, "5.50"},  // no integer position: the digits stand at the point
      {"", 42'0000, "42"},
      // "0" left of the first digit, and every "#" right of it, show 0
      {"000 ##0", 5'0000, "000 005"},
      {"#0#", 5'0000, "05"},
      // rounding to the fraction positions, halves away from zero
      {"0.00", 50, "0.01"},
      {"0.00", -50, "-0.01"},
      {"0.00", 49, "0.00"},
      {"0.00", -49, "0.00"},  // rounds to zero: no sign
      {"0", 1'5000, "2"},
      {"0", 2'5000, "3"},
      {"0.000", 9'9995, "10.000"},
      // a fraction "#" shows a digit only while significant digits remain
      {"0.0##", 1'5000, "1.5"},
      {"0.00#", 1'5000, "1.50"},
      {"0.0##", 1'2345, "1.235"},
      {"0.##", 1'0000, "1"},  // no fraction digit shows: no separator either
      {"0.##", 1'1000, "1.1"},
      {"0.#0", 5'0000, "5.00"},
      {"0.000000", 1'5000, "1.500000"},
      {"0.######", 1'5000, "1.5"},
      // other characters stay where they stand
      {"(##0) m", 5'0000, "(5) m"},
      {"#,##0", 1234'0000, "1,234"},
  };
  for (const CurrCase& c : cases) {
    EXPECT_EQ(FormatCurr(c.pattern, Currency::FromScaled(c.scaled)), c.expected)
        << "pattern '" << c.pattern << "', scaled " << c.scaled;
  }
}

TEST(FormatCurr, WritesTheDecimalSeparatorOfTheFormatSettings) {
  FormatSettingsGuard guard;
  FormatSettings.DecimalSeparator = ',';
  EXPECT_EQ(FormatCurr(kGigabytePattern, Currency::FromScaled(1992188)), " 199,219 ");
  EXPECT_EQ(FormatCurr(kGigabytePattern, Currency::FromScaled(200'0000)), " 200,00 ");
  EXPECT_EQ(FormatFloat("##0.00", 12.34), "12,34");
}

TEST(TryCurrencyFromInt64, AcceptsTheWholeAmountsThatFit) {
  struct Case {
    std::int64_t value;
    bool fits;
  };
  const std::vector<Case> cases = {
      {0, true},
      {63422931202, true},
      {922337203685477, true},
      {-922337203685477, true},
      {922337203685478, false},
      {-922337203685478, false},
      {std::numeric_limits<std::int64_t>::max(), false},
      {std::numeric_limits<std::int64_t>::min(), false},
  };
  for (const Case& c : cases) {
    Currency result;
    EXPECT_EQ(TryCurrencyFromInt64(c.value, result), c.fits) << c.value;
    if (c.fits) {
      EXPECT_EQ(result.scaled, c.value * Currency::Scale) << c.value;
    }
  }
}

struct FloatCase {
  const char* pattern;
  double value;
  const char* expected;
};

TEST(FormatFloat, LaysTheRoundedNumberIntoThePattern) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<FloatCase> cases = {
      // percentage, speed and ratio of the statistics
      {"##0.00", 1234 / 100.0, "12.34"},
      {"##0.00", 10000 / 100.0, "100.00"},
      {"##0.00", 5.0, "5.00"},
      {"##0.00", 0.0, "0.00"},
      {"##0.0", 7.0, "7.0"},
      {"##0.0", 0.0, "0.0"},
      {"##0.0", 2.96, "3.0"},
      // halves away from zero, on the number's 15 significant digits
      {"##0.00", 0.125, "0.13"},
      {"##0.00", -0.125, "-0.13"},
      {"##0.00", 1.005, "1.01"},
      {"##0.00", 2.675, "2.68"},
      {"##0.00", 99.995, "100.00"},
      {"##0.0", 999.95, "1000.0"},
      {"##0.00", -0.004, "0.00"},
      {"##0.00", -0.0, "0.00"},
      {"0.0#################", 0.1 + 0.2, "0.3"},
      // very large and very small magnitudes
      {"##0", 1e20, "100000000000000000000"},
      {"0.000000000", 1.23456789e-7, "0.000000123"},
      {kSizePattern, 7000000.4, "  7 000 000 "},
      // no number
      {"##0.00", std::nan(""), "NAN"},
      {"##0.00", inf, "INF"},
      {"##0.00", -inf, "-INF"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(FormatFloat(c.pattern, c.value), c.expected) << "pattern '" << c.pattern << "', value " << c.value;
  }
}

struct DateTimeCase {
  const char* pattern;
  TDateTime value;
  const char* expected;
};

TEST(FormatDateTime, WritesTheDateAndTimeLetters) {
  const TDateTime moment = DateTimeOf(2024, 3, 7, 14, 5, 9);
  const std::vector<DateTimeCase> cases = {
      {"yy.mm.dd hh:nn:ss", moment, "24.03.07 14:05:09"},
      {"yyyy-m-d h:n:s", moment, "2024-3-7 14:5:9"},
      {"YYYY/MM/DD HH:NN", moment, "2024/03/07 14:05"},
      {"dd.mm.yy at hh", moment, "07.03.24 at 14"},
      {"hh:nn:ss", DateTimeOf(2024, 3, 7, 0, 0, 0) + 1.0 / 3, "08:00:00"},
      {"yy.mm.dd hh:nn:ss", DateTimeOf(2024, 12, 31, 23, 59, 59.9996), "25.01.01 00:00:00"},  // nearest millisecond
      {"yy.mm.dd hh:nn:ss", DateTimeOf(2024, 12, 31, 23, 59, 59.9994), "24.12.31 23:59:59"},
      {"yyyy.mm.dd hh:nn:ss", 0.0, "1899.12.30 00:00:00"},
      {"yy.mm.dd hh:nn:ss", std::nan(""), "00.00.00 00:00:00"},
  };
  for (const DateTimeCase& c : cases) {
    EXPECT_EQ(FormatDateTime(c.pattern, c.value), c.expected) << "pattern '" << c.pattern << "'";
  }
}

TEST(FormatDateTime, WritesTheSeparatorsOfTheFormatSettings) {
  FormatSettingsGuard guard;
  FormatSettings.DateSeparator = '-';
  FormatSettings.TimeSeparator = '.';
  EXPECT_EQ(FormatDateTime("yy/mm/dd hh:nn:ss", DateTimeOf(2024, 3, 7, 14, 5, 9)), "24-03-07 14.05.09");
}

std::string LocalTimeText(std::time_t t) {
  std::tm local{};
  localtime_r(&t, &local);
  char buffer[32];
  std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
  return buffer;
}

TEST(Now, IsTheLocalTimeOfTheSystemClock) {
  // The same clock as Now(): time() reads a coarser one that may still show the second before.
  const auto seconds = [] { return std::chrono::system_clock::to_time_t(std::chrono::system_clock::now()); };
  const std::time_t before = seconds();
  const std::string now = FormatDateTime("yyyy-mm-dd hh:nn:ss", Now());
  const std::time_t after = seconds();
  std::vector<std::string> possible;
  for (std::time_t t = before; t <= after; ++t) possible.push_back(LocalTimeText(t));
  EXPECT_NE(std::find(possible.begin(), possible.end(), now), possible.end()) << now << " vs " << possible.front();
}

// Runs the process in a Finnish locale compiled into a temporary folder (its times read
// "14.05.09") and in the C locale again at the end.
class FinnishLocale {
public:
  FinnishLocale() {
    const std::string command = "localedef -i fi_FI -f ISO-8859-1 '" + folder_.File("fi_FI") + "' >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) return;
    setenv("LOCPATH", folder_.Path().c_str(), 1);
    active_ = std::setlocale(LC_ALL, "fi_FI") != nullptr;
  }
  ~FinnishLocale() {
    std::setlocale(LC_ALL, "C");
    unsetenv("LOCPATH");
  }
  bool Active() const { return active_; }

private:
  TempDir folder_;
  bool active_ = false;
};

TEST(LoadFormatSettings, TakesTheTimeSeparatorOfTheLocale) {
  FormatSettingsGuard guard;
  {
    FinnishLocale finnish;
    if (!finnish.Active()) GTEST_SKIP() << "localedef cannot build fi_FI here";
    LoadFormatSettings();
  }
  EXPECT_EQ(FormatSettings.TimeSeparator, '.');
  EXPECT_EQ(FormatDateTime("hh:nn:ss", DateTimeOf(2024, 3, 7, 14, 5, 9)), "14.05.09");
  LoadFormatSettings();  // back in the C locale, whose form "%H:%M:%S" has ':'
  EXPECT_EQ(FormatSettings.TimeSeparator, ':');
}

}  // namespace
