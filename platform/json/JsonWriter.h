#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

class JsonValue;

// Writes compact JSON (no white space, object keys in insertion order) with the number and
// string forms the event backend has always received from the kit:
// - a 32-bit integer in plain decimal;
// - a 32-bit float in the invariant "general" form with 7 significant digits, or 9 when the
//   7-digit text does not read back as the same float; exponent form ("1E-05", "1.5E+10") when
//   the decimal exponent is below -4 or at least the digit count in use; trailing zeros dropped;
//   ".0" appended when there is neither a point nor an exponent (1 -> 1.0). Digits are rounded
//   from the exact binary value, exact ties away from zero; "reads back" means a correctly
//   rounded parse to float. Negative zero is written 0.0, like zero. NaN and the infinities have
//   no JSON number form: they are written as the strings "NaN", "Infinity" and "-Infinity", so
//   the text stays valid JSON;
// - a string with double quote, backslash and U+0000..U+001F escaped (\b \t \n \f \r, the others
//   as \u00xx with lower-case hex digits), and U+0085, U+2028, U+2029 as \u0085, \u2028,
//   \u2029; every other byte is copied as it is, so UTF-8 passes through unchanged;
// - null (also a null string) as null.
class JsonWriter {
public:
  static std::string Write(const JsonValue& value);
  static void Append(std::string& out, const JsonValue& value);

  static void AppendInteger(std::string& out, std::int32_t value);
  static void AppendFloat(std::string& out, float value);
  static void AppendString(std::string& out, std::string_view text);

  // The float text alone, as AppendFloat writes it.
  static std::string FloatText(float value);
};

} // namespace platform
