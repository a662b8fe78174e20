/*
 * Turns a serialized object graph into JSON, choosing the layout by the root object. A string root
 * is shown as an installation id, a list or dictionary with the expected type name goes through
 * the decoder for events or statistics, and other roots are printed value by value. When one of
 * those decoders throws std::runtime_error, the generic printout is used after all, with the
 * message beside it. Each generic printout gets a fresh printer, so its count of shown values
 * starts at zero.
 */
#include "tools/inspect/FileInspector.h"

#include <charconv>
#include <stdexcept>
#include <string>

#include "Tulvex/GameEvent/Record/Event.h"
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"

namespace inspect {
namespace {

using namespace platform::nrbf;
using Json = FileInspector::Json;

bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// A float shown with the fewest digits that give it back, not as the longer double it widens to.
double Shortest(float f) {
  char buf[32];
  // 0.1f becomes the text "0.1" and then the double 0.1, where plain widening would show
  // 0.10000000149011612. to_chars writes no terminating zero, so the string is built from the
  // range.
  auto end = std::to_chars(buf, buf + sizeof buf, f).ptr;
  return std::stod(std::string(buf, end));
}

Json FromPrimitive(const Primitive& p) {
  switch (p.type()) {
  case PrimitiveType::Boolean:
    return p.AsBoolean();
  case PrimitiveType::Single:
    return Shortest(p.AsSingle());
  case PrimitiveType::Double:
    return p.AsDouble();
  case PrimitiveType::Char:
  case PrimitiveType::Decimal:
    return p.AsText();
  case PrimitiveType::Byte:
  case PrimitiveType::UInt16:
  case PrimitiveType::UInt32:
  case PrimitiveType::UInt64:
  // Falls in with the unsigned integers, so a DateTime shows as a raw number and not as a calendar
  // date.
  case PrimitiveType::DateTime:
    return p.AsUnsigned();
  default:
    return p.AsSigned();
  }
}

// Shared objects are shown once per place they are used; the budget keeps a graph that shares
// heavily from growing without bound when spelled out as a tree.
class GraphPrinter {
public:
  Json Print(const Value& v) {
    // Counts values at every depth, dictionary keys included: the 1,000,000th still prints and the
    // next one throws.
    if (++shown_ > kBudget) throw std::runtime_error("the graph is too large to show");
    if (v.isNull()) return nullptr;
    if (v.isPrimitive()) return FromPrimitive(v.primitive());
    if (auto* s = v.AsString()) return s->value;
    if (auto* a = v.AsArray()) {
      Json out = Json::array();
      for (auto& e : a->elements) out.push_back(Print(e));
      return out;
    }
    const ClassObject& c = *v.AsClass();
    // The prefix stops before the type argument, so lists of any element type match; they print as
    // a bare array without "__class__".
    if (StartsWith(c.name, "System.Collections.Generic.List`1[[")) {
      Json out = Json::array();
      for (auto& e : Collections::ListItems(v)) out.push_back(Print(e));
      return out;
    }
    if (StartsWith(c.name, "System.Collections.Generic.Dictionary`2[[")) {
      Json out = Json::object();
      for (auto [key, value] : Collections::DictionaryEntries(v)) {
        Json k = Print(*key);
        // JSON keys must be text. A string key is used as it is, since dump() would put quotes
        // around it; a key such as the number 5 becomes "5".
        out[k.is_string() ? k.get<std::string>() : k.dump()] = Print(*value);
      }
      return out;
    }
    Json out = Json::object();
    for (auto& m : c.members) out[m.name] = Print(m.value);
    // ordered_json keeps insertion order, so the class name follows the members.
    out["__class__"] = c.name;
    return out;
  }

private:
  static constexpr size_t kBudget = 1'000'000;
  size_t shown_ = 0;
};

} // namespace

Json FileInspector::Graph(const Value& value) { return GraphPrinter().Print(value); }

Json FileInspector::Inspect(std::span<const uint8_t> bytes) {
  // Stays outside the try block: without a root there is nothing to fall back on, so unreadable
  // bytes must reach the caller as an exception.
  Value root = Value::Inline(Reader::Read(bytes));
  Json out = Json::object();
  if (const StringObject* text = root.AsString()) {
    out["file"] = "installation id";
    out["installation_id"] = text->value;
    return out;
  }
  // Null when the root is no class, such as an array; both tests below check for that before they
  // look at the name.
  const ClassObject* c = root.AsClass();
  std::string note;
  try {
    if (c && c->name == Collections::ListTypeName(tulvex::GameEventStorage::kEventClassName,
                                                  tulvex::GameEventStorage::kLibraryName)) {
      auto events = tulvex::GameEventStorage::DecodeEvents(bytes);
      out["file"] = "events";
      out["count"] = events.size();
      // The batch JSON is exactly what would be sent, with each field's type visible.
      out["events"] = Json::parse(tulvex::Event::ToJson(events))["events"];
      return out;
    }
    if (c && c->name == Collections::DictionaryTypeName(GenericArgument::String(),
                                                        GenericArgument::Object())) {
      Json stats = Json::object();
      for (auto& [key, value] : Documents::ReadStats(bytes)) {
        // An integer keeps its type and shows as 3, not 3.0; only floats go through Shortest().
        if (auto* i = std::get_if<int32_t>(&value))
          stats[key] = *i;
        else
          stats[key] = Shortest(std::get<float>(value));
      }
      out["file"] = "statistics";
      out["statistics"] = std::move(stats);
      return out;
    }
  } catch (const std::runtime_error& e) {
    // Shaped like one of the kit's files but not readable as one: show what is there, and why.
    out = Json::object();
    note = e.what();
  }
  out["file"] = "object graph";
  // Empty unless a root with a matching type name failed to decode, so graphs of other types do
  // not get this key.
  if (!note.empty()) out["not_readable_by_the_kit"] = note;
  // Also outside the try block, so a graph over the printer's budget makes the whole call throw.
  out["root"] = Graph(root);
  return out;
}

Json FileInspector::InspectFile(const std::filesystem::path& path) {
  return Inspect(platform::AtomicFile::Read(path.string()));
}

} // namespace inspect
