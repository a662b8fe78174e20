/*
 * Builds one-dimension arrays. The compact forms go through Single and then change only the form,
 * so the length and the element type are set in one place.
 */
#include "platform/storage/nrbf/ArrayObject.h"

namespace platform::nrbf {

std::shared_ptr<ArrayObject> ArrayObject::Single(TypeInfo elementType,
                                                 std::vector<Value> elements) {
  auto a = std::make_shared<ArrayObject>();
  // The length is read before elements is moved from below; afterwards it could no longer be
  // relied on.
  a->lengths = {static_cast<int32_t>(elements.size())};
  a->elementType = std::move(elementType);
  a->elements = std::move(elements);
  return a;
}

std::shared_ptr<ArrayObject> ArrayObject::SinglePrimitive(PrimitiveType type,
                                                          std::vector<Value> elements) {
  auto a = Single(TypeInfo::Primitive(type), std::move(elements));
  a->form = Form::SinglePrimitive;
  return a;
}

std::shared_ptr<ArrayObject> ArrayObject::SingleObject(std::vector<Value> elements) {
  auto a = Single(TypeInfo::Object(), std::move(elements));
  a->form = Form::SingleObject;
  return a;
}

std::shared_ptr<ArrayObject> ArrayObject::SingleString(std::vector<Value> elements) {
  auto a = Single(TypeInfo::String(), std::move(elements));
  a->form = Form::SingleString;
  return a;
}

} // namespace platform::nrbf
