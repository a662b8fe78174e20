#pragma once

#include <cstdint>
#include <string>

namespace platform::nrbf {

// How a class member or an array element is declared (the BinaryTypeEnumeration).
enum class BinaryType : uint8_t {
  Primitive = 0,
  String = 1,
  Object = 2,
  SystemClass = 3,
  Class = 4,
  ObjectArray = 5,
  StringArray = 6,
  PrimitiveArray = 7,
};

// The PrimitiveTypeEnumeration; 4 is unused by the format.
enum class PrimitiveType : uint8_t {
  Boolean = 1,
  Byte = 2,
  Char = 3,
  Decimal = 5,
  Double = 6,
  Int16 = 7,
  Int32 = 8,
  Int64 = 9,
  SByte = 10,
  Single = 11,
  TimeSpan = 12,
  DateTime = 13,
  UInt16 = 14,
  UInt32 = 15,
  UInt64 = 16,
  Null = 17,
  String = 18,
};

// True for the types a bare value or a MemberPrimitiveTyped record may carry.
bool IsValuePrimitive(PrimitiveType type);
const char* PrimitiveTypeName(PrimitiveType type);

// The declared type of a member or of an array's elements, with the extra information the
// format keeps for it. Libraries are named, not numbered: the writer numbers them itself.
struct TypeInfo {
  BinaryType binaryType = BinaryType::Object;
  PrimitiveType primitiveType = PrimitiveType::Int32; // Primitive and PrimitiveArray only
  std::string className;                              // SystemClass and Class only
  std::string libraryName;                            // Class only

  static TypeInfo Primitive(PrimitiveType type) { return {BinaryType::Primitive, type, {}, {}}; }
  static TypeInfo PrimitiveArray(PrimitiveType type) {
    return {BinaryType::PrimitiveArray, type, {}, {}};
  }
  static TypeInfo String() { return {BinaryType::String, PrimitiveType::Int32, {}, {}}; }
  static TypeInfo Object() { return {BinaryType::Object, PrimitiveType::Int32, {}, {}}; }
  static TypeInfo ObjectArray() { return {BinaryType::ObjectArray, PrimitiveType::Int32, {}, {}}; }
  static TypeInfo StringArray() { return {BinaryType::StringArray, PrimitiveType::Int32, {}, {}}; }
  static TypeInfo SystemClass(std::string name) {
    return {BinaryType::SystemClass, PrimitiveType::Int32, std::move(name), {}};
  }
  static TypeInfo Class(std::string name, std::string library) {
    return {BinaryType::Class, PrimitiveType::Int32, std::move(name), std::move(library)};
  }

  bool operator==(const TypeInfo& other) const;
};

} // namespace platform::nrbf
