#include "platform/rtl/SysUtils.h"

#include "platform/rtl/Format.h"
#include "platform/rtl/PosixFiles.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cstdlib>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <fcntl.h>
#include <langinfo.h>
#include <limits>
#include <locale.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
#include <utility>
#include <unistd.h>

TFormatSettings FormatSettings;

namespace {

// The unsigned cast keeps bytes from 128 up out of the blanks; as a signed char they would be
// negative and pass the test.
bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

[[noreturn]] void ThrowInvalidInteger(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid integer value");
}
[[noreturn]] void ThrowInvalidFloat(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid floating point value");
}
[[noreturn]] void ThrowInvalidDate(const std::string& s) {
  throw EConvertError("'" + s + "' is not a valid date");
}

// The integer grammar shared by StrToInt and StrToInt64: leading blanks, then a signed decimal
// number or a hexadecimal one after "$", "x", "X", "0x" or "0X", and nothing after it. A decimal
// value must fit a signed integer of `bits` bits; a hexadecimal one is a bit pattern of `bits` bits.
bool ParseInteger(const std::string& s, int bits, std::int64_t& result) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  if (i == s.size()) return false;

  // The prefix is recognised only directly after the blanks, so a signed hexadecimal such as
  // "-$10" fails later at the "$".
  std::size_t hexStart = std::string::npos;
  if (s[i] == '$' || s[i] == 'x' || s[i] == 'X') hexStart = i + 1;
  else if (s[i] == '0' && i + 1 < s.size() && (s[i + 1] == 'x' || s[i + 1] == 'X')) hexStart = i + 2;

  if (hexStart != std::string::npos) {
    if (hexStart == s.size()) return false;
    const std::uint64_t limit = bits == 64 ? std::numeric_limits<std::uint64_t>::max() : 0xFFFFFFFFull;
    std::uint64_t value = 0;
    for (std::size_t k = hexStart; k < s.size(); ++k) {
      const int digit = HexValue(s[k]);
      // A value above limit / 16 would lose its top bits in the shift. Leading zeros leave the
      // value at 0, so they may be of any number.
      if (digit < 0 || value > (limit >> 4)) return false;
      value = (value << 4) | static_cast<unsigned>(digit);
    }
    // The 32-bit pattern goes through int32 to take its sign: "$FFFFFFFF" gives -1 with 32 bits
    // and 4294967295 with 64.
    result = bits == 64 ? static_cast<std::int64_t>(value)
                        : static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
    return true;
  }

  bool negative = false;
  if (s[i] == '+' || s[i] == '-') negative = s[i++] == '-';
  if (i == s.size()) return false;
  // The negative range reaches one further than the positive, so the limit depends on the sign
  // already read.
  const std::uint64_t limit = bits == 64 ? (negative ? 9223372036854775808ull : 9223372036854775807ull)
                                         : (negative ? 2147483648ull : 2147483647ull);
  std::uint64_t value = 0;
  for (; i < s.size(); ++i) {
    if (!IsDigit(s[i])) return false;
    const unsigned digit = static_cast<unsigned>(s[i] - '0');
    // Tests value * 10 + digit against the limit without computing it, since that could wrap. With
    // limit 2147483647 and value 214748364, the digit 7 passes, while 8 gives (2147483639) / 10 =
    // 214748363 and is refused.
    if (value > (limit - digit) / 10) return false;
    value = value * 10 + digit;
  }
  // Negating in unsigned arithmetic also works for the lowest value, whose magnitude has no
  // positive signed counterpart.
  result = negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
  return true;
}

// The C locale, for reading numbers whatever locale the process runs in.
locale_t CLocale() {
  // Created once on first use and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
  return c;
}

// Blanks around an optional sign, digits with the decimal separator and an optional exponent.
// The number is handed to strtod in the C form and the C locale, so the process locale never
// changes its meaning.
bool ParseFloat(const std::string& s, double& result) {
  std::size_t begin = 0, end = s.size();
  while (begin < end && IsBlank(s[begin])) ++begin;
  while (end > begin && IsBlank(s[end - 1])) --end;
  std::string c;
  std::size_t i = begin;
  if (i < end && (s[i] == '+' || s[i] == '-')) c += s[i++];
  // Counts digits on both sides of the separator, so ".5" and "5." are accepted but a lone
  // separator is not.
  int digits = 0;
  while (i < end && IsDigit(s[i])) { c += s[i++]; ++digits; }
  if (i < end && s[i] == FormatSettings.DecimalSeparator) {
    // Whatever separator the settings hold, strtod_l gets a point, the only one the C locale
    // knows.
    c += '.';
    ++i;
    while (i < end && IsDigit(s[i])) { c += s[i++]; ++digits; }
  }
  if (digits == 0) return false;
  if (i < end && (s[i] == 'e' || s[i] == 'E')) {
    c += 'e';
    ++i;
    if (i < end && (s[i] == '+' || s[i] == '-')) c += s[i++];
    int expDigits = 0;
    while (i < end && IsDigit(s[i])) { c += s[i++]; ++expDigits; }
    if (expDigits == 0) return false;
  }
  // Anything left over, such as a unit or a thousands separator, makes the whole text invalid.
  if (i != end) return false;
  result = strtod_l(c.c_str(), nullptr, CLocale());
  // An exponent too large for a double, as in "1e999", comes back as infinity and is refused here.
  return std::isfinite(result);
}

std::string WithDecimalSeparator(std::string text) {
  for (char& ch : text)
    if (ch == '.') ch = FormatSettings.DecimalSeparator;
  return text;
}

// Days from 1 January 1970 of a civil date, and back (proleptic Gregorian calendar).
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, which puts the leap day at the end of the year; January and
  // February belong to the year before.
  y -= m <= 2;
  // An era is 400 years or 146097 days, after which the calendar repeats. The shift by 399 makes
  // the division round down for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719468 is the day number of 1 January 1970 counted from 1 March of year 0. For that date y is
  // 1969, era 4, yoe 369, doy 306 and doe 135080; 4 * 146097 + 135080 - 719468 is 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, int& year, int& month, int& day) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Takes the leap days out of doe so that dividing by 365 gives the year of the era, 0 to 399;
  // the last term holds the era's final day in year 399.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // mp counts months from March as 0, so 10 and 11 are January and February, and the next line
  // gives these the following calendar year.
  month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (month <= 2));
}

constexpr std::int64_t kUnixEpochAsDate = 25569;  // 1 January 1970 counted from 30 December 1899

// The character after the hour in the locale's time form ("%H.%M.%S" gives '.'); a form without
// one, such as "%T", gives ':'.
char TimeSeparatorOf(const std::string& form) {
  for (std::size_t i = 0; i + 2 < form.size(); ++i)
    if (form[i] == '%' && std::string_view("HIkl").find(form[i + 1]) != std::string_view::npos && form[i + 2] != '%')
      return form[i + 2];
  return ':';
}

// The order of day, month and year in the short date format, as the letters 'd', 'm', 'y'.
std::string DateFieldOrder() {
  std::string order;
  for (char ch : FormatSettings.ShortDateFormat) {
    // Setting bit 0x20 folds ASCII capitals to small letters, so "DD.MM.YYYY" gives "dmy" as well.
    const char lower = static_cast<char>(ch | 0x20);
    if ((lower == 'd' || lower == 'm' || lower == 'y') && order.find(lower) == std::string::npos) order += lower;
  }
  // A format that lacks one of the three fields cannot say how to read a full date, so the order
  // of the default format is used.
  return order.size() == 3 ? order : "mdy";
}

}  // namespace

std::string Trim(const std::string& s) { return TrimLeft(TrimRight(s)); }

std::string TrimLeft(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i])) ++i;
  return s.substr(i);
}

std::string TrimRight(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && IsBlank(s[n - 1])) --n;
  return s.substr(0, n);
}

// Only ASCII letters fold, and they fold upwards, which decides the order against the characters
// between "Z" and "a": "_" (95) sorts after "b", taken as "B" (66). Where one text is the start of
// the other, the shorter comes first.
int CompareText(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if (x >= 'a' && x <= 'z') x -= 32;
    if (y >= 'a' && y <= 'z') y -= 32;
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::string IntToStr(std::int64_t value) { return std::to_string(value); }

std::string FloatToStr(double value) {
  if (std::isnan(value)) return "NAN";
  if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
  // to_chars writes the C form whatever the process locale; the separator is put in below.
  char buffer[64];
  // Fifteen significant digits hide binary noise: 0.1 + 0.2 gives "0.3".
  const char* end = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 15).ptr;
  std::string text(static_cast<const char*>(buffer), end);
  // "1.5e+20" style exponents become "1.5E20".
  const std::size_t e = text.find('e');
  if (e != std::string::npos) {
    std::string mantissa = text.substr(0, e);
    // Drops the plus sign and leading zeros but keeps the last digit, so "1e-05" becomes "1E-5".
    std::size_t k = e + 1;
    std::string sign;
    if (text[k] == '+' || text[k] == '-') {
      if (text[k] == '-') sign = "-";
      ++k;
    }
    while (k + 1 < text.size() && text[k] == '0') ++k;
    text = mantissa + "E" + sign + text.substr(k);
  }
  return WithDecimalSeparator(text);
}

std::string CurrToStr(Currency value) {
  const bool negative = value.scaled < 0;
  // The magnitude is formed unsigned because the lowest 64-bit value cannot be negated as a signed
  // one.
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(value.scaled)
                                           : static_cast<std::uint64_t>(value.scaled);
  std::string text = (negative ? "-" : "") + std::to_string(magnitude / Currency::Scale);
  std::uint64_t fraction = magnitude % Currency::Scale;
  if (fraction != 0) {
    // Adding Scale keeps the fraction's leading zeros: for 1.05 the fraction is 500, 10500 without
    // its first digit is "0500", and trimming leaves "05".
    std::string digits = std::to_string(fraction + Currency::Scale).substr(1);
    while (digits.back() == '0') digits.pop_back();
    text += FormatSettings.DecimalSeparator + digits;
  }
  return text;
}

std::string DateToStr(TDateTime value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }

std::int32_t StrToInt(const std::string& s) {
  std::int64_t value = 0;
  if (!ParseInteger(s, 32, value)) ThrowInvalidInteger(s);
  // The cast loses nothing, as ParseInteger with 32 bits yields only values in the int32 range.
  return static_cast<std::int32_t>(value);
}

std::int64_t StrToInt64(const std::string& s) {
  std::int64_t value = 0;
  if (!ParseInteger(s, 64, value)) ThrowInvalidInteger(s);
  return value;
}

double StrToFloat(const std::string& s) {
  double value = 0;
  if (!ParseFloat(s, value)) ThrowInvalidFloat(s);
  return value;
}

Currency StrToCurr(const std::string& s) {
  double value = 0;
  if (!ParseFloat(s, value)) ThrowInvalidFloat(s);
  // Rounds to the nearest ten-thousandth in the current rounding mode, which by default sends
  // exact halves to the even neighbour.
  const double scaled = std::nearbyint(value * Currency::Scale);
  // The bound is 2 to the power 63; casting a double at or beyond it to int64 would be undefined.
  if (!(std::fabs(scaled) < 9.2233720368547758e18)) ThrowInvalidFloat(s);
  return Currency{static_cast<std::int64_t>(scaled)};
}

TDateTime StrToDate(const std::string& s) {
  const std::string order = DateFieldOrder();
  int fields[3] = {0, 0, 0};
  int fieldDigits[3] = {0, 0, 0};
  const std::string text = Trim(s);
  std::size_t i = 0;
  for (int f = 0; f < 3; ++f) {
    if (f > 0) {
      if (i >= text.size() || text[i] != FormatSettings.DateSeparator) ThrowInvalidDate(s);
      ++i;
    }
    // Five digits at most keep the int from overflowing; a sixth is left in place and fails the
    // separator or end check.
    while (i < text.size() && IsDigit(text[i]) && fieldDigits[f] < 5) {
      fields[f] = fields[f] * 10 + (text[i++] - '0');
      ++fieldDigits[f];
    }
    if (fieldDigits[f] == 0) ThrowInvalidDate(s);
  }
  if (i != text.size()) ThrowInvalidDate(s);
  int day = 0, month = 0, year = 0;
  for (int f = 0; f < 3; ++f) {
    if (order[f] == 'd') day = fields[f];
    if (order[f] == 'm') month = fields[f];
    // Years written with one or two digits fall in 1950 to 2049: "49" is 2049 and "50" is 1950.
    // With three or more digits the year is taken as written, so "0049" is the year 49.
    if (order[f] == 'y') year = fields[f] + (fieldDigits[f] <= 2 ? (fields[f] < 50 ? 2000 : 1900) : 0);
  }
  TDateTime date = 0;
  if (!TryEncodeDate(year, month, day, date)) ThrowInvalidDate(s);
  return date;
}

// Checks the ranges before kDays is indexed with month - 1. On false, date keeps its former value.
bool TryEncodeDate(int year, int month, int day, TDateTime& date) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1) return false;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  date = static_cast<double>(DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) + kUnixEpochAsDate);
  return true;
}

void DecodeDate(TDateTime date, int& year, int& month, int& day) {
  constexpr double kFirstDay = -693593, kLastDay = 2958465;  // 1 January 0001, 31 December 9999
  // Rounds down rather than towards zero, so a negative value with a fraction belongs to the
  // earlier day: -0.25 is on day -1, 29 December 1899.
  const double whole = std::floor(date);
  // Written as a negated range test so that NaN is caught, and placed before the cast, which is
  // undefined for values an int64 cannot hold.
  if (!(whole >= kFirstDay && whole <= kLastDay)) {  // NaN fails both
    year = month = day = 0;
    return;
  }
  CivilFromDays(static_cast<std::int64_t>(whole) - kUnixEpochAsDate, year, month, day);
}

void LoadFormatSettings() {
  const lconv* conv = std::localeconv();
  // The setting is a single char, so a decimal point of several bytes is passed over and the
  // present one stays.
  if (conv && conv->decimal_point && conv->decimal_point[0] && !conv->decimal_point[1])
    FormatSettings.DecimalSeparator = conv->decimal_point[0];
  FormatSettings.TimeSeparator = TimeSeparatorOf(nl_langinfo(T_FMT));
  // Turn the locale's strftime date form ("%d.%m.%Y") into the platform's pattern ("dd.mm.yyyy").
  const std::string form = nl_langinfo(D_FMT);
  std::string pattern;
  char separator = 0;
  for (std::size_t i = 0; i < form.size(); ++i) {
    if (form[i] == '%' && i + 1 < form.size()) {
      const char code = form[++i];
      if (code == 'd' || code == 'e') pattern += "dd";
      else if (code == 'm') pattern += "mm";
      else if (code == 'y') pattern += "yy";
      else if (code == 'Y') pattern += "yyyy";
    } else if (!separator) {
      // The pattern gets "/" and the real character goes to DateSeparator: "%d.%m.%Y" gives
      // "dd/mm/yyyy" with ".".
      separator = form[i];
      pattern += '/';
    } else {
      pattern += '/';
    }
  }
  const bool complete = pattern.find('d') != std::string::npos && pattern.find('m') != std::string::npos &&
                        pattern.find('y') != std::string::npos;
  // A form with other codes, such as "%D", yields no full pattern. The date settings then both
  // stay as they were, while the decimal and time separators above are already in force.
  if (!complete || !separator) return;
  FormatSettings.ShortDateFormat = pattern;
  FormatSettings.DateSeparator = separator;
}

// ---- Files --------------------------------------------------------------------------------------

namespace {

// As many links in a row as the system itself follows before it gives up.
constexpr int kMaxLinks = 40;

// The name a plain open of `path` reaches: a symbolic link in the last step is followed to its
// target, also a target that does not exist yet. False for a loop of links.
bool FollowLinks(std::string& path) {
  for (int step = 0; step < kMaxLinks; ++step) {
    struct stat st {};
    if (Posix::Lstat(path, st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    const ssize_t n = Posix::Readlink(path, target.data(), target.size());
    if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return false;
    target.resize(static_cast<std::size_t>(n));
    if (target.front() != '/') target = path.substr(0, path.rfind('/') + 1) + target;
    path = target;
  }
  return false;
}

// An open descriptor, closed at the end of its scope.
class Descriptor {
public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }
  // False when the close reports a failure: a write it could not complete.
  bool Close() { return ::close(std::exchange(fd_, -1)) == 0; }

private:
  int fd_;
};

// Writes the source's bytes from the file's start: true when it gave exactly `size` bytes and every
// one was written. After a failed block the sink takes no more.
bool WriteFromSource(int fd, std::int64_t size, const FileBytesSource& source) {
  std::int64_t written = 0;
  bool failed = false;
  const auto fail = [&failed] {
    failed = true;
    return false;
  };
  const FileBytesSink sink = [&](const char* data, std::size_t count) {
    if (failed || count > static_cast<std::uint64_t>(size - written)) return fail();
    for (std::size_t done = 0; done < count;) {
      const ssize_t n = ::pwrite(fd, data + done, count - done, static_cast<off_t>(written));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return fail();
      done += static_cast<std::size_t>(n);
      written += n;
    }
    return true;
  };
  return source(sink) && !failed && written == size;
}

// Gives a new file what the old one has that a rename would otherwise change: owner, group and
// mode, on the same file system. False when it cannot all be had.
bool TakeOverOwnerAndMode(int fd, const struct stat& old) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  if ((st.st_uid != old.st_uid || st.st_gid != old.st_gid) && ::fchown(fd, old.st_uid, old.st_gid) != 0) return false;
  // After the owner: a change of owner clears the set-id bits. The system may drop them silently.
  if (::fchmod(fd, old.st_mode & 07777) != 0 || ::fstat(fd, &st) != 0) return false;
  return st.st_uid == old.st_uid && st.st_gid == old.st_gid && (st.st_mode & 07777) == (old.st_mode & 07777) &&
         st.st_dev == old.st_dev;
}

enum class TempResult { Renamed, Unsuitable, Failed };

// Writes the new bytes to a new file beside the target and renames it over the target, where that
// leaves what an overwrite would: an existing target must be a regular file of one link, whose
// owner, group and mode the new file takes. Unsuitable when it is not, or the folder takes no new
// file: the source is not asked then. Nothing is left behind but the renamed file.
TempResult ReplaceThroughTemp(const std::string& target, std::int64_t size, const FileBytesSource& source,
                              const struct stat* old) {
  if (old && (!S_ISREG(old->st_mode) || old->st_nlink != 1)) return TempResult::Unsuitable;
  std::string tempName;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tempName = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(attempt);
    fd = Posix::Open(tempName, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return TempResult::Unsuitable;
  }
  if (fd < 0) return TempResult::Unsuitable;
  Descriptor temp(fd);
  TempResult result = TempResult::Failed;
  try {
    if (old && !TakeOverOwnerAndMode(temp.Get(), *old)) result = TempResult::Unsuitable;
    // A write by a user without the right to keep them clears the set-id bits: they are set again.
    else if (WriteFromSource(temp.Get(), size, source) && (!old || ::fchmod(temp.Get(), old->st_mode & 07777) == 0) &&
             ::fsync(temp.Get()) == 0 && temp.Close() && Posix::Rename(tempName, target) == 0)
      return TempResult::Renamed;
  } catch (...) {
    Posix::Unlink(tempName);
    throw;
  }
  Posix::Unlink(tempName);
  return result;
}

// Whether a file of `size` bytes stays within the process's file-size limit, which a reservation
// does not check: a write past it would fail half-way.
bool WithinFileSizeLimit(std::int64_t size) {
  rlimit limit {};
  return ::getrlimit(RLIMIT_FSIZE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY ||
         static_cast<rlim_t>(size) <= limit.rlim_cur;
}

// Overwrites an open file from its start and cuts it to the new size. The space is claimed first,
// where the file system can, so a full disk or quota leaves the old content whole, as does a
// file-size limit.
bool WriteInPlace(int fd, std::int64_t size, const FileBytesSource& source) {
  if (!WithinFileSizeLimit(size)) {
    errno = EFBIG;
    return false;
  }
  if (size > 0 && ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size)) != 0 && errno != EOPNOTSUPP)
    return false;
  return WriteFromSource(fd, size, source) && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
}

}  // namespace

bool ReplaceFileWith(const std::string& fileName, std::int64_t size, const FileBytesSource& source) {
  std::string target = fileName;
  if (size < 0 || target.empty() || !FollowLinks(target)) return false;
  // Where a plain overwrite could not open the file, it is not replaced either.
  const int fd = Posix::Open(target, O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) return false;
  const Descriptor existing(fd);
  struct stat old {};
  if (fd >= 0 && ::fstat(fd, &old) != 0) return false;
  const TempResult result = ReplaceThroughTemp(target, size, source, fd >= 0 ? &old : nullptr);
  return result == TempResult::Renamed || (result == TempResult::Unsuitable && fd >= 0 && WriteInPlace(fd, size, source));
}

bool ReplaceFileBytes(const std::string& fileName, const std::string& bytes) {
  return ReplaceFileWith(fileName, static_cast<std::int64_t>(bytes.size()),
                         [&bytes](const FileBytesSink& sink) { return sink(bytes.data(), bytes.size()); });
}
