#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/storage/nrbf/Object.h"
#include "platform/storage/nrbf/TypeInfo.h"
#include "platform/storage/nrbf/Value.h"

namespace platform::nrbf {

struct Member {
  std::string name;
  TypeInfo type;
  Value value;
};

// A class instance: its type name, the library that defines it (none for the system library)
// and its members in declaration order.
class ClassObject : public Object {
public:
  ClassObject(std::string className, std::optional<std::string> libraryName)
      : Object(Kind::Class), name(std::move(className)), library(std::move(libraryName)) {}
  static std::shared_ptr<ClassObject> Make(std::string className,
                                           std::optional<std::string> libraryName) {
    return std::make_shared<ClassObject>(std::move(className), std::move(libraryName));
  }

  ClassObject& Add(std::string memberName, TypeInfo type, Value value);
  const Member* Find(std::string_view memberName) const;
  // Throws std::runtime_error naming the class when the member is missing.
  const Value& Get(std::string_view memberName) const;
  bool isSystemClass() const { return !library.has_value(); }

  std::string name;
  std::optional<std::string> library;
  std::vector<Member> members;
  // False when the record carried no member types (ClassWithMembers, SystemClassWithMembers):
  // every member then reads as declared Object.
  bool memberTypesKnown = true;
};

} // namespace platform::nrbf
