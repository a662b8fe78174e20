#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/storage/nrbf/Object.h"
#include "platform/storage/nrbf/TypeInfo.h"
#include "platform/storage/nrbf/Value.h"

namespace platform::nrbf {

// The BinaryArrayTypeEnumeration.
enum class ArrayShape : uint8_t {
  Single = 0,
  Jagged = 1,
  Rectangular = 2,
  SingleOffset = 3,
  JaggedOffset = 4,
  RectangularOffset = 5,
};

// An array record. `Binary` is the general BinaryArray; the three compact forms are the
// single-dimension records ArraySinglePrimitive, ArraySingleObject and ArraySingleString.
class ArrayObject : public Object {
public:
  enum class Form : uint8_t { Binary, SinglePrimitive, SingleObject, SingleString };

  ArrayObject() : Object(Kind::Array) {}

  // A one-dimension BinaryArray of the given element type.
  static std::shared_ptr<ArrayObject> Single(TypeInfo elementType, std::vector<Value> elements);
  static std::shared_ptr<ArrayObject> SinglePrimitive(PrimitiveType type,
                                                      std::vector<Value> elements);
  static std::shared_ptr<ArrayObject> SingleObject(std::vector<Value> elements);
  static std::shared_ptr<ArrayObject> SingleString(std::vector<Value> elements);

  Form form = Form::Binary;
  ArrayShape shape = ArrayShape::Single;
  std::vector<int32_t> lengths;     // one per rank
  std::vector<int32_t> lowerBounds; // offset shapes only, one per rank
  TypeInfo elementType;
  std::vector<Value> elements; // rectangular arrays in row-major order
};

} // namespace platform::nrbf
