/*
 * Checks that the event list survives a trip through its binary file, that the file has the record
 * layout of a .NET list, and that damaged files are set aside instead of stopping the game. The
 * fixture points the static data folder at a temporary one, which decides where the storage reads
 * and writes. Round trips use SaveEvents and GetSavedEvents; layout tests decode the bytes of
 * EncodeEvents with the nrbf reader. Hand-built files from the map helpers and EventFile reach
 * DecodeEvents with contents the event builder would refuse.
 */
#include "Tulvex/GameEvent/GameEventStorage.h"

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

class GameEventStorageTest : public ::testing::Test {
protected:
  // The data folder is static state shared by the whole process, so TearDown has to clear it again
  // before the temporary folder goes.
  void SetUp() override { platform::DataFolder::SetPath(dir.path()); }
  void TearDown() override { platform::DataFolder::SetPath({}); }

  // Lists what lies directly in the data folder, in no particular order. Tests use it to notice
  // files the storage leaves besides its own.
  std::vector<std::filesystem::path> Files() const {
    std::vector<std::filesystem::path> files;
    for (auto& e : std::filesystem::directory_iterator(dir.path())) files.push_back(e.path());
    return files;
  }

  testsupport::TempDir dir;
  GameEventStorage storage;
};

// Gives the same three events on every call, so a second call can serve as the expected value.
// Between them they cover an empty value, the smallest 64-bit number, both booleans, quotes, a
// line feed and text outside ASCII.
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
  EXPECT_TRUE(Files().empty());
}

TEST_F(GameEventStorageTest, EmptyAndThreeEventsRoundTrip) {
  storage.SaveEvents({});
  EXPECT_TRUE(platform::AtomicFile::Exists(GameEventStorage::EventStorageFilePath()));
  EXPECT_TRUE(storage.GetSavedEvents().empty());

  const auto events = ThreeEvents();
  // Saving over the empty list replaces it: the next read gives exactly these three events, not an
  // appended list.
  storage.SaveEvents(events);
  auto back = storage.GetSavedEvents();
  // Events are compared through their JSON, which shows names, values and their order in one
  // string.
  EXPECT_EQ(Event::ToJson(back), Event::ToJson(events));
  // Only the event file is left: the temporary file was renamed over it.
  EXPECT_EQ(Files().size(), 1u);
}

TEST_F(GameEventStorageTest, EachReadGivesAnIndependentList) {
  storage.SaveEvents(ThreeEvents());
  auto first = storage.GetSavedEvents();
  auto second = storage.GetSavedEvents();
  // Removing and adding in the first list must show neither in the second list nor in a later
  // read, so nothing may be cached and shared between reads.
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
  // A .NET list grows its backing array to four slots at the first element and doubles from there,
  // so three events leave one slot unused. ListItems below returns only the three in use.
  EXPECT_EQ(root.AsClass()->Get("_items").AsArray()->elements.size(), 4u);
  auto items = nrbf::Collections::ListItems(root);
  ASSERT_EQ(items.size(), 3u);
  const nrbf::ClassObject* first = items[0].AsClass();
  EXPECT_EQ(first->name, "Tulvex.GameEvent.Event");
  ASSERT_EQ(first->members.size(), 3u);
  const char* names[] = {"_stringFields", "_booleanFields", "_longFields"};
  const char* valueTypes[] = {"System.String", "System.Boolean", "System.Int64"};
  // Empty in the first round, then the comparer of the previous dictionary. Comparing raw pointers
  // tests identity: equal contents in separate records would fail.
  const nrbf::Object* comparer = nullptr;
  for (int i = 0; i < 3; ++i) {
    const nrbf::Member& m = first->members[i];
    EXPECT_EQ(m.name, names[i]);
    EXPECT_EQ(m.type.binaryType, nrbf::BinaryType::SystemClass);
    // The type declared for the member has to name the same class as the object it holds.
    EXPECT_EQ(m.type.className, m.value.AsClass()->name);
    // The value type is the second generic argument, so the class name must contain, for the
    // booleans, "],[System.Boolean, mscorlib".
    EXPECT_NE(m.type.className.find(std::string("],[") + valueTypes[i] + ", mscorlib"),
              std::string::npos);
    const nrbf::Object* c = m.value.AsClass()->Get("Comparer").object().get();
    if (comparer) {
      EXPECT_EQ(c, comparer) << "one comparer record for all dictionaries";
    }
    comparer = c;
  }
  auto strings = nrbf::Collections::DictionaryEntries(first->Get("_stringFields"));
  // event_type and value are string fields too and come first, which puts installation_id at index
  // 2.
  ASSERT_EQ(strings.size(), 3u);
  EXPECT_EQ(strings[2].key->AsString()->value, "installation_id");
  auto longs = nrbf::Collections::DictionaryEntries(first->Get("_longFields"));
  EXPECT_EQ(longs[0].value->primitive().AsInt64(), 1718000000123);
  // Repeated names are written once and referred to afterwards.
  auto third = nrbf::Collections::DictionaryEntries(items[2].AsClass()->Get("_stringFields"));
  // Compares the object pointers, not the texts: the name in the third event must be the very
  // string record that the first event introduced.
  EXPECT_EQ(third[2].key->object(), strings[2].key->object());
}

// Builds a string-to-string dictionary record with its entries in the given order. Nothing checks
// the names against other maps, which is what the tests for repeated keys need.
nrbf::Value StringMap(std::vector<std::pair<std::string, std::string>> fields) {
  std::vector<std::pair<nrbf::Value, nrbf::Value>> entries;
  for (auto& [k, v] : fields)
    entries.emplace_back(nrbf::Value::Inline(nrbf::StringObject::Make(k)),
                         nrbf::Value::Inline(nrbf::StringObject::Make(v)));
  return nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::String(), entries));
}

// The same for booleans: keys are string objects, but the values are primitives held directly in
// the entry.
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
  // Class and library names come from the storage's own constants, so a file built here can be
  // refused for its contents and not for its type.
  auto event =
      nrbf::ClassObject::Make(GameEventStorage::kEventClassName, GameEventStorage::kLibraryName);
  // Each member's declared type is read from the dictionary it holds, so the two agree whichever
  // map is passed in. The member names must match those the storage reads.
  event->Add("_stringFields", nrbf::TypeInfo::SystemClass(strings.AsClass()->name), strings);
  event->Add("_booleanFields", nrbf::TypeInfo::SystemClass(booleans.AsClass()->name), booleans);
  event->Add("_longFields", nrbf::TypeInfo::SystemClass(longs.AsClass()->name), longs);
  return nrbf::Writer::Write(nrbf::Collections::MakeList(GameEventStorage::kEventClassName,
                                                         GameEventStorage::kLibraryName, {event}));
}

// An event's names must be unique across its three maps together. In the first file "k" is a
// string and a number; in the second it is in all three maps, after the harmless "a". Both give
// the same message, which names the key.
TEST_F(GameEventStorageTest, NameInTwoMapsIsRefusedByTheEvent) {
  auto longs = nrbf::Value::Reference(nrbf::Collections::MakeDictionary(
      nrbf::GenericArgument::String(), nrbf::GenericArgument::Int64(),
      {{nrbf::Value::Inline(nrbf::StringObject::Make("k")),
        nrbf::Value::Of(nrbf::Primitive::Int64(1))}}));
  try {
    GameEventStorage::DecodeEvents(
        EventFile(StringMap({{"event_type", "t"}, {"k", "v"}}), BooleanMap({}), longs));
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "Two times the same key: k");
  }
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
  // The inputs go wrong at different depths: bytes that are no such document, no bytes at all, a
  // document that stops halfway, well-formed documents of another kind, and a proper event file
  // whose event breaks the rule on repeated keys. All must end the same way.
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
    // The previous round moved its file away, so each round starts with just this file at the
    // path.
    platform::AtomicFile::Write(path, bytes);
    // A new capture for each round, so the counts below concern this input alone.
    testsupport::LogCapture log;
    EXPECT_TRUE(storage.GetSavedEvents().empty()) << what;
    ASSERT_EQ(log.lines().size(), 1u) << what;
    EXPECT_EQ(log.lines()[0].type, platform::LogType::Warning);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the
    // reason after the path is left open.
    EXPECT_EQ(log.lines()[0].text.rfind("[GameEventStorage] Unreadable event file " + path, 0), 0u);
    EXPECT_FALSE(platform::AtomicFile::Exists(path)) << what;
    bool keptAside = false;
    // Copies from earlier rounds stay in the folder, so a matching name is not enough: one of them
    // must also hold exactly this round's bytes, which shows the damaged data was kept unchanged.
    for (auto& f : Files())
      keptAside |= f.filename().string().rfind("event-storage-path-3.dat.damaged-", 0) == 0 &&
                   platform::AtomicFile::Read(f.string()) == bytes;
    EXPECT_TRUE(keptAside) << what;
    EXPECT_TRUE(storage.GetSavedEvents().empty());
    EXPECT_EQ(log.lines().size(), 1u) << "the file is gone, so no second warning";
  }
}

TEST_F(GameEventStorageTest, WriteErrorsReachTheCaller) {
  // A directory at the file's path cannot be replaced by a file, so the save fails even for a user
  // with full rights. Unlike read damage, this is thrown to the caller.
  std::filesystem::create_directory(GameEventStorage::EventStorageFilePath());
  EXPECT_THROW(storage.SaveEvents(ThreeEvents()), std::runtime_error);
}

} // namespace
