#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <span>

#include "platform/storage/nrbf/Value.h"

namespace inspect {

// Shows what one of the kit's object-graph files holds, as JSON:
//   event file       {"file": "events", "count": N, "events": [<each event as the batch has it>]}
//   installation id  {"file": "installation id", "installation_id": "..."}
//   statistics       {"file": "statistics", "statistics": {"key": number, ...}}
//   any other graph  {"file": "object graph", "root": ...} with classes as objects holding a
//                    "__class__" key, lists cut to their size and dictionaries as objects; a
//                    graph shaped like an event or statistics file that the kit would refuse
//                    also says why in "not_readable_by_the_kit".
class FileInspector {
public:
  using Json = nlohmann::ordered_json;

  // Throws std::runtime_error when the bytes are no readable graph.
  static Json Inspect(std::span<const uint8_t> bytes);
  static Json InspectFile(const std::filesystem::path& path);
  static Json Graph(const platform::nrbf::Value& value);
};

} // namespace inspect
