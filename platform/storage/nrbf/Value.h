#pragma once

#include <cstdint>
#include <memory>

#include "platform/storage/nrbf/Primitive.h"

namespace platform::nrbf {

class Object;
class ClassObject;
class StringObject;
class ArrayObject;
using ObjectPtr = std::shared_ptr<Object>;

// What one class member or one array slot holds: nothing, a primitive, or an object. An object
// is either written in place (value-type classes, strings) or as a MemberReference to a record
// that follows later; the reader reports which form it found, the writer honours it.
class Value {
public:
  enum class Kind : uint8_t { Null, Primitive, Object };

  Value() = default;
  static Value Null() { return {}; }
  static Value Of(Primitive primitive);
  static Value Inline(ObjectPtr object);
  static Value Reference(ObjectPtr object);

  Kind kind() const { return kind_; }
  bool isNull() const { return kind_ == Kind::Null; }
  bool isPrimitive() const { return kind_ == Kind::Primitive; }
  bool isObject() const { return kind_ == Kind::Object; }
  bool byReference() const { return byReference_; }

  // Throws std::runtime_error when the value is not a primitive.
  const Primitive& primitive() const;
  // Empty unless the value is an object.
  const ObjectPtr& object() const { return object_; }

  // Typed views of the object; nullptr when the value holds something else.
  const ClassObject* AsClass() const;
  const StringObject* AsString() const;
  const ArrayObject* AsArray() const;

private:
  friend class Reader;

  Kind kind_ = Kind::Null;
  bool byReference_ = false;
  int32_t pendingId_ = 0; // a reference the reader has yet to resolve
  Primitive primitive_;
  ObjectPtr object_;
};

} // namespace platform::nrbf
