#include "platform/rtl/Format.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

// A non-negative number as decimal digits, `pointAt` of them before the point (zero or less for
// a number below 0.1).
struct DecimalDigits {
  std::string digits;
  // 12.5 is "125" with 2, 0.5 is "5" with 0, and 0.05 is "5" with -1.
  int pointAt = 0;
};

// A number rounded for a pattern: its integer digits without leading zeros (none for zero) and
// exactly as many fraction digits as the pattern has fraction positions.
struct RoundedDigits {
  std::string integer;
  std::string fraction;
  // Asked after rounding, so that a small negative number that rounds away loses its sign.
  bool IsZero() const {
    return integer.empty() && fraction.find_first_not_of('0') == std::string::npos;
  }
};

RoundedDigits RoundHalfAwayFromZero(DecimalDigits number, int decimals) {
  std::string& d = number.digits;
  if (number.pointAt < 1) {
    // Pads with zeros to one integer digit, so that the point falls inside the string: "5" with -1
    // becomes "005" with 1, still 0.05.
    d.insert(0, static_cast<std::size_t>(1 - number.pointAt), '0');
    number.pointAt = 1;
  }
  const std::size_t keep = static_cast<std::size_t>(number.pointAt + decimals);
  // Must be decided before resize cuts the digit off. The first dropped digit is enough: 0.05 to
  // one decimal keeps "00", sees 5 and becomes 0.1.
  const bool roundUp = keep < d.size() && d[keep] >= '5';
  d.resize(keep, '0');
  if (roundUp) {
    std::size_t i = keep;
    while (i > 0 && d[i - 1] == '9') d[--i] = '0';
    // The carry ran through every digit, so the number grows by one: 99.9 to no decimals goes from
    // "99" to "00" to "100", and the point moves from 2 to 3.
    if (i == 0) {
      d.insert(0, 1, '1');
      ++number.pointAt;
    } else {
      ++d[i - 1];
    }
  }
  const std::size_t point = static_cast<std::size_t>(number.pointAt);
  // Capped at the point so that zeros of the fraction are not stripped; a number below 1 ends up
  // with an empty integer part.
  const std::size_t firstSignificant = std::min(d.find_first_not_of('0'), point);
  return {d.substr(firstSignificant, point - firstSignificant), d.substr(point)};
}

bool IsDigitPosition(char c) { return c == '#' || c == '0'; }

int CountDigitPositions(const std::string& pattern) {
  return static_cast<int>(std::count_if(pattern.begin(), pattern.end(), IsDigitPosition));
}

// How many fraction digits show: up to the last fraction "0", and on to the last significant digit.
std::size_t ShownFractionDigits(const std::string& fractionPattern, const std::string& fraction) {
  std::size_t shown = 0, position = 0;
  for (char c : fractionPattern) {
    if (!IsDigitPosition(c)) continue;
    ++position;
    if (c == '0') shown = position;
  }
  // With the pattern "0.0##", the fraction "500" shows one digit and "250" shows two.
  const std::size_t lastSignificant = fraction.find_last_not_of('0');
  if (lastSignificant != std::string::npos) shown = std::max(shown, lastSignificant + 1);
  return shown;
}

// The integer part laid into the pattern's integer positions, the characters between them copied.
std::string LayOutInteger(const std::string& pattern, const std::string& digits) {
  const int positions = CountDigitPositions(pattern);
  // Digits are aligned to the right: "7" in "000" has offset 2, so two positions are filled with
  // zeros and the third takes the 7, giving "007".
  const int offset = positions - static_cast<int>(digits.size());  // negative: more digits than positions
  std::string text;
  int position = 0;
  bool zeroSeen = false;
  for (char c : pattern) {
    if (!IsDigitPosition(c)) {
      text += c;
      continue;
    }
    const int digit = position - offset;
    // The first position takes all the surplus digits as well as its own: 1234 in "#0" puts "123"
    // here and "4" in the next.
    if (position == 0 && offset < 0) text += digits.substr(0, static_cast<std::size_t>(1 - offset));
    else if (digit >= 0) text += digits[static_cast<std::size_t>(digit)];
    else {
      // Once a "0" has been passed, later empty positions show zeros too, even "#": 5 in "0#"
      // gives "05".
      zeroSeen = zeroSeen || c == '0';
      if (zeroSeen) text += '0';
    }
    ++position;
  }
  // A pattern such as ".00" has no integer position; the digits are added all the same, so 12.5
  // gives "12.50" and 0.5 gives ".50".
  return positions == 0 ? text + digits : text;
}

std::string LayOutFraction(const std::string& pattern, const std::string& fraction) {
  const std::size_t shown = ShownFractionDigits(pattern, fraction);
  std::string text;
  std::size_t position = 0;
  for (char c : pattern) {
    if (!IsDigitPosition(c)) {
      text += c;
      continue;
    }
    // The separator is written with the first digit shown, so 5 in "0.##" gives "5" with no
    // dangling point.
    if (position == 0 && shown > 0) text += FormatSettings.DecimalSeparator;
    // shown never exceeds the pattern's positions, and the fraction was rounded to exactly that
    // many digits, so the index stays in range.
    if (position < shown) text += fraction[position];
    ++position;
  }
  return text;
}

std::string FormatDigits(const std::string& format, bool negative, const DecimalDigits& number) {
  const std::size_t point = std::min(format.find('.'), format.size());
  const std::string fractionPattern = point < format.size() ? format.substr(point + 1) : "";
  const RoundedDigits rounded = RoundHalfAwayFromZero(number, CountDigitPositions(fractionPattern));
  // -0.004 in "0.00" rounds to zero and prints "0.00", not "-0.00".
  const std::string sign = negative && !rounded.IsZero() ? "-" : "";
  return sign + LayOutInteger(format.substr(0, point), rounded.integer) + LayOutFraction(fractionPattern, rounded.fraction);
}

// The 15 significant digits of a finite double.
DecimalDigits DigitsOf(double magnitude) {
  char buffer[32];
  // One digit before the point and 14 after it make 15, which hides binary noise: 1.005 is stored
  // slightly low, but reads as 1.00500000000000 and rounds to 1.01 at two decimals.
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific, 14).ptr;
  const std::string text(static_cast<const char*>(buffer), end);  // "d.dddddddddddddde[+-]xx"
  const std::size_t e = text.find('e');
  // Drops the point and adds 1 to the exponent: "1.25000000000000e+02" gives a point position of
  // 3, that is 125.
  return {text.substr(0, 1) + text.substr(2, e - 2), std::atoi(text.c_str() + e + 1) + 1};
}

struct DateTimeFields {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

DateTimeFields DecodeDateTime(TDateTime value) {
  constexpr std::int64_t kMsPerDay = 86400000;
  DateTimeFields f;
  // Written as a negated comparison because NaN fails every comparison. The bound also keeps the
  // milliseconds, at most about 8.64e14, well inside 64 bits. Refused values leave all fields
  // zero.
  if (!(std::fabs(value) < 1e7)) return f;  // NaN too; far beyond the years a date can have
  // Rounds to milliseconds before splitting, so a time a hair before midnight moves to the next
  // day instead of showing hour 24.
  const std::int64_t ms = std::llround(value * static_cast<double>(kMsPerDay));
  std::int64_t day = ms / kMsPerDay, msOfDay = ms % kMsPerDay;
  // Division truncates toward zero, so a negative value needs its time of day brought back into
  // range: -0.25 becomes day -1 at 18:00.
  if (msOfDay < 0) {
    msOfDay += kMsPerDay;
    --day;
  }
  DecodeDate(static_cast<double>(day), f.year, f.month, f.day);
  const int seconds = static_cast<int>(msOfDay / 1000);
  f.hour = seconds / 3600;
  f.minute = seconds / 60 % 60;
  f.second = seconds % 60;
  return f;
}

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A')) : c; }

std::string Number(int value, bool twoDigits) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, twoDigits ? "%02d" : "%d", value);
  return buffer;
}

// Appends the text of one run of a date or time letter; false when the letter is none of them.
bool FormatField(char letter, std::size_t run, const DateTimeFields& f, std::string& text) {
  char buffer[16];
  switch (letter) {
    case 'y':
      // Three or more letters give the full year, fewer its last two digits: 2024 is "2024" or
      // "24".
      std::snprintf(buffer, sizeof buffer, run >= 3 ? "%04d" : "%02d", run >= 3 ? f.year : f.year % 100);
      text += buffer;
      return true;
    // "m" is always the month; minutes have their own letter, "n".
    case 'm': text += Number(f.month, run >= 2); return true;
    case 'd': text += Number(f.day, run >= 2); return true;
    case 'h': text += Number(f.hour, run >= 2); return true;
    case 'n': text += Number(f.minute, run >= 2); return true;
    case 's': text += Number(f.second, run >= 2); return true;
    default: return false;
  }
}

}  // namespace

std::string FormatCurr(const std::string& format, Currency value) {
  const bool negative = value.scaled < 0;
  // Negated as unsigned because the lowest 64-bit value has no positive counterpart and negating
  // it signed would overflow.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                           : static_cast<std::uint64_t>(value.scaled);
  const std::string digits = std::to_string(magnitude);
  // The scaled integer has four decimals: 12345 has its point at 1 and means 1.2345, while 5 has
  // it at -3 and means 0.0005.
  return FormatDigits(format, negative, {digits, static_cast<int>(digits.size()) - 4});
}

std::string FormatFloat(const std::string& format, double value) {
  // Infinities and NaN have no digits to lay out, so the pattern is ignored for them.
  if (!std::isfinite(value)) return FloatToStr(value);
  return FormatDigits(format, std::signbit(value), DigitsOf(std::fabs(value)));
}

bool TryCurrencyFromInt64(std::int64_t value, Currency& result) {
  if (value > Currency::MaxInteger || value < -Currency::MaxInteger) return false;
  result = Currency::FromScaled(value * Currency::Scale);
  return true;
}

std::string FormatDateTime(const std::string& format, TDateTime value) {
  const DateTimeFields fields = DecodeDateTime(value);
  std::string text;
  for (std::size_t i = 0; i < format.size();) {
    // Letter case is ignored, so "Yy" is one run of two. Quoting is not supported: any y, m, d, h,
    // n or s in the format is replaced by a field.
    const char letter = AsciiLower(format[i]);
    std::size_t run = 1;
    while (i + run < format.size() && AsciiLower(format[i + run]) == letter) ++run;
    if (FormatField(letter, run, fields, text)) {
      i += run;
      continue;
    }
    if (format[i] == '/') text += FormatSettings.DateSeparator;
    else if (format[i] == ':') text += FormatSettings.TimeSeparator;
    else text += format[i];
    // Other characters are copied singly, in their original case, even when they repeat.
    ++i;
  }
  return text;
}

TDateTime Now() {
  using namespace std::chrono;
  // The clock is read once and both the seconds and the milliseconds are taken from it, so they
  // cannot straddle a tick.
  const system_clock::time_point now = system_clock::now();
  const std::int64_t sinceEpoch = duration_cast<milliseconds>(now.time_since_epoch()).count();
  const std::time_t seconds = static_cast<std::time_t>(sinceEpoch / 1000);
  std::tm local{};
  localtime_r(&seconds, &local);
  TDateTime date = 0;
  TryEncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, date);
  const double secondOfDay = local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec + static_cast<double>(sinceEpoch % 1000) / 1000;
  // Whole days plus the fraction of the day gone by: noon adds 0.5.
  return date + secondOfDay / 86400;
}
