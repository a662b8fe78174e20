#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "platform/storage/nrbf/TypeInfo.h"

namespace platform::nrbf {

// One primitive value with the type it travels with. Signed kinds (SByte, Int16, Int32, Int64,
// TimeSpan) keep an int64, unsigned kinds (Byte, UInt16, UInt32, UInt64, DateTime) a uint64,
// Single and Double a double, Char and Decimal their text (UTF-8), as the format stores them.
class Primitive {
public:
  Primitive() = default;

  static Primitive Boolean(bool value);
  static Primitive Int32(int32_t value);
  static Primitive Int64(int64_t value);
  static Primitive Single(float value);
  static Primitive Double(double value);
  // Any signed or unsigned integer kind; throws std::invalid_argument when out of its range.
  static Primitive Signed(PrimitiveType type, int64_t value);
  static Primitive Unsigned(PrimitiveType type, uint64_t value);
  // Char (one UTF-8 encoded character) or Decimal (its decimal text).
  static Primitive Text(PrimitiveType type, std::string value);

  PrimitiveType type() const { return type_; }

  // Typed reads; each throws std::runtime_error when the value has another type.
  bool AsBoolean() const;
  int32_t AsInt32() const;
  int64_t AsInt64() const;
  float AsSingle() const;
  double AsDouble() const;
  int64_t AsSigned() const;    // any signed kind
  uint64_t AsUnsigned() const; // any unsigned kind
  const std::string& AsText() const;

  bool operator==(const Primitive& other) const = default;

private:
  Primitive(PrimitiveType type, std::variant<bool, int64_t, uint64_t, double, std::string> value)
      : type_(type), value_(std::move(value)) {}
  void Expect(PrimitiveType type) const;

  PrimitiveType type_ = PrimitiveType::Int32;
  std::variant<bool, int64_t, uint64_t, double, std::string> value_ = int64_t{0};
};

} // namespace platform::nrbf
