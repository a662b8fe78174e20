/*
 * Makes and reads single values, each kept as a type tag and one of five storage forms. The
 * factories pair a tag with its own form, and since the constructor that takes a tag is private,
 * the readers can rely on the two matching. A wrong argument to a factory throws
 * std::invalid_argument, while reading a value as another type throws std::runtime_error. Int32
 * and Single are stored wider than they are and narrowed again on reading.
 */
#include "platform/storage/nrbf/Primitive.h"

#include <limits>
#include <stdexcept>

namespace platform::nrbf {
namespace {

// Signed and AsSigned share this list, so a kind added here also needs its bounds in Signed if it
// is narrower than 64 bits.
bool IsSignedKind(PrimitiveType t) {
  return t == PrimitiveType::SByte || t == PrimitiveType::Int16 || t == PrimitiveType::Int32 ||
         t == PrimitiveType::Int64 || t == PrimitiveType::TimeSpan;
}

bool IsUnsignedKind(PrimitiveType t) {
  return t == PrimitiveType::Byte || t == PrimitiveType::UInt16 || t == PrimitiveType::UInt32 ||
         t == PrimitiveType::UInt64 || t == PrimitiveType::DateTime;
}

std::string TypeError(const char* wanted, PrimitiveType actual) {
  return std::string("NRBF: expected a ") + wanted + " value, found " + PrimitiveTypeName(actual);
}

} // namespace

Primitive Primitive::Boolean(bool value) { return {PrimitiveType::Boolean, value}; }
Primitive Primitive::Int32(int32_t value) { return {PrimitiveType::Int32, int64_t{value}}; }
Primitive Primitive::Int64(int64_t value) { return {PrimitiveType::Int64, value}; }
Primitive Primitive::Single(float value) {
  // Widening a float to double is exact, so AsSingle narrows back to the same value.
  return {PrimitiveType::Single, static_cast<double>(value)};
}
Primitive Primitive::Double(double value) { return {PrimitiveType::Double, value}; }

Primitive Primitive::Signed(PrimitiveType type, int64_t value) {
  if (!IsSignedKind(type))
    throw std::invalid_argument(std::string("not a signed kind: ") + PrimitiveTypeName(type));
  // Int64 and TimeSpan keep these full bounds and the narrower kinds replace them: for SByte, 127
  // passes and 128 throws.
  int64_t lo = std::numeric_limits<int64_t>::min(), hi = std::numeric_limits<int64_t>::max();
  if (type == PrimitiveType::SByte) lo = -128, hi = 127;
  if (type == PrimitiveType::Int16) lo = -32768, hi = 32767;
  if (type == PrimitiveType::Int32)
    lo = std::numeric_limits<int32_t>::min(), hi = std::numeric_limits<int32_t>::max();
  if (value < lo || value > hi)
    throw std::invalid_argument(std::string("value out of range for ") + PrimitiveTypeName(type));
  return {type, value};
}

Primitive Primitive::Unsigned(PrimitiveType type, uint64_t value) {
  if (!IsUnsignedKind(type))
    throw std::invalid_argument(std::string("not an unsigned kind: ") + PrimitiveTypeName(type));
  // UInt64 and DateTime keep the full range; for Byte, 255 passes and 256 throws.
  uint64_t hi = std::numeric_limits<uint64_t>::max();
  if (type == PrimitiveType::Byte) hi = 0xff;
  if (type == PrimitiveType::UInt16) hi = 0xffff;
  if (type == PrimitiveType::UInt32) hi = 0xffffffffu;
  if (value > hi)
    throw std::invalid_argument(std::string("value out of range for ") + PrimitiveTypeName(type));
  return {type, value};
}

Primitive Primitive::Text(PrimitiveType type, std::string value) {
  if (type != PrimitiveType::Char && type != PrimitiveType::Decimal)
    throw std::invalid_argument(std::string("not a text kind: ") + PrimitiveTypeName(type));
  return {type, std::move(value)};
}

// Runs before std::get, so a mismatch gives a message naming both types. The match is exact:
// AsInt64 refuses an Int32, while AsSigned takes either.
void Primitive::Expect(PrimitiveType type) const {
  if (type_ != type) throw std::runtime_error(TypeError(PrimitiveTypeName(type), type_));
}

bool Primitive::AsBoolean() const {
  Expect(PrimitiveType::Boolean);
  return std::get<bool>(value_);
}

int32_t Primitive::AsInt32() const {
  Expect(PrimitiveType::Int32);
  // Loses nothing, since both Int32 and Signed let only values of 32 bits in under this tag.
  return static_cast<int32_t>(std::get<int64_t>(value_));
}

int64_t Primitive::AsInt64() const {
  Expect(PrimitiveType::Int64);
  return std::get<int64_t>(value_);
}

float Primitive::AsSingle() const {
  Expect(PrimitiveType::Single);
  return static_cast<float>(std::get<double>(value_));
}

double Primitive::AsDouble() const {
  Expect(PrimitiveType::Double);
  return std::get<double>(value_);
}

int64_t Primitive::AsSigned() const {
  if (!IsSignedKind(type_)) throw std::runtime_error(TypeError("signed integer", type_));
  return std::get<int64_t>(value_);
}

uint64_t Primitive::AsUnsigned() const {
  if (!IsUnsignedKind(type_)) throw std::runtime_error(TypeError("unsigned integer", type_));
  return std::get<uint64_t>(value_);
}

// The reference points into this Primitive and lasts no longer than it does.
const std::string& Primitive::AsText() const {
  if (type_ != PrimitiveType::Char && type_ != PrimitiveType::Decimal)
    throw std::runtime_error(TypeError("Char or Decimal", type_));
  return std::get<std::string>(value_);
}

} // namespace platform::nrbf
