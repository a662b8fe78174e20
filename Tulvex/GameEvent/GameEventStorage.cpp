/*
 * Converts lists of events to and from the bytes of one file, and loads or replaces that file as a
 * whole. Saving runs from SaveEvents through EncodeEvents, which splits each event into three
 * dictionaries by kind of field; loading runs from GetSavedEvents through DecodeEvents, which
 * checks the names and rebuilds the events. The two directions share the class, member and list
 * names, so a change to one side must be made on the other, and files already written stop
 * loading.
 */
#include "Tulvex/GameEvent/GameEventStorage.h"

#include <stdexcept>
#include <unordered_set>

#include "platform/engine/Log.h"
#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

namespace tulvex {
namespace {

using namespace platform::nrbf;

// Members are initialised in the order they are declared, so the three dictionary types must stay
// above the TypeInfo members that read their names.
struct FieldTypes {
  DictionaryType strings{GenericArgument::String(), GenericArgument::String()};
  DictionaryType booleans{GenericArgument::String(), GenericArgument::Boolean()};
  DictionaryType longs{GenericArgument::String(), GenericArgument::Int64()};
  TypeInfo stringMap = TypeInfo::SystemClass(strings.name);
  TypeInfo booleanMap = TypeInfo::SystemClass(booleans.name);
  TypeInfo longMap = TypeInfo::SystemClass(longs.name);
  std::string listName =
      Collections::ListTypeName(GameEventStorage::kEventClassName, GameEventStorage::kLibraryName);
};

// Built once, on first use, and shared by encoding and decoding.
const FieldTypes& Types() {
  static const FieldTypes types;
  return types;
}

// Reads one dictionary of an event, keeping the order of its entries; `unbox` converts each value
// and gets the key for its error text. Repeated keys must be caught here, because the Event
// constructor only compares names between kinds: "levelId" twice among the integers would pass it.
template <class V, class F>
Event::FieldMap<V> Fields(const ClassObject& event, const char* member, F unbox) {
  Event::FieldMap<V> fields;
  auto entries = Collections::DictionaryEntries(event.Get(member));
  fields.reserve(entries.size());
  // The views point into the strings of the decoded graph, which the caller keeps alive
  // throughout.
  std::unordered_set<std::string_view> seen;
  for (auto [key, value] : entries) {
    const StringObject* name = key->AsString();
    if (!name)
      throw std::runtime_error(std::string("an event's ") + member +
                               " has a key that is no string");
    if (!seen.insert(name->value).second)
      throw std::runtime_error(std::string("an event's ") + member + " holds " + name->value +
                               " twice");
    fields.emplace_back(name->value, unbox(*value, name->value));
  }
  return fields;
}

} // namespace

std::string GameEventStorage::EventStorageFilePath() {
  return platform::DataFolder::persistentDataPath() + "/event-storage-path-3.dat";
}

// Builds the object graph in memory and then writes it out. An event with two strings, "win" =
// true and "levelId" = 3 gets dictionaries of two, one and one entries; a kind without fields
// still gets an empty dictionary.
std::vector<uint8_t> GameEventStorage::EncodeEvents(const std::vector<Event>& events) {
  const FieldTypes& t = Types();
  // One dictionary of the event: its fields of one kind, in the order they were put.
  auto dictionary = [](const Event& e, Event::Kind kind, const DictionaryType& type) {
    std::vector<std::pair<Value, Value>> entries;
    e.ForEach(kind, [&](const Event::Entry& f) {
      // The last branch takes whatever is neither String nor Boolean, so a new kind needs its own
      // branch here, its own member and a matching read in DecodeEvents.
      Value value = kind == Event::Kind::String
                        ? Value::Inline(StringObject::Make(std::string(e.TextOf(f))))
                    : kind == Event::Kind::Boolean ? Value::Of(Primitive::Boolean(f.boolean))
                                                   : Value::Of(Primitive::Int64(f.number));
      entries.emplace_back(Value::Inline(StringObject::Make(std::string(e.Name(f)))),
                           std::move(value));
    });
    return Value::Reference(Collections::MakeDictionary(type, std::move(entries)));
  };
  std::vector<ObjectPtr> items;
  items.reserve(events.size());
  for (const Event& e : events) {
    auto item = ClassObject::Make(kEventClassName, kLibraryName);
    item->members.reserve(3);
    item->Add("_stringFields", t.stringMap, dictionary(e, Event::Kind::String, t.strings));
    item->Add("_booleanFields", t.booleanMap, dictionary(e, Event::Kind::Boolean, t.booleans));
    item->Add("_longFields", t.longMap, dictionary(e, Event::Kind::Long, t.longs));
    items.push_back(std::move(item));
  }
  return Writer::Write(Collections::MakeList(kEventClassName, kLibraryName, std::move(items)));
}

// All or nothing: one bad item throws and no events are returned. The order between kinds is not
// restored, only that within each kind, which is enough for Event::ToJson because it also writes
// strings, then booleans, then integers.
std::vector<Event> GameEventStorage::DecodeEvents(std::span<const uint8_t> bytes) {
  Value root = Value::Inline(Reader::Read(bytes));
  const ClassObject* list = root.AsClass();
  if (!list || list->name != Types().listName)
    throw std::runtime_error("the event file's root is " +
                             (list ? list->name : std::string("no list of events")));
  std::vector<Event> events;
  for (const Value& item : Collections::ListItems(root)) {
    const ClassObject* e = item.AsClass();
    if (!e || e->name != kEventClassName)
      throw std::runtime_error("the event list holds something that is no event");
    auto strings =
        Fields<std::string>(*e, "_stringFields", [](const Value& v, const std::string& k) {
          const StringObject* s = v.AsString();
          if (!s) throw std::runtime_error("the string field " + k + " holds no string");
          return s->value;
        });
    auto booleans = Fields<bool>(*e, "_booleanFields", [](const Value& v, const std::string&) {
      return v.primitive().AsBoolean();
    });
    auto longs = Fields<int64_t>(*e, "_longFields", [](const Value& v, const std::string&) {
      return v.primitive().AsInt64();
    });
    // The constructor throws when a name occurs in more than one of the three maps.
    events.push_back(Event(std::move(strings), std::move(booleans), std::move(longs)));
  }
  return events;
}

std::vector<Event> GameEventStorage::GetSavedEvents() const {
  const std::string path = EventStorageFilePath();
  // Checked first, so that a first run without a file is not reported as an unreadable one.
  if (!platform::AtomicFile::Exists(path)) return {};
  try {
    return DecodeEvents(platform::AtomicFile::Read(path));
  } catch (const std::exception& e) {
    // Moved before returning, since the next SaveEvents writes to this same path.
    const std::string where = platform::AtomicFile::MoveAsideForLog(path);
    platform::Log::Warning("[GameEventStorage] Unreadable event file " + path + " (" + e.what() +
                           ") " + where + "; no stored events");
    return {};
  }
}

void GameEventStorage::SaveEvents(const std::vector<Event>& events) const {
  // Encoding finishes before the write begins, so an exception there leaves the existing file
  // untouched. An empty list is written as a file too, not as a removal.
  platform::AtomicFile::Write(EventStorageFilePath(), EncodeEvents(events));
}

} // namespace tulvex
