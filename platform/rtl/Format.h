// Pattern formatting of amounts, numbers and dates with the forms of FormatSettings, for the labels
// and messages that show sizes, positions, rates and times.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>

// Number patterns, read from left to right. "#" and "0" are digit positions; those before the first
// "." hold the integer part, those after it the fraction. The value is rounded half away from zero
// to as many decimals as the pattern has fraction positions. Integer positions fill from the right;
// a position left of the first digit shows "0" when it is a "0" or stands right of one, else
// nothing; digits beyond the positions all appear at the first one (at the "." when the pattern has
// no integer position). A fraction "0" always shows a digit, a fraction "#" only while significant
// digits remain; the decimal separator stands before the first fraction position that shows a
// digit, so it is left out when none does. Every other character is copied where it stands, also
// left of the first digit. A negative value starts with "-", unless it rounds to zero.
std::string FormatCurr(const std::string& format, Currency value);

// The same layout for a double, taken first to 15 significant digits (what a double holds
// reliably, so 1.005 counts as 1.005) and then rounded half away from zero. NaN and the
// infinities give FloatToStr's texts.
std::string FormatFloat(const std::string& format, double value);

// The amount of a whole number; false beyond Currency::MaxInteger in magnitude.
bool TryCurrencyFromInt64(std::int64_t value, Currency& result);

// Date and time patterns, letters in either case: "yy" (two digits) or "yyyy" (four), "m"/"mm"
// month, "d"/"dd" day, "h"/"hh" hour (0-23), "n"/"nn" minute, "s"/"ss" second; a doubled letter
// pads to two digits. "/" is FormatSettings.DateSeparator, ":" FormatSettings.TimeSeparator;
// every other character is copied. The time is taken to the nearest millisecond, then cut to the
// second. A date outside the years 1 to 9999 shows zeros.
std::string FormatDateTime(const std::string& format, TDateTime value);

// The local date and time of the system clock, to the millisecond.
TDateTime Now();
