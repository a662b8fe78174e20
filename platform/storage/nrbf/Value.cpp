/*
 * Builds what members and array slots hold and gives access to it by type. The factories keep the
 * kind, the primitive and the object pointer in step, so the typed views can test the pointer and
 * the object's own kind, then downcast.
 */
#include "platform/storage/nrbf/Value.h"

#include <stdexcept>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/StringObject.h"

namespace platform::nrbf {

Value Value::Of(Primitive primitive) {
  Value v;
  v.kind_ = Kind::Primitive;
  v.primitive_ = std::move(primitive);
  return v;
}

Value Value::Inline(ObjectPtr object) {
  // A null pointer becomes a Null value, so no caller gets kind Object with nothing behind it.
  if (!object) return {};
  Value v;
  v.kind_ = Kind::Object;
  v.object_ = std::move(object);
  return v;
}

Value Value::Reference(ObjectPtr object) {
  Value v = Inline(std::move(object));
  // Set from the outcome of Inline: a null pointer gives a Null value, which must not claim to be
  // a reference.
  v.byReference_ = v.isObject();
  return v;
}

const Primitive& Value::primitive() const {
  if (kind_ != Kind::Primitive) throw std::runtime_error("NRBF: expected a primitive value");
  return primitive_;
}

const ClassObject* Value::AsClass() const {
  return object_ && object_->kind() == Object::Kind::Class
             ? static_cast<const ClassObject*>(object_.get())
             : nullptr;
}

const StringObject* Value::AsString() const {
  return object_ && object_->kind() == Object::Kind::String
             ? static_cast<const StringObject*>(object_.get())
             : nullptr;
}

const ArrayObject* Value::AsArray() const {
  return object_ && object_->kind() == Object::Kind::Array
             ? static_cast<const ArrayObject*>(object_.get())
             : nullptr;
}

} // namespace platform::nrbf
