#include "platform/json/JsonWriter.h"

#include "platform/json/JsonValue.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

namespace platform {

namespace {

constexpr int kShortDigits = 7;
constexpr int kRoundTripDigits = 9;

// Significant digits of a positive float rounded to a digit count, trailing zeros removed.
struct Digits {
  char text[kRoundTripDigits + 1];
  int count;
  int exponent; // decimal exponent of the first digit
};

constexpr std::uint64_t Pow10(int n) {
  std::uint64_t p = 1;
  for (int i = 0; i < n; ++i) {
    p *= 10;
  }
  return p;
}

// std::to_chars rounds exact ties to even; the general format rounds them away from zero. A tie
// needs the exact binary value to have precision + 1 significant decimal digits, the last one a 5;
// this finds those (few) values with integer arithmetic and returns the digits as an integer and
// the decimal exponent of the first one.
bool ExactTie(float magnitude, int precision, std::uint64_t& digits, int& exponent) {
  const auto bits = std::bit_cast<std::uint32_t>(magnitude);
  const std::uint32_t biased = bits >> 23;
  std::uint64_t m = bits & 0x7FFFFFu;
  int e = -149;
  if (biased != 0) {
    m |= 0x800000u;
    e = static_cast<int>(biased) - 150;
  }
  if (m == 0) {
    return false;
  }
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  e += zeros;

  const std::uint64_t limit = Pow10(precision + 1);
  std::uint64_t n = 0; // the value is n * 10^shift, n without trailing zeros
  int shift = 0;
  if (e >= 0) {
    // Trailing decimal zeros pair factors 2 with factors 5 of the odd m; a factor 2 left over
    // makes the last digit even.
    int fives = 0;
    while (fives < e && m % 5 == 0) {
      m /= 5;
      ++fives;
    }
    if (fives < e) {
      return false;
    }
    n = m;
    shift = e;
  } else {
    // m / 2^f == m * 5^f / 10^f; the digits only grow, so stop once there are too many.
    n = m;
    for (int f = 0; f < -e; ++f) {
      if (n >= limit / 5) {
        return false;
      }
      n *= 5;
    }
    shift = e;
  }
  if (n % 10 != 5 || n < limit / 10 || n >= limit) {
    return false;
  }
  digits = n;
  exponent = precision + shift;
  return true;
}

Digits RoundToDigits(float magnitude, int precision) {
  Digits d{};
  std::uint64_t tie = 0;
  int tieExponent = 0;
  if (ExactTie(magnitude, precision, tie, tieExponent)) {
    std::uint64_t up = tie / 10 + 1;
    if (up == Pow10(precision)) {
      up /= 10;
      ++tieExponent;
    }
    for (int i = precision - 1; i >= 0; --i) {
      d.text[i] = static_cast<char>('0' + up % 10);
      up /= 10;
    }
    d.count = precision;
    d.exponent = tieExponent;
  } else {
    // "d.dddddde+XX": the digits around the point, then the exponent.
    char buf[32];
    const auto result = std::to_chars(buf, buf + sizeof buf, magnitude,
                                      std::chars_format::scientific, precision - 1);
    const char* end = result.ptr;
    d.text[0] = buf[0];
    std::memcpy(d.text + 1, buf + 2, static_cast<std::size_t>(precision - 1));
    d.count = precision;
    const char* p = buf + 1 + precision; // at the 'e'
    const bool negativeExponent = p[1] == '-';
    int exponent = 0;
    std::from_chars(p + 2, end, exponent);
    d.exponent = negativeExponent ? -exponent : exponent;
  }
  while (d.count > 1 && d.text[d.count - 1] == '0') {
    --d.count;
  }
  return d;
}

// Lays out the digits in the general form of the given precision; returns the end of the text.
char* LayOut(const Digits& d, int precision, char* out) {
  char* p = out;
  if (d.exponent < -4 || d.exponent >= precision) {
    *p++ = d.text[0];
    if (d.count > 1) {
      *p++ = '.';
      std::memcpy(p, d.text + 1, static_cast<std::size_t>(d.count - 1));
      p += d.count - 1;
    }
    *p++ = 'E';
    *p++ = d.exponent < 0 ? '-' : '+';
    const int magnitude = d.exponent < 0 ? -d.exponent : d.exponent;
    if (magnitude < 10) {
      *p++ = '0';
    }
    p = std::to_chars(p, p + 4, magnitude).ptr;
  } else if (d.exponent >= 0) {
    const int whole = d.exponent + 1;
    for (int i = 0; i < whole; ++i) {
      *p++ = i < d.count ? d.text[i] : '0';
    }
    if (d.count > whole) {
      *p++ = '.';
      std::memcpy(p, d.text + whole, static_cast<std::size_t>(d.count - whole));
      p += d.count - whole;
    }
  } else {
    *p++ = '0';
    *p++ = '.';
    for (int i = 0; i < -d.exponent - 1; ++i) {
      *p++ = '0';
    }
    std::memcpy(p, d.text, static_cast<std::size_t>(d.count));
    p += d.count;
  }
  return p;
}

bool ReadsBackAs(const char* begin, const char* end, float expected) {
  float parsed = 0;
  const auto result = std::from_chars(begin, end, parsed, std::chars_format::general);
  return result.ec == std::errc{} && result.ptr == end && parsed == expected;
}

// Writes the float text into out (at least 32 bytes) and returns its end.
char* FormatFloat(float value, char* out) {
  if (std::isnan(value)) {
    constexpr std::string_view text = "\"NaN\"";
    return std::copy(text.begin(), text.end(), out);
  }
  if (std::isinf(value)) {
    constexpr std::string_view positive = "\"Infinity\"";
    constexpr std::string_view negative = "\"-Infinity\"";
    const std::string_view text = value > 0 ? positive : negative;
    return std::copy(text.begin(), text.end(), out);
  }
  if (value == 0) {
    *out++ = '0';
    *out++ = '.';
    *out++ = '0';
    return out;
  }
  char* p = out;
  if (value < 0) {
    *p++ = '-';
  }
  const float magnitude = std::fabs(value);
  char* end = LayOut(RoundToDigits(magnitude, kShortDigits), kShortDigits, p);
  if (!ReadsBackAs(p, end, magnitude)) {
    end = LayOut(RoundToDigits(magnitude, kRoundTripDigits), kRoundTripDigits, p);
  }
  bool pointOrExponent = false;
  for (const char* c = p; c != end; ++c) {
    if (*c == '.' || *c == 'E') {
      pointOrExponent = true;
      break;
    }
  }
  if (!pointOrExponent) {
    *end++ = '.';
    *end++ = '0';
  }
  return end;
}

} // namespace

std::string JsonWriter::Write(const JsonValue& value) {
  std::string out;
  Append(out, value);
  return out;
}

void JsonWriter::Append(std::string& out, const JsonValue& value) {
  switch (value.type()) {
  case JsonValue::Type::Null:
    out += "null";
    break;
  case JsonValue::Type::Boolean:
    out += value.AsBoolean() ? "true" : "false";
    break;
  case JsonValue::Type::Integer:
    AppendInteger(out, value.AsInteger());
    break;
  case JsonValue::Type::Float:
    AppendFloat(out, value.AsFloat());
    break;
  case JsonValue::Type::String:
    AppendString(out, value.AsString());
    break;
  case JsonValue::Type::Array: {
    out += '[';
    bool first = true;
    for (const auto& element : value.AsArray()) {
      if (!first) {
        out += ',';
      }
      first = false;
      Append(out, element);
    }
    out += ']';
    break;
  }
  case JsonValue::Type::Object: {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.AsObject()) {
      if (!first) {
        out += ',';
      }
      first = false;
      AppendString(out, key);
      out += ':';
      Append(out, member);
    }
    out += '}';
    break;
  }
  }
}

void JsonWriter::AppendInteger(std::string& out, std::int32_t value) {
  char buf[16];
  const auto result = std::to_chars(buf, buf + sizeof buf, value);
  out.append(buf, result.ptr);
}

void JsonWriter::AppendFloat(std::string& out, float value) {
  char buf[32];
  out.append(buf, FormatFloat(value, buf));
}

void JsonWriter::AppendString(std::string& out, std::string_view text) {
  out += '"';
  std::size_t copied = 0;
  auto flush = [&](std::size_t upTo) { out.append(text.data() + copied, upTo - copied); };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c != 0xC2 && c != 0xE2) {
      continue;
    }
    const char* escape = nullptr;
    std::size_t length = 1;
    char unicode[7];
    switch (c) {
    case '"':
      escape = "\\\"";
      break;
    case '\\':
      escape = "\\\\";
      break;
    case '\n':
      escape = "\\n";
      break;
    case '\r':
      escape = "\\r";
      break;
    case '\t':
      escape = "\\t";
      break;
    case '\b':
      escape = "\\b";
      break;
    case '\f':
      escape = "\\f";
      break;
    case 0xC2: // U+0085 is C2 85 in UTF-8
      if (i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
        escape = "\\u0085";
        length = 2;
      }
      break;
    case 0xE2: // U+2028 and U+2029 are E2 80 A8 and E2 80 A9
      if (i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80) {
        const auto last = static_cast<unsigned char>(text[i + 2]);
        if (last == 0xA8) {
          escape = "\\u2028";
          length = 3;
        } else if (last == 0xA9) {
          escape = "\\u2029";
          length = 3;
        }
      }
      break;
    default: {
      constexpr char hex[] = "0123456789abcdef";
      unicode[0] = '\\';
      unicode[1] = 'u';
      unicode[2] = '0';
      unicode[3] = '0';
      unicode[4] = hex[c >> 4];
      unicode[5] = hex[c & 0xF];
      unicode[6] = '\0';
      escape = unicode;
      break;
    }
    }
    if (escape == nullptr) {
      continue;
    }
    flush(i);
    out += escape;
    i += length - 1;
    copied = i + 1;
  }
  flush(text.size());
  out += '"';
}

std::string JsonWriter::FloatText(float value) {
  char buf[32];
  return std::string(buf, FormatFloat(value, buf));
}

} // namespace platform
