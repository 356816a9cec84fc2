// The typed value that settings and message boxes pass around: a 16-bit type code with a payload.
// The codes are the platform's (0-17 are the OLE Automation numbers); a value may carry any code.
#pragma once

#include "platform/rtl/SysUtils.h"

#include <cstdint>
#include <string>

enum VarTypeCode : std::uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varDispatch = 0x0009,
  varError = 0x000A,
  varBoolean = 0x000B,
  varVariant = 0x000C,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varStrArg = 0x0048,
  varString = 0x0100,
};

class Variant {
public:
  Variant() = default;  // empty
  Variant(std::int32_t v) : vt_(varInteger), int_(v) {}
  Variant(std::int64_t v) : vt_(varInt64), int_(v) {}
  Variant(double v) : vt_(varDouble), float_(v) {}
  Variant(bool v) : vt_(varBoolean), int_(v ? 1 : 0) {}
  Variant(const char* v) : vt_(varString), str_(v) {}
  Variant(std::string v) : vt_(varString), str_(std::move(v)) {}
  Variant(Currency v) : vt_(varCurrency), int_(v.scaled) {}

  static Variant Date(TDateTime d);
  static Variant Null();
  // A value of any type code: integer codes keep `number`, float and date codes `real`, string
  // codes `text`. For values no constructor above makes (a wide string, a dispatch, code 0x4000).
  static Variant OfType(std::uint16_t code, std::int64_t number = 0, double real = 0, std::string text = {});

  std::uint16_t VarType() const { return vt_; }
  bool IsString() const { return vt_ == varString || vt_ == varOleStr || vt_ == varStrArg; }

  // The payload as each kind reads it; no conversion between kinds happens here.
  std::int64_t AsInt() const { return int_; }
  double AsFloat() const { return float_; }
  bool AsBool() const { return int_ != 0; }
  Currency AsCurrency() const { return Currency{int_}; }
  const std::string& AsString() const { return str_; }

  friend bool operator==(const Variant&, const Variant&) = default;

private:
  std::uint16_t vt_ = varEmpty;
  std::int64_t int_ = 0;
  double float_ = 0;
  std::string str_;
};

// A string unchanged, a number in its decimal form, a Boolean as "True" / "False", empty and null
// as the empty text.
std::string VarToStr(const Variant& v);
