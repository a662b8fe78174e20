/*
 * Checks that events survive being saved to and loaded from a binary file in the MS-NRBF layout,
 * and that the size of an unanswered batch is kept in a small file beside it. The fixture points
 * the data folder at a temporary directory, from which the storage paths are derived. Helpers
 * build the same events as object graphs for the general writer, which gives both the expected
 * bytes for the encoder and files with contents the event builder would not produce. Results are
 * mostly compared as JSON text. Damaged files are placed under the real path to check that loading
 * sets them aside with a warning.
 */
#include "Tulvex/GameEvent/Storage/GameEventStorage.h"

#include <filesystem>
#include <gtest/gtest.h>

#include "platform/storage/AtomicFile.h"
#include "platform/storage/DataFolder.h"
#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Documents.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

using tulvex::Event;
using tulvex::GameEventStorage;
namespace nrbf = platform::nrbf;

namespace {

// Both fields are constructed before SetUp runs, so the storage object exists before the path is
// set and must look the path up when it is used. TearDown runs while the directory object is still
// alive, and empties the static path so that a later test does not inherit it.
class GameEventStorageTest : public ::testing::Test {
protected:
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override { platform::DataFolder::SetPath({}); }

  // Lists the top level of the directory only, in no fixed order, so callers may count or search
  // the result but not index it.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
    return files;
  }

  testsupport::TempDir dir;
  GameEventStorage storage;
};

// The events cover an empty value, the smallest 64-bit integer, quotes, a line break and non-ASCII
// text. The layout test depends on their exact shape: the first and third both carry
// installation_id as their third text, and the first has a single integer. Adding or reordering
// fields here breaks its indexes.
std::vector<Event> ThreeEvents() {
  return {
      Event::Builder("start_level", "{\"levelId\":1}")
          .Put("installation_id", "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d")
          .Put("online", false)
          .Put("local_ts_millis", int64_t{1718000000123})
          .Build(),
      Event::Builder("exit_menu", "").Put("big", INT64_MIN).Put("debug", true).Build(),
      Event::Builder("value \"quoted\"\n", "P\xc3\xa1gina").Put("installation_id", "x").Build()};
}

TEST_F(GameEventStorageTest, PathFollowsTheDataFolder) {
  EXPECT_EQ(GameEventStorage::EventStorageFilePath(), dir.str() + "/event-storage-path-3.dat");
}

TEST_F(GameEventStorageTest, NoFileGivesAnEmptyListAndCreatesNothing) {
  EXPECT_TRUE(storage.GetSavedEvents().empty());
  // Reading must not leave even an empty journal behind.
  EXPECT_TRUE(Files().empty());
}

TEST_F(GameEventStorageTest, EmptyAndThreeEventsRoundTrip) {
  storage.SaveEvents({});
  // Saving an empty list still writes a file, although reading it gives the same result as having
  // none.
  EXPECT_TRUE(platform::AtomicFile::Exists(GameEventStorage::EventStorageFilePath()));
  EXPECT_TRUE(storage.GetSavedEvents().empty());

  const auto events = ThreeEvents();
  storage.SaveEvents(events);
  auto back = storage.GetSavedEvents();
  EXPECT_EQ(Event::ToJson(back), Event::ToJson(events));
  // Only the event file and its (empty) journal are left: the temporary files were renamed over
  // them.
  EXPECT_EQ(Files().size(), 2u);
  EXPECT_TRUE(platform::AtomicFile::Exists(GameEventStorage::JournalFilePath()));
}

TEST_F(GameEventStorageTest, EachReadGivesAnIndependentList) {
  storage.SaveEvents(ThreeEvents());
  auto first = storage.GetSavedEvents();
  auto second = storage.GetSavedEvents();
  // Changing one result must affect neither the other nor what a later read returns, which would
  // fail if the lists shared a cached copy.
  first.erase(first.begin());
  first.push_back(Event::Builder("other", "").Build());
  EXPECT_EQ(Event::ToJson(second), Event::ToJson(ThreeEvents()));
  EXPECT_EQ(Event::ToJson(storage.GetSavedEvents()), Event::ToJson(ThreeEvents()));
}

// The file is laid out as .NET lays out a List<Event> whose class has three dictionaries.
TEST_F(GameEventStorageTest, FileIsAListOfEventsWithThreeDictionaries) {
  auto bytes = GameEventStorage::EncodeEvents(ThreeEvents());
  nrbf::Value root = nrbf::Value::Inline(nrbf::Reader::Read(bytes));
  EXPECT_EQ(root.AsClass()->name,
            "System.Collections.Generic.List`1[[Tulvex.GameEvent.Event, Tulvex, Version=1.0.0.0, "
            "Culture=neutral, PublicKeyToken=null]]");
  // Three events occupy an array of four slots, because a .NET list grows its capacity as 4, 8, 16
  // and so on. ListItems leaves out the unused slot, hence 3 below.
  EXPECT_EQ(root.AsClass()->Get("_items").AsArray()->elements.size(), 4u);
  auto items = nrbf::Collections::ListItems(root);
  // Asserted rather than expected, since items[0] and items[2] are read further down.
  ASSERT_EQ(items.size(), 3u);
  const nrbf::ClassObject* first = items[0].AsClass();
  EXPECT_EQ(first->name, "Tulvex.GameEvent.Event");
  ASSERT_EQ(first->members.size(), 3u);
  const char* names[] = {"_stringFields", "_booleanFields", "_longFields"};
  const char* valueTypes[] = {"System.String", "System.Boolean", "System.Int64"};
  // Raw pointer into the graph held by root, so it is valid only while root lives. Comparing
  // addresses shows whether the dictionaries refer to one shared record or to equal copies.
  const nrbf::Object* comparer = nullptr;
  for (int i = 0; i < 3; ++i) {
    const nrbf::Member& m = first->members[i];
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(m.type.binaryType, nrbf::BinaryType::SystemClass);
    // The type declared for the member in the event's class must be the same text as the class
    // name of the dictionary it holds.
    EXPECT_EQ(m.type.className, m.value.AsClass()->name);
    // The search text starts with the end of the key's type argument, so it matches the value type
    // only. For the last member it is "],[System.Int64, mscorlib".
    EXPECT_NE(m.type.className.find(std::string("],[") + valueTypes[i] + ", mscorlib"),
              std::string::npos);
    const nrbf::Object* c = m.value.AsClass()->Get("Comparer").object().get();
    if (comparer) {
      EXPECT_EQ(c, comparer) << "one comparer record for all dictionaries";
    }
    comparer = c;
  }
  auto strings = nrbf::Collections::DictionaryEntries(first->Get("_stringFields"));
  // The event's type and value are kept as the first two texts, so the first field added with Put
  // is at index 2.
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[2].key->AsString()->value, "installation_id");
  auto longs = nrbf::Collections::DictionaryEntries(first->Get("_longFields"));
  EXPECT_EQ(longs[0].value->primitive().AsInt64(), 1718000000123);
  // Repeated names are written once and referred to afterwards.
  auto third = nrbf::Collections::DictionaryEntries(items[2].AsClass()->Get("_stringFields"));
  // Equal addresses, not merely equal text: the key in the third event must resolve to the very
  // object read for the first.
  EXPECT_EQ(third[2].key->object(), strings[2].key->object());
}

// Builds a string dictionary as a graph node, keeping the order of the pairs. Every text gets an
// object of its own, even a repeated one, and is placed inline, so its record stands inside the
// pair instead of following it.
nrbf::Value StringMap(std::vector<std::pair<std::string, std::string>> fields) {
  std::vector<std::pair<nrbf::Value, nrbf::Value>> entries;
  for (auto& [k, v] : fields)
    entries.emplace_back(nrbf::Value::Inline(nrbf::StringObject::Make(k)),
                         nrbf::Value::Inline(nrbf::StringObject::Make(v)));
  return nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::String(), entries));
}

// As StringMap, but the values are primitives held in the pair itself, so only the keys are string
// objects.
nrbf::Value BooleanMap(std::vector<std::pair<std::string, bool>> fields) {
  std::vector<std::pair<nrbf::Value, nrbf::Value>> entries;
  for (auto& [k, v] : fields)
    entries.emplace_back(nrbf::Value::Inline(nrbf::StringObject::Make(k)),
                         nrbf::Value::Of(nrbf::Primitive::Boolean(v)));
  return nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::Boolean(), entries));
}

// An event file written by hand, so that its maps can hold what no builder would make.
std::vector<uint8_t> EventFile(nrbf::Value strings, nrbf::Value booleans, nrbf::Value longs) {
  auto event =
      nrbf::ClassObject::Make(GameEventStorage::kEventClassName, GameEventStorage::kLibraryName);
  // The member's type is taken from the map's own class name, so declaration and content agree.
  // The order of the three Add calls is part of the layout: texts, booleans, integers.
  event->Add("_stringFields", nrbf::TypeInfo::SystemClass(strings.AsClass()->name), strings);
  event->Add("_booleanFields", nrbf::TypeInfo::SystemClass(booleans.AsClass()->name), booleans);
  event->Add("_longFields", nrbf::TypeInfo::SystemClass(longs.AsClass()->name), longs);
  return nrbf::Writer::Write(nrbf::Collections::MakeList(GameEventStorage::kEventClassName,
                                                         GameEventStorage::kLibraryName, {event}));
}

// One event's fields, map by map, to build it both ways: through the builder, and as the graph
// of a List<Event> that the general writer lays out.
struct EventFields {
  std::vector<std::pair<std::string, std::string>> strings; // the first two: type and value
  std::vector<std::pair<std::string, bool>> booleans;
  std::vector<std::pair<std::string, int64_t>> longs;

  // Takes the type and value by position and ignores their names, so the first two entries must be
  // named event_type and value, in that order, or the graph made from the same fields would
  // differ. With fewer than two entries, at() throws. The order inside each list carries over to
  // the maps and so to the bytes.
  Event Build() const {
    Event::Builder b(strings.at(0).second, strings.at(1).second);
    for (size_t i = 2; i < strings.size(); ++i) b.Put(strings[i].first, strings[i].second);
    for (auto& [k, v] : booleans) b.Put(k, v);
    for (auto& [k, v] : longs) b.Put(k, v);
    return std::move(b).Build();
  }
};

nrbf::Value LongMap(std::vector<std::pair<std::string, int64_t>> fields) {
  std::vector<std::pair<nrbf::Value, nrbf::Value>> entries;
  for (auto& [k, v] : fields)
    entries.emplace_back(nrbf::Value::Inline(nrbf::StringObject::Make(k)),
                         nrbf::Value::Of(nrbf::Primitive::Int64(v)));
  return nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::Int64(), entries));
}

// The event file as the general writer lays out the graph of a List<Event>.
std::vector<uint8_t> GraphFile(const std::vector<EventFields>& events) {
  // Each event gets three dictionaries of its own, even empty ones. The items must be in the same
  // order as the events given to the encoder, since the files are compared byte by byte.
  std::vector<nrbf::ObjectPtr> items;
  for (auto& f : events) {
    nrbf::Value strings = StringMap(f.strings), booleans = BooleanMap(f.booleans),
                longs = LongMap(f.longs);
    auto event =
        nrbf::ClassObject::Make(GameEventStorage::kEventClassName, GameEventStorage::kLibraryName);
    event->Add("_stringFields", nrbf::TypeInfo::SystemClass(strings.AsClass()->name), strings);
    event->Add("_booleanFields", nrbf::TypeInfo::SystemClass(booleans.AsClass()->name), booleans);
    event->Add("_longFields", nrbf::TypeInfo::SystemClass(longs.AsClass()->name), longs);
    items.push_back(event);
  }
  return nrbf::Writer::Write(nrbf::Collections::MakeList(
      GameEventStorage::kEventClassName, GameEventStorage::kLibraryName, std::move(items)));
}

TEST_F(GameEventStorageTest, FileIsWhatTheGeneralWriterMakesOfTheGraph) {
  // Varies the fields at different rates: the type changes with i % 3, the value repeats every 7
  // events and the timestamp is new each time. Files thus mix texts seen before with new ones.
  // Event 7, for example, has the type level_score_change and the value of event 0.
  auto many = [](int count) {
    std::vector<EventFields> events;
    for (int i = 0; i < count; ++i)
      events.push_back({{{"event_type", i % 3 ? "level_score_change" : "start_level"},
                         {"value", "{\"levelId\":" + std::to_string(i % 7) + "}"},
                         {"installation_id", "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d"}},
                        {{"online", i % 2 == 0}},
                        {{"local_ts_millis", 1718000000000 + i}}});
    return events;
  };
  // The cases aim at places where two writers could drift apart: no items, empty maps, one text
  // used as both name and value, long or multi-byte texts, and a list with many unused slots.
  const std::pair<const char*, std::vector<EventFields>> cases[] = {
      {"no events", {}},
      {"one event", many(1)},
      {"empty boolean and integer maps",
       {{{{"event_type", "a"}, {"value", ""}}, {}, {}},
        {{{"event_type", "b"}, {"value", "v"}}, {{"x", true}}, {}},
        {{{"event_type", "c"}, {"value", "v"}}, {}, {{"n", -1}}}}},
      {"texts shared between names, values and events",
       {{{{"event_type", "value"}, {"value", "event_type"}}, {{"v", false}}, {{"value2", 0}}},
        {{{"event_type", "v"}, {"value", "value"}}, {}, {{"v2", INT64_MIN}}}}},
      {"long and non-ASCII texts",
       {{{{"event_type", std::string(300, 'x')}, {"value", "P\xc3\xa1gina \"q\"\n"}}, {}, {}}}},
      {"enough events for a null tail past 256 slots", many(257)},
  };
  for (auto& [what, fields] : cases) {
    std::vector<Event> events;
    for (auto& f : fields) events.push_back(f.Build());
    auto bytes = GameEventStorage::EncodeEvents(events);
    // Compares whole files, so a difference in record order, numbering or sharing fails too. The
    // graph holds separate objects for repeated texts, so the general writer has to recognise them
    // by content to match the encoder.
    EXPECT_EQ(bytes, GraphFile(fields)) << what;
    EXPECT_EQ(Event::ToJson(GameEventStorage::DecodeEvents(bytes)), Event::ToJson(events)) << what;
  }
}

// Each class is spelled out once per file, however many events it holds: the list, the event,
// each dictionary type (an empty dictionary has a shorter record of its own, also written once
// even when empty and filled maps alternate), their pairs and the comparer. Only the pair
// arrays repeat their element type, which the format has every array carry.
TEST_F(GameEventStorageTest, ClassMetadataIsWrittenOncePerFile) {
  // Class and member names are stored as plain text, so counting substrings counts how often a
  // name is spelled out. The search resumes one byte after each hit, so overlapping hits would
  // count as well.
  auto count = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string_view::npos; at = text.find(what, at + 1))
      ++n;
    return n;
  };
  size_t previous = 0;
  // Two is the smallest size with both an empty and a filled integer map. With 3 events, the texts
  // and booleans fill 6 pair arrays and the integers 3 / 2 = 1, so the pair type is named 6 + 6 +
  // 1 = 13 times.
  for (size_t events : {2, 3, 50}) {
    std::vector<Event> list;
    for (size_t i = 0; i < events; ++i) {
      Event::Builder b("start_level", std::to_string(i));
      b.Put("online", true);
      if (i % 2) b.Put("n", static_cast<int64_t>(i)); // every other integer map is empty
      list.push_back(std::move(b).Build());
    }
    auto bytes = GameEventStorage::EncodeEvents(list);
    // The Event's member types; the string and boolean records; the integer one, empty and not.
    EXPECT_EQ(count(bytes, "Dictionary`2[["), 7u) << events;
    EXPECT_EQ(count(bytes, "KeyValuePairs"), 3u) << events; // the records of filled maps
    // The three filled records' KeyValuePairs types and the three pair records; then each pair
    // array names its element type.
    EXPECT_EQ(count(bytes, "KeyValuePair`2[["), 6 + 2 * events + events / 2) << events;
    // The four dictionary records' Comparer types and the one comparer record.
    EXPECT_EQ(count(bytes, "GenericEqualityComparer`1[["), 5u) << events;
    // A member name belongs to the class description, so a second hit would mean that the event
    // class was described again.
    EXPECT_EQ(count(bytes, "_stringFields"), 1u) << events;
    EXPECT_GT(bytes.size(), previous);
    previous = bytes.size();
    EXPECT_EQ(Event::ToJson(GameEventStorage::DecodeEvents(bytes)), Event::ToJson(list));
  }
}

TEST_F(GameEventStorageTest, NameInTwoMapsIsRefusedByTheEvent) {
  auto longs = nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::Int64(),
      {{nrbf::Value::Inline(nrbf::StringObject::Make("k")),
        nrbf::Value::Of(nrbf::Primitive::Int64(1))}}));
  // The message matters here, not just the type, so the exception is caught by hand. FAIL is
  // reached only if decoding accepts the file.
  try {
    GameEventStorage::DecodeEvents(
        EventFile(StringMap({{"event_type", "t"}, {"k", "v"}}), BooleanMap({}), longs));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Two times the same key: k");
  }
  // Now k is in all three maps, after a harmless name in the boolean one. The texts also lack
  // event_type, yet the repeated key is the error expected.
  try {
    GameEventStorage::DecodeEvents(
        EventFile(StringMap({{"k", "v"}}), BooleanMap({{"a", true}, {"k", false}}), longs));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Two times the same key: k");
  }
}

TEST_F(GameEventStorageTest, UnreadableFileIsMovedAsideAndGivesAnEmptyList) {
  auto good = GameEventStorage::EncodeEvents(ThreeEvents());
  auto longs = nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::Int64(), {}));
  // Covers bytes in another format, a file with no bytes at all, a truncated file, and well-formed
  // documents that hold something other than a usable event list. The file with no bytes counts as
  // damaged, unlike a missing one, which is read silently.
  const std::pair<const char*, std::vector<uint8_t>> damaged[] = {
      {"garbage", {'n', 'o', 't', ' ', 'n', 'r', 'b', 'f'}},
      {"empty", {}},
      {"cut short", std::vector<uint8_t>(good.begin(), good.begin() + good.size() / 2)},
      {"an id file", platform::nrbf::Documents::WriteString("id")},
      {"a statistics file", platform::nrbf::Documents::WriteStats({{"played_games", 1}})},
      {"a key in two maps", EventFile(StringMap({{"k", "v"}}), BooleanMap({{"k", true}}), longs)},
      {"a list of other things",
       nrbf::Writer::Write(nrbf::Collections::MakeList("Other.Thing", "Lib", {}))},
  };
  const std::string path = GameEventStorage::EventStorageFilePath();
  for (auto& [what, bytes] : damaged) {
    platform::AtomicFile::Write(path, bytes);
    // A new capture for each case, so the line counts start from zero.
    testsupport::LogCapture log;
    EXPECT_TRUE(storage.GetSavedEvents().empty()) << what;
    ASSERT_EQ(log.lines().size(), 1u) << what;
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    // Only the start of the message is fixed; whatever follows the path is left open.
    EXPECT_EQ(log.lines()[0].text.rfind("[GameEventStorage] Unreadable event file " + path, 0), 0u);
    EXPECT_FALSE(platform::AtomicFile::Exists(path)) << what;
    // The suffix after "damaged-" is not predicted. Files from earlier cases are still in the
    // directory, so the contents are compared too, which also proves that the bytes were moved
    // unchanged.
    bool keptAside = false;
    for (auto& f : Files())
      keptAside |= f.filename().string().rfind("event-storage-path-3.dat.damaged-", 0) == 0 &&
                   platform::AtomicFile::Read(f.string()) == bytes;
    EXPECT_TRUE(keptAside) << what;
    EXPECT_TRUE(storage.GetSavedEvents().empty());
    EXPECT_EQ(log.lines().size(), 1u) << "the file is gone, so no second warning";
  }
}

TEST_F(GameEventStorageTest, WriteErrorsReachTheCaller) {
  // A directory in the file's place makes the write fail, and SaveEvents must pass that on instead
  // of swallowing it.
  std::filesystem::create_directory(GameEventStorage::EventStorageFilePath());
  EXPECT_THROW(storage.SaveEvents(ThreeEvents()), std::runtime_error);
}

TEST_F(GameEventStorageTest, TheUnansweredBatchCountIsKeptBesideTheFileAndJunkIsRemoved) {
  EXPECT_EQ(GameEventStorage::UnansweredBatchFilePath(), dir.str() + "/event-storage-path-3.batch");
  // Zero stands for no batch, which is why a stored "0" is treated as junk below.
  EXPECT_EQ(storage.GetUnansweredBatchSize(), 0u);
  storage.SaveUnansweredBatchSize(37);
  EXPECT_EQ(storage.GetUnansweredBatchSize(), 37u);
  storage.ClearUnansweredBatch();
  EXPECT_EQ(storage.GetUnansweredBatchSize(), 0u);
  storage.ClearUnansweredBatch(); // nothing there: no error

  const std::string path = GameEventStorage::UnansweredBatchFilePath();
  // In turn: no digits, a zero, a negative number, trailing text, a leading space, and a number
  // too large for 64 bits. The parser must accept the whole text or nothing; reading "12x" as 12
  // would fail here.
  for (const char* junk : {"", "0", "-3", "12x", " 5", "99999999999999999999999"}) {
    platform::AtomicFile::Write(path, std::string(junk));
    testsupport::LogCapture log;
    EXPECT_EQ(storage.GetUnansweredBatchSize(), 0u) << junk;
    EXPECT_EQ(log.lines().size(), 1u) << junk;
    // Removing the junk means that the next read finds no file and has nothing to report.
    EXPECT_FALSE(platform::AtomicFile::Exists(path)) << junk;
  }
}

} // namespace
