/*
 * Classifies and names primitive types, and compares declared types by the fields that their
 * binary type uses.
 */
#include "platform/storage/nrbf/TypeInfo.h"

namespace platform::nrbf {

bool IsValuePrimitive(PrimitiveType type) {
  auto t = static_cast<uint8_t>(type);
  // Works on the raw number, so a byte cast from a stream is refused when it is 0, the unused 4 or
  // above 16, which also rules out Null (17) and String (18).
  return t >= 1 && t <= 16 && t != 4;
}

const char* PrimitiveTypeName(PrimitiveType type) {
  switch (type) {
  case PrimitiveType::Boolean:
    return "Boolean";
  case PrimitiveType::Byte:
    return "Byte";
  case PrimitiveType::Char:
    return "Char";
  case PrimitiveType::Decimal:
    return "Decimal";
  case PrimitiveType::Double:
    return "Double";
  case PrimitiveType::Int16:
    return "Int16";
  case PrimitiveType::Int32:
    return "Int32";
  case PrimitiveType::Int64:
    return "Int64";
  case PrimitiveType::SByte:
    return "SByte";
  case PrimitiveType::Single:
    return "Single";
  case PrimitiveType::TimeSpan:
    return "TimeSpan";
  case PrimitiveType::DateTime:
    return "DateTime";
  case PrimitiveType::UInt16:
    return "UInt16";
  case PrimitiveType::UInt32:
    return "UInt32";
  case PrimitiveType::UInt64:
    return "UInt64";
  case PrimitiveType::Null:
    return "Null";
  case PrimitiveType::String:
    return "String";
  }
  // Reached by a number with no enumerator, such as 4.
  return "unknown";
}

bool TypeInfo::operator==(const TypeInfo& other) const {
  if (binaryType != other.binaryType) return false;
  switch (binaryType) {
  case BinaryType::Primitive:
  case BinaryType::PrimitiveArray:
    return primitiveType == other.primitiveType;
  case BinaryType::SystemClass:
    return className == other.className;
  case BinaryType::Class:
    // Classes of the same name in different libraries are different types.
    return className == other.className && libraryName == other.libraryName;
  default:
    // The other kinds carry no extra information, so leftover values in the remaining fields do
    // not make them differ.
    return true;
  }
}

} // namespace platform::nrbf
