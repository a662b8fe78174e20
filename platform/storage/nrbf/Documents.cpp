/*
 * Turns two shapes, a lone string and a statistics map, into NRBF bytes and back. Writing builds
 * the object graph in memory and hands its root to Writer. Reading lets Reader rebuild the graph,
 * then checks its shape while copying the values out. No state is kept between calls, and a failed
 * check throws instead of giving a partial result.
 */
#include "platform/storage/nrbf/Documents.h"

#include <stdexcept>
#include <unordered_set>

#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

namespace platform::nrbf {

std::vector<uint8_t> Documents::WriteString(const std::string& text) {
  return Writer::Write(StringObject::Make(text));
}

std::string Documents::ReadString(std::span<const uint8_t> bytes) {
  // `root` keeps the graph alive and `text` points into it, so the string has to be copied out
  // before `root` goes.
  Value root = Value::Inline(Reader::Read(bytes));
  const StringObject* text = root.AsString();
  if (!text) throw std::runtime_error("NRBF: the root is not a string");
  return text->value;
}

std::vector<uint8_t> Documents::WriteStats(const StatsMap& stats) {
  // The views point at the keys inside `stats`, so the loop must bind by reference: a view of a
  // copied pair would dangle after its iteration.
  std::unordered_set<std::string_view> seen;
  std::vector<std::pair<Value, Value>> entries;
  entries.reserve(stats.size());
  for (auto& [key, value] : stats) {
    if (!seen.insert(key).second)
      throw std::invalid_argument("statistics key written twice: " + key);
    // The alternative held picks the stored type: 5 goes out as Int32 and 5.0f as Single, which
    // lets ReadStats tell them apart.
    Primitive boxed = std::holds_alternative<int32_t>(value)
                          ? Primitive::Int32(std::get<int32_t>(value))
                          : Primitive::Single(std::get<float>(value));
    entries.emplace_back(Value::Inline(StringObject::Make(key)), Value::Of(std::move(boxed)));
  }
  return Writer::Write(Collections::MakeDictionary(GenericArgument::String(),
                                                   GenericArgument::Object(), std::move(entries)));
}

StatsMap Documents::ReadStats(std::span<const uint8_t> bytes) {
  Value root = Value::Inline(Reader::Read(bytes));
  StatsMap stats;
  std::unordered_set<std::string> seen;
  for (auto [key, value] : Collections::DictionaryEntries(root)) {
    const StringObject* name = key->AsString();
    if (!name) throw std::runtime_error("NRBF: a statistics key is not a string");
    if (!seen.insert(name->value).second)
      throw std::runtime_error("NRBF: statistics key " + name->value + " appears twice");
    if (!value->isPrimitive())
      throw std::runtime_error("NRBF: statistics value of " + name->value + " is not a number");
    const Primitive& p = value->primitive();
    if (p.type() == PrimitiveType::Int32)
      stats.emplace_back(name->value, p.AsInt32());
    else if (p.type() == PrimitiveType::Single)
      stats.emplace_back(name->value, p.AsSingle());
    else
      throw std::runtime_error("NRBF: statistics value of " + name->value + " is a " +
                               PrimitiveTypeName(p.type()) + ", not an Int32 or a Single");
  }
  return stats;
}

} // namespace platform::nrbf
