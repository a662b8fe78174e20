// The quick way from the event file's bytes to events against the general way through the
// MS-NRBF reader's object model: the quick one must take every file EncodeEvents writes, leave
// every other layout to the general one, and never give events that differ from it.
#include <gtest/gtest.h>

#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/StringObject.h"
#include "platform/storage/nrbf/Writer.h"

using tulvex::Event;
using tulvex::GameEventStorage;
namespace nrbf = platform::nrbf;

namespace {

std::vector<Event> Many(int count, int extraFields = 0) {
  std::vector<Event> events;
  for (int i = 0; i < count; ++i) {
    Event::Builder b(i % 3 ? "level_score_change" : "start_level",
                     "{\"levelId\":" + std::to_string(i % 7) + "}");
    b.Put("installation_id", "0b5a2c1e-7f3d-4c2a-9e1b-5d6f7a8b9c0d")
        .Put("local_ts_millis", int64_t{1718000000000} + i)
        .Put("online", i % 2 == 0);
    for (int f = 0; f < extraFields; ++f) b.Put("extra_" + std::to_string(f), int64_t{f} - i);
    events.push_back(std::move(b).Build());
  }
  return events;
}

std::vector<Event> Odd() {
  return {
      Event::Builder("exit_menu", "").Build(),
      Event::Builder("value", "event_type").Put("v", true).Put("big", INT64_MIN).Build(),
      Event::Builder(std::string(300, 'x'), "P\xc3\xa1gina \"q\"\n").Put("debug", false).Build(),
      Event::Builder("a", "b").Put("n", int64_t{-1}).Build()};
}

TEST(EventFileDecoderTest, TakesEveryFileTheEncoderWritesAndAgreesWithTheGeneralWay) {
  const std::pair<const char*, std::vector<Event>> cases[] = {
      {"no events", {}},
      {"one event", Many(1)},
      {"empty maps, shared and long texts", Odd()},
      {"a null tail past 256 slots", Many(257)},
      {"maps too long for a linear search of names", Many(5, 40)},
  };
  for (auto& [what, events] : cases) {
    const auto bytes = GameEventStorage::EncodeEvents(events);
    auto quick = GameEventStorage::DecodeWrittenLayout(bytes);
    ASSERT_TRUE(quick.has_value()) << what;
    EXPECT_EQ(Event::ToJson(*quick), Event::ToJson(events)) << what;
    EXPECT_EQ(Event::ToJson(GameEventStorage::DecodeThroughModel(bytes)), Event::ToJson(events))
        << what;
  }
}

nrbf::Value Text(const std::string& s) { return nrbf::Value::Inline(nrbf::StringObject::Make(s)); }

// One event as a graph, for layouts the encoder does not write.
std::vector<uint8_t> OneEventFile(nrbf::Value strings, nrbf::Value booleans, nrbf::Value longs) {
  auto event =
      nrbf::ClassObject::Make(GameEventStorage::kEventClassName, GameEventStorage::kLibraryName);
  event->Add("_stringFields", nrbf::TypeInfo::SystemClass(strings.AsClass()->name), strings);
  event->Add("_booleanFields", nrbf::TypeInfo::SystemClass(booleans.AsClass()->name), booleans);
  event->Add("_longFields", nrbf::TypeInfo::SystemClass(longs.AsClass()->name), longs);
  return nrbf::Writer::Write(nrbf::Collections::MakeList(GameEventStorage::kEventClassName,
                                                         GameEventStorage::kLibraryName, {event}));
}

nrbf::Value Map(const nrbf::GenericArgument& value,
                std::vector<std::pair<nrbf::Value, nrbf::Value>> entries) {
  return nrbf::Value::Reference(nrbf::Collections::MakeDictionary(nrbf::GenericArgument::String(),
                                                                  value, std::move(entries)));
}

TEST(EventFileDecoderTest, OtherLayoutsAreLeftToTheGeneralWay) {
  const auto strings = [](nrbf::Value type) {
    return Map(nrbf::GenericArgument::String(),
               {{Text("event_type"), std::move(type)}, {Text("value"), Text("v")}});
  };
  const auto noLongs = Map(nrbf::GenericArgument::Int64(), {});
  const std::pair<const char*, std::vector<uint8_t>> cases[] = {
      // The string record follows the pair that refers to it.
      {"a text written after its reference",
       OneEventFile(strings(nrbf::Value::Reference(nrbf::StringObject::Make("t"))),
                    Map(nrbf::GenericArgument::Boolean(), {}), noLongs)},
      // Dictionary<string, object> with a boxed Boolean: the general way reads its value.
      {"booleans boxed as objects",
       OneEventFile(strings(Text("t")),
                    Map(nrbf::GenericArgument::Object(),
                        {{Text("online"), nrbf::Value::Of(nrbf::Primitive::Boolean(true))}}),
                    noLongs)},
  };
  for (auto& [what, bytes] : cases) {
    EXPECT_FALSE(GameEventStorage::DecodeWrittenLayout(bytes).has_value()) << what;
    auto events = GameEventStorage::DecodeEvents(bytes);
    ASSERT_EQ(events.size(), 1u) << what;
    EXPECT_EQ(events[0].EventType(), "t") << what;
  }
}

// Every cut and many one-byte changes of a small file: the quick way either declines or gives
// what the general way gives, and DecodeEvents refuses what the general way refuses.
TEST(EventFileDecoderTest, DamageNeverMakesTheTwoWaysDisagree) {
  const auto good = GameEventStorage::EncodeEvents(Odd());
  const auto check = [](const std::vector<uint8_t>& bytes, const std::string& what) {
    auto quick = GameEventStorage::DecodeWrittenLayout(bytes);
    std::optional<std::string> general;
    try {
      general = Event::ToJson(GameEventStorage::DecodeThroughModel(bytes));
    } catch (const std::runtime_error&) {
    }
    if (quick) {
      ASSERT_TRUE(general.has_value()) << what;
      EXPECT_EQ(Event::ToJson(*quick), *general) << what;
    }
    std::optional<std::string> decoded;
    try {
      decoded = Event::ToJson(GameEventStorage::DecodeEvents(bytes));
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(decoded, general) << what;
  };
  for (size_t size = 0; size < good.size(); ++size)
    check(std::vector<uint8_t>(good.begin(), good.begin() + static_cast<ptrdiff_t>(size)),
          "cut at " + std::to_string(size));
  for (size_t at = 0; at < good.size(); ++at)
    for (uint8_t flip : {0x01, 0x80, 0xff}) {
      auto bytes = good;
      bytes[at] ^= flip;
      check(bytes, "byte " + std::to_string(at) + " ^ " + std::to_string(flip));
    }
}

} // namespace
