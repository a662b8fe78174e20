#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace collector {

// One event of a received batch, with the fields the store keeps in columns of their own.
struct ReceivedEvent {
  std::string eventType;
  std::optional<std::string> installationId;
  std::optional<std::int64_t> localTsMillis;
  std::optional<bool> online;
  std::string value; // the event's "value" text, itself usually a JSON object
  std::string raw;   // the whole event object as compact JSON, keys in received order
};

// Reads a request body of the form {"events":[{...},...]}. Each event is a flat object of
// strings, booleans and integers with at least the strings "event_type" and "value"; any other
// shape is refused with std::invalid_argument carrying a short reason for the 400 answer.
// The body's nesting and its number of values are counted before it is parsed, so what the
// parsed form may take in memory is bounded by the body's size, whatever its shape.
class EventBatch {
public:
  static std::vector<ReceivedEvent> Parse(std::string_view body);

  // A batch is three levels deep; some room is left so a slightly odd event still gets its own
  // reason ("... is not a string, boolean or integer").
  static constexpr int kDeepestNesting = 8;
  // Far beyond 500 events of 20 fields each.
  static constexpr std::size_t kMostValues = 200000;
};

} // namespace collector
