/*
 * Makes variants of a chosen type code and turns a variant into text. The type code alone decides
 * which payload field VarToStr reads, so a code must come with its matching payload.
 */
#include "platform/rtl/Variant.h"

Variant Variant::Date(TDateTime d) { return OfType(varDate, 0, d); }

Variant Variant::Null() { return OfType(varNull); }

Variant Variant::OfType(std::uint16_t code, std::int64_t number, double real, std::string text) {
  Variant v;
  v.vt_ = code;
  v.int_ = number;
  v.float_ = real;
  v.str_ = std::move(text);
  return v;
}

std::string VarToStr(const Variant& v) {
  switch (v.VarType()) {
    case varEmpty:
    case varNull:
      return {};
    case varSingle:
    case varDouble:
      return FloatToStr(v.AsFloat());
    case varDate:
      return DateToStr(v.AsFloat());
    case varCurrency:
      return CurrToStr(v.AsCurrency());
    case varBoolean:
      return v.AsBool() ? "True" : "False";
    case varOleStr:
    case varStrArg:
    case varString:
      return v.AsString();
    // Codes without a case print the integer payload, so OfType(0x4000, 7) gives 7.
    default:
      return IntToStr(v.AsInt());
  }
}
