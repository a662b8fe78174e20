#pragma once

#include <cstdint>
#include <memory>

namespace platform::nrbf {

// A record that stands for an object of the graph: a class instance, a string or an array.
class Object {
public:
  enum class Kind : uint8_t { Class, String, Array };

  virtual ~Object() = default;
  Kind kind() const { return kind_; }

  // The object id found in the file; the writer numbers objects itself and ignores it.
  int32_t id = 0;

protected:
  explicit Object(Kind kind) : kind_(kind) {}

private:
  Kind kind_;
};

} // namespace platform::nrbf
