/*
 * Builds and reads a JSON value held in one variant. Typed access asks the variant for the wanted
 * alternative, and a mismatch ends in WrongType, which throws; Find and size answer quietly
 * instead. Add and Push return the value itself, so calls can be chained to grow a tree, which
 * ToJson hands to JsonWriter.
 */
#include "platform/json/JsonValue.h"

#include "platform/json/JsonWriter.h"

#include <stdexcept>

namespace platform {

namespace {

const char* TypeName(JsonValue::Type type) {
  switch (type) {
  case JsonValue::Type::Null:
    return "null";
  case JsonValue::Type::Boolean:
    return "boolean";
  case JsonValue::Type::Integer:
    return "integer";
  case JsonValue::Type::Float:
    return "float";
  case JsonValue::Type::String:
    return "string";
  case JsonValue::Type::Array:
    return "array";
  case JsonValue::Type::Object:
    return "object";
  }
  return "unknown";
}

// Being [[noreturn]], it lets the As methods end in this call without a return value. AsInteger on
// a string throws "JSON value is string, not integer".
[[noreturn]] void WrongType(JsonValue::Type actual, const char* wanted) {
  throw std::invalid_argument(std::string("JSON value is ") + TypeName(actual) + ", not " + wanted);
}

} // namespace

// data_ starts as std::monostate, so leaving it alone makes the value null; a pointer to "" still
// gives an empty string, not null.
JsonValue::JsonValue(const char* value) {
  if (value != nullptr) {
    data_ = std::string(value);
  }
}

JsonValue::JsonValue(const std::optional<std::string>& value) {
  if (value) {
    data_ = *value;
  }
}

JsonValue& JsonValue::Add(std::string key, JsonValue value) {
  auto* members = std::get_if<Members>(&data_);
  if (members == nullptr) {
    WrongType(type(), "object");
  }
  // Objects here are a handful of keys, so a linear search beats any index.
  for (const auto& member : *members) {
    if (member.first == key) {
      // Thrown before anything is appended, so the object keeps its members unchanged.
      throw std::invalid_argument("JSON key already added: " + key);
    }
  }
  // Growing the vector can move its members, so pointers obtained earlier from Find on this object
  // may dangle.
  members->emplace_back(std::move(key), std::move(value));
  return *this;
}

JsonValue& JsonValue::Push(JsonValue value) {
  auto* elements = std::get_if<Elements>(&data_);
  if (elements == nullptr) {
    WrongType(type(), "array");
  }
  elements->push_back(std::move(value));
  return *this;
}

bool JsonValue::AsBoolean() const {
  if (const auto* v = std::get_if<bool>(&data_)) {
    return *v;
  }
  WrongType(type(), "boolean");
}

// Number kinds are not converted: a stored float 1 throws here, just as an integer 1 throws in
// AsFloat.
std::int32_t JsonValue::AsInteger() const {
  if (const auto* v = std::get_if<std::int32_t>(&data_)) {
    return *v;
  }
  WrongType(type(), "integer");
}

float JsonValue::AsFloat() const {
  if (const auto* v = std::get_if<float>(&data_)) {
    return *v;
  }
  WrongType(type(), "float");
}

// The reference points into this value, so it must not outlive it.
const std::string& JsonValue::AsString() const {
  if (const auto* v = std::get_if<std::string>(&data_)) {
    return *v;
  }
  WrongType(type(), "string");
}

const JsonValue::Elements& JsonValue::AsArray() const {
  if (const auto* v = std::get_if<Elements>(&data_)) {
    return *v;
  }
  WrongType(type(), "array");
}

const JsonValue::Members& JsonValue::AsObject() const {
  if (const auto* v = std::get_if<Members>(&data_)) {
    return *v;
  }
  WrongType(type(), "object");
}

// A member holding JSON null gives a non-null pointer, which tells it apart from an absent key.
const JsonValue* JsonValue::Find(std::string_view key) const noexcept {
  if (const auto* members = std::get_if<Members>(&data_)) {
    for (const auto& member : *members) {
      if (member.first == key) {
        return &member.second;
      }
    }
  }
  return nullptr;
}

std::size_t JsonValue::size() const noexcept {
  if (const auto* members = std::get_if<Members>(&data_)) {
    return members->size();
  }
  if (const auto* elements = std::get_if<Elements>(&data_)) {
    return elements->size();
  }
  return 0;
}

std::string JsonValue::ToJson() const { return JsonWriter::Write(*this); }

} // namespace platform
