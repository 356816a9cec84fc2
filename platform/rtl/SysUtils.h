// Run-time library: exceptions, text helpers and the number and date conversions with the
// platform's texts. Strings are 8-bit bytes in the system code page; no call here looks at a locale
// other than through FormatSettings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>

// The platform's base exception: a message and nothing more.
class Exception : public std::runtime_error {
public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class EConvertError : public Exception { using Exception::Exception; };
class EFOpenError : public Exception { using Exception::Exception; };    // "Cannot open file %s"
class EFCreateError : public Exception { using Exception::Exception; };  // "Cannot create file %s"

// The locale-dependent forms. LoadFormatSettings fills them from the process locale (start-up);
// until then, and in tests, they hold the C locale's forms.
struct TFormatSettings {
  char DecimalSeparator = '.';
  char DateSeparator = '/';
  char TimeSeparator = ':';
  std::string ShortDateFormat = "mm/dd/yy";  // d, dd, m, mm, yy, yyyy and the separator
};
extern TFormatSettings FormatSettings;
void LoadFormatSettings();

// Days since 30 December 1899; the fraction is the time of day.
using TDateTime = double;

// A fixed-point amount: the value times 10,000 in 64 bits.
struct Currency {
  std::int64_t scaled = 0;
  static constexpr std::int64_t Scale = 10000;
  // The largest whole number the four decimals leave room for: 922337203685477.
  static constexpr std::int64_t MaxInteger = INT64_MAX / Scale;
  static Currency FromScaled(std::int64_t s) { return Currency{s}; }
  friend bool operator==(Currency, Currency) = default;
};

// Bytes of code 32 and below count as blanks for the trims.
std::string Trim(const std::string& s);
std::string TrimLeft(const std::string& s);
std::string TrimRight(const std::string& s);

// Equal length and bytes, a-z folded onto A-Z; returns <0, 0, >0 like strcmp on the folded text.
int CompareText(const std::string& a, const std::string& b);
bool SameText(const std::string& a, const std::string& b);

std::string IntToStr(std::int64_t value);
std::string FloatToStr(double value);
std::string CurrToStr(Currency value);
std::string DateToStr(TDateTime value);

// Each throws EConvertError with the platform's text on a text that does not convert.
std::int32_t StrToInt(const std::string& s);
std::int64_t StrToInt64(const std::string& s);
double StrToFloat(const std::string& s);
Currency StrToCurr(const std::string& s);
TDateTime StrToDate(const std::string& s);

// The date of a year, month and day; false when there is no such day.
bool TryEncodeDate(int year, int month, int day, TDateTime& date);
// A date outside the years 1 to 9999, or not a number, decodes as 0, 0, 0.
void DecodeDate(TDateTime date, int& year, int& month, int& day);

// Writes one block of a file's new bytes; false when the write failed.
using FileBytesSink = std::function<bool(const char* data, std::size_t count)>;
// Produces a file's new bytes, size bytes in all, through sink in blocks; false when it could not.
using FileBytesSource = std::function<bool(const FileBytesSink& sink)>;

// Replaces the whole content of a file with `bytes`, creating the file when it is missing: true when
// the file now holds `bytes`. The file ends as a plain overwrite would leave it: a link is followed
// to the file it names, and a file that a plain overwrite could not open is not changed. The bytes
// go to a new file renamed over the old one where that keeps what an overwrite keeps (a regular
// file of one link, its owner, group and mode); otherwise (more links, another owner, a folder that
// takes no new file) over the old content in place, its space claimed first. False when the save
// failed; the old file is then left whole, unless a write in place failed after its first byte (a
// source that fails part-way, a disk error): the file then keeps what was written.
bool ReplaceFileBytes(const std::string& fileName, const std::string& bytes);
// As ReplaceFileBytes, with the bytes given block by block. A source that fails or gives other
// than size bytes fails the save.
bool ReplaceFileWith(const std::string& fileName, std::int64_t size, const FileBytesSource& source);
