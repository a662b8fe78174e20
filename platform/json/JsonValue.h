#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace platform {

// A small JSON value whose objects keep their keys in insertion order, as the event backend
// expects them. Numbers keep their type: a 32-bit integer and a 32-bit float are written
// differently (see JsonWriter). Null stands for a null string as well as for JSON null.
class JsonValue {
public:
  enum class Type { Null, Boolean, Integer, Float, String, Array, Object };

  using Elements = std::vector<JsonValue>;
  using Member = std::pair<std::string, JsonValue>;
  using Members = std::vector<Member>;

  JsonValue() noexcept = default;
  JsonValue(std::nullptr_t) noexcept {}
  JsonValue(bool value) : data_(value) {}
  JsonValue(std::int32_t value) : data_(value) {}
  JsonValue(float value) : data_(value) {}
  JsonValue(std::string value) : data_(std::move(value)) {}
  JsonValue(std::string_view value) : data_(std::string(value)) {}
  // A null pointer is a null string.
  JsonValue(const char* value);
  // An empty optional is a null string.
  JsonValue(const std::optional<std::string>& value);

  // Doubles and 64-bit integers would be narrowed without notice; the writer knows only the
  // 32-bit kinds, so the caller has to pick one.
  JsonValue(double) = delete;
  JsonValue(long) = delete;
  JsonValue(long long) = delete;
  JsonValue(unsigned) = delete;
  JsonValue(unsigned long) = delete;
  JsonValue(unsigned long long) = delete;

  static JsonValue Object() { return JsonValue(Members{}); }
  static JsonValue Array() { return JsonValue(Elements{}); }

  Type type() const noexcept { return static_cast<Type>(data_.index()); }
  bool IsNull() const noexcept { return type() == Type::Null; }

  // Appends a member to an object. Throws std::invalid_argument when this is not an object
  // or when the key is already there: a key occurs once.
  JsonValue& Add(std::string key, JsonValue value);
  // Appends an element to an array; throws std::invalid_argument when this is not an array.
  JsonValue& Push(JsonValue value);

  // Typed reads; each throws std::invalid_argument when the value has another type.
  bool AsBoolean() const;
  std::int32_t AsInteger() const;
  float AsFloat() const;
  const std::string& AsString() const;
  const Elements& AsArray() const;
  const Members& AsObject() const;

  // The member under `key` of an object, or null when there is none or this is no object.
  const JsonValue* Find(std::string_view key) const noexcept;
  // Number of members of an object or elements of an array; 0 for the other types.
  std::size_t size() const noexcept;

  // Compact JSON text (JsonWriter::Write).
  std::string ToJson() const;

  friend bool operator==(const JsonValue& a, const JsonValue& b) = default;

private:
  explicit JsonValue(Members members) : data_(std::move(members)) {}
  explicit JsonValue(Elements elements) : data_(std::move(elements)) {}

  // The alternatives are in the order of Type.
  std::variant<std::monostate, bool, std::int32_t, float, std::string, Elements, Members> data_;
};

} // namespace platform
