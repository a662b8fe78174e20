#include <charconv>
#include <cmath>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/Tulvex.h"

namespace tulvex {
namespace {

// Standard JSON string escaping: the value text of an event is read back by JSON parsers.
void AppendQuoted(std::string& out, std::string_view text) {
  out += '"';
  Event::AppendJsonEscaped(out, text);
  out += '"';
}

} // namespace

Property Property::Json(std::string json) {
  Property p;
  p.kind_ = Kind::Json;
  p.text_ = std::move(json);
  return p;
}

std::string Property::ToJson() const {
  std::string out;
  switch (kind_) {
  case Kind::None:
    return "null";
  case Kind::Text:
    AppendQuoted(out, text_);
    return out;
  case Kind::Whole:
    return std::to_string(whole_);
  case Kind::Number: {
    if (!std::isfinite(number_))
      throw std::invalid_argument("[Tulvex] a property is not a finite number");
    char buffer[32];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number_).ptr;
    return std::string(buffer, end);
  }
  case Kind::Boolean:
    return boolean_ ? "true" : "false";
  case Kind::Json:
    if (!nlohmann::json::accept(text_))
      throw std::invalid_argument("[Tulvex] a Property::Json value is not JSON");
    // Written again without white space, as the rest of the value is; bytes that are not UTF-8
    // become U+FFFD.
    return nlohmann::json::parse(text_).dump(-1, ' ', false,
                                             nlohmann::json::error_handler_t::replace);
  }
  return "null";
}

std::string PropertiesToJson(const Properties& properties) {
  std::string out = "{";
  std::set<std::string_view> names;
  for (const auto& [name, value] : properties) {
    if (!names.insert(name).second)
      throw std::invalid_argument("[Tulvex] the property \"" + name + "\" is given twice");
    if (out.size() > 1) out += ',';
    AppendQuoted(out, name);
    out += ':';
    out += value.ToJson();
  }
  out += '}';
  return out;
}

} // namespace tulvex
