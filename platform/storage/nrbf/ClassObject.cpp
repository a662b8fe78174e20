/*
 * Appends members to a class instance and finds them by a linear search in declaration order.
 */
#include "platform/storage/nrbf/ClassObject.h"

#include <stdexcept>

namespace platform::nrbf {

ClassObject& ClassObject::Add(std::string memberName, TypeInfo type, Value value) {
  members.push_back({std::move(memberName), std::move(type), std::move(value)});
  return *this;
}

// The first match wins if a name was added twice. The pointer goes into members, so a later Add
// may invalidate it.
const Member* ClassObject::Find(std::string_view memberName) const {
  for (auto& m : members)
    if (m.name == memberName) return &m;
  return nullptr;
}

const Value& ClassObject::Get(std::string_view memberName) const {
  if (auto* m = Find(memberName)) return m->value;
  throw std::runtime_error("NRBF: class " + name + " has no member " + std::string(memberName));
}

} // namespace platform::nrbf
