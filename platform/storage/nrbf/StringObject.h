#pragma once

#include <memory>
#include <string>

#include "platform/storage/nrbf/Object.h"

namespace platform::nrbf {

// A BinaryObjectString: UTF-8 text with an object id of its own.
class StringObject : public Object {
public:
  explicit StringObject(std::string text) : Object(Kind::String), value(std::move(text)) {}
  static std::shared_ptr<StringObject> Make(std::string text) {
    return std::make_shared<StringObject>(std::move(text));
  }

  std::string value;
};

} // namespace platform::nrbf
