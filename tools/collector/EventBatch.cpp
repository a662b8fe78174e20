/*
 * Turns a request body into events, or throws std::invalid_argument with the reason. The raw bytes
 * are scanned first, then parsed into a JSON tree, then each event is checked and copied out of
 * that tree. The first fault ends the work, so a caller gets the whole batch or nothing.
 */
#include "tools/collector/EventBatch.h"

#include <nlohmann/json.hpp>

#include <limits>
#include <stdexcept>

namespace collector {

namespace {

using Json = nlohmann::ordered_json;

// The index counts from zero: "event 0: ..." is about the first event.
[[noreturn]] void Refuse(std::size_t index, const std::string& what) {
  throw std::invalid_argument("event " + std::to_string(index) + ": " + what);
}

// A missing key gives nullopt; a key holding another type is refused, and an empty string counts
// as present.
std::optional<std::string> OptionalString(const Json& event, std::size_t index, const char* key) {
  const auto it = event.find(key);
  if (it == event.end()) {
    return std::nullopt;
  }
  if (!it->is_string()) {
    Refuse(index, std::string("\"") + key + "\" is not a string");
  }
  return it->get<std::string>();
}

// Walks the body's brackets and separators outside strings: a body of a million "[" would
// otherwise take a parsed value per bracket, far more memory than its bytes.
void CheckShape(std::string_view body) {
  int depth = 0;
  // Starts at one for the outermost value; brackets and separators add the rest, so {"events":[]}
  // counts 4, a little more than it holds.
  std::size_t values = 1;
  bool inString = false;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const char c = body[i];
    if (inString) {
      if (c == '\\') {
        ++i;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    switch (c) {
    case '"':
      inString = true;
      break;
    case '[':
    case '{':
      if (++depth > EventBatch::kDeepestNesting) {
        throw std::invalid_argument("body nests deeper than " +
                                    std::to_string(EventBatch::kDeepestNesting) + " levels");
      }
      // Needs no limit check: depth is bounded here, and further brackets in valid JSON need
      // commas, where the count is checked.
      ++values;
      break;
    case ']':
    case '}':
      // An unmatched closer can take this below zero; the parser then refuses the body.
      --depth;
      break;
    case ',':
    case ':':
      if (++values > EventBatch::kMostValues) {
        throw std::invalid_argument("body holds more than " +
                                    std::to_string(EventBatch::kMostValues) + " values");
      }
      break;
    default:
      break;
    }
  }
}

// The library's message less its "[json.exception.kind.N] " prefix.
std::string Reason(const char* what) {
  std::string text = what;
  if (text.rfind("[json.exception.", 0) == 0) {
    if (const auto end = text.find("] "); end != std::string::npos) {
      text.erase(0, end + 2);
    }
  }
  return text;
}

} // namespace

std::vector<ReceivedEvent> EventBatch::Parse(std::string_view body) {
  CheckShape(body);
  Json batch;
  try {
    // parse_error derives from Json::exception, so its handler has to come first.
    batch = Json::parse(body.begin(), body.end());
  } catch (const Json::parse_error& e) {
    throw std::invalid_argument("body is not JSON (at byte " + std::to_string(e.byte) + ")");
  } catch (const Json::exception& e) {
    // A number beyond a double (1e400) and the like: the body is JSON the batch cannot hold.
    throw std::invalid_argument("body is not a batch: " + Reason(e.what()));
  }
  if (!batch.is_object()) {
    throw std::invalid_argument("body is not a JSON object");
  }
  const auto events = batch.find("events");
  if (events == batch.end() || !events->is_array()) {
    throw std::invalid_argument("body has no \"events\" array");
  }
  // "events" is known to be there, so a size of one means it is alone. An empty array passes and
  // gives an empty result.
  if (batch.size() != 1) {
    throw std::invalid_argument("body has keys besides \"events\"");
  }

  std::vector<ReceivedEvent> received;
  received.reserve(events->size());
  for (std::size_t index = 0; index < events->size(); ++index) {
    const Json& event = (*events)[index];
    if (!event.is_object()) {
      Refuse(index, "not an object");
    }
    for (const auto& [key, field] : event.items()) {
      // Null, 1.0 and nested values stop here, as do integers beyond 64 bits, which the parser
      // turns into doubles.
      if (!field.is_string() && !field.is_boolean() && !field.is_number_integer()) {
        Refuse(index, "\"" + key + "\" is not a string, boolean or integer");
      }
    }
    ReceivedEvent out;
    auto eventType = OptionalString(event, index, "event_type");
    auto value = OptionalString(event, index, "value");
    if (!eventType) {
      Refuse(index, "no \"event_type\"");
    }
    if (!value) {
      Refuse(index, "no \"value\"");
    }
    out.eventType = std::move(*eventType);
    out.value = std::move(*value);
    out.installationId = OptionalString(event, index, "installation_id");
    if (const auto it = event.find("local_ts_millis"); it != event.end()) {
      // The parser keeps non-negative integers as unsigned, so 9223372036854775808 would pass as
      // an integer and turn negative in get; 9223372036854775807 is the largest accepted.
      if (!it->is_number_integer() ||
          (it->is_number_unsigned() &&
           it->get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max()))) {
        Refuse(index, "\"local_ts_millis\" is not a 64-bit integer");
      }
      out.localTsMillis = it->get<std::int64_t>();
    }
    if (const auto it = event.find("online"); it != event.end()) {
      if (!it->is_boolean()) {
        Refuse(index, "\"online\" is not a boolean");
      }
      out.online = it->get<bool>();
    }
    // The fields above were copied, so the event is still whole here. dump throws on invalid
    // UTF-8, but the parser has already refused that.
    out.raw = event.dump();
    received.push_back(std::move(out));
  }
  return received;
}

} // namespace collector
