/*
 * Checks how events are built and written as the JSON text of a batch. A builder takes the type
 * and value first, then named texts, flags and numbers, and refuses nulls and names already used.
 * ToJson writes each built event by groups, escapes names and values, and repairs ill-formed
 * UTF-8. The expected texts are compared character by character, so field order and spacing are
 * part of what is tested.
 */
#include "Tulvex/GameEvent/Record/Event.h"

#include <gtest/gtest.h>
#include <optional>

#include "Tulvex/GameEvent/Record/EventInterceptor.h"
#include <functional>

using tulvex::Event;

namespace {

// The opening {"events":[ is 11 characters and the closing ]} is 2, hence the 13 taken off. It
// works for a batch of exactly one event.
std::string Json(const Event& e) {
  std::string batch = Event::ToJson({e});
  return batch.substr(11, batch.size() - 13); // the object inside {"events":[...]}
}

// Refusals are expected as runtime_error. An exception of another kind is not caught here and
// fails the test.
std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// Has one field of each kind, text, flag and number, put in the order in which the groups are
// written.
Event MenuEvent() {
  return Event::Builder("enter_menu", "{\"menu_name\":\"random-menu-name\"}")
      .Put("vendor_id", "android-vendor-id")
      .Put("online", true)
      .Put("local_ts_millis", int64_t{999})
      .Build();
}

TEST(EventTest, ExampleLinesComeOutExactly) {
  // The value is itself JSON text. It is carried as a string, so its quotes come out escaped in
  // the event and a reader has to parse it a second time.
  const std::string value = "{\"menu_name\":\"random-menu-name\"}";
  EXPECT_EQ(value, R"({"menu_name":"random-menu-name"})");
  EXPECT_EQ(Json(MenuEvent()),
            R"({"event_type":"enter_menu","value":"{\"menu_name\":\"random-menu-name\"}",)"
            R"("vendor_id":"android-vendor-id","online":true,"local_ts_millis":999})");
  EXPECT_EQ(
      Event::ToJson({MenuEvent(), Event::Builder("exit_menu", "").Build()}),
      R"({"events":[{"event_type":"enter_menu","value":"{\"menu_name\":\"random-menu-name\"}",)"
      R"("vendor_id":"android-vendor-id","online":true,"local_ts_millis":999},)"
      R"({"event_type":"exit_menu","value":""}]})");
}

TEST(EventTest, BatchOfNoneAndOfThree) {
  EXPECT_EQ(Event::ToJson({}), R"({"events":[]})");
  auto e = Event::Builder("start_level", "").Build();
  EXPECT_EQ(Json(e), R"({"event_type":"start_level","value":""})");
  // The same event may appear repeatedly in a batch; a comma stands between entries, with none
  // after the last.
  EXPECT_EQ(Event::ToJson({e, e, e}),
            "{\"events\":[" + Json(e) + "," + Json(e) + "," + Json(e) + "]}");
}

TEST(EventTest, RepeatedNamesAreRefusedWhateverTheirTypes) {
  Event::Builder b("t", "v");
  // Names are shared by all the groups: once "online" holds a text, a flag or a number of that
  // name is refused as well. "event_type" and "value" are taken by the constructor.
  b.Put("online", "yes");
  struct Case {
    std::function<void()> put;
    const char* message;
  } cases[] = {
      {[&] { b.Put("value", "again"); }, "Key already put: value"},
      {[&] { b.Put("event_type", true); }, "Key already put: event_type"},
      {[&] { b.Put("online", true); }, "Key already put: online"},
      {[&] { b.Put("online", int64_t{1}); }, "Key already put: online"},
      {[&] { b.Put(std::string("online"), std::string("no")); }, "Key already put: online"},
  };
  for (auto& c : cases) EXPECT_EQ(ErrorOf(c.put), c.message);
  // The clash is found in the other direction too, with a number or a flag put first and another
  // type after it.
  b.Put("count", 3).Put("flag", false);
  EXPECT_EQ(ErrorOf([&] { b.Put("count", "3"); }), "Key already put: count");
  EXPECT_EQ(ErrorOf([&] { b.Put("flag", int64_t{0}); }), "Key already put: flag");
  // Names compare exactly.
  b.Put("Online", "other");
  // Failed puts changed nothing.
  EXPECT_EQ(
      Json(b.Build()),
      R"({"event_type":"t","value":"v","online":"yes","Online":"other","flag":false,"count":3})");
}

TEST(EventTest, NullTextsAreRefused) {
  const char* none = nullptr;
  const std::optional<std::string> missing;
  Event::Builder b("t", "v");
  // Null can arrive as a typed pointer, a bare nullptr or an empty optional, and as a name or a
  // value. Each form must end in the same refusal, not in a string built from a null pointer.
  const std::function<void()> calls[] = {
      [&] { Event::Builder(none, "v"); },
      [&] { Event::Builder("t", none); },
      [&] { Event::Builder(nullptr, nullptr); },
      [&] { b.Put(none, "x"); },
      [&] { b.Put("k", none); },
      [&] { b.Put("k", nullptr); },
      [&] { b.Put(missing, true); },
      [&] { b.Put(none, int64_t{1}); },
      [&] { b.Put("k", missing); },
  };
  for (auto& call : calls) EXPECT_EQ(ErrorOf(call), "Should not be null");
  // The builder went through all the refused puts and still writes just its two constructor
  // fields.
  EXPECT_EQ(Json(b.Build()), R"({"event_type":"t","value":"v"})");
}

TEST(EventTest, GroupsComeInOrderWithOneCommaBetweenEntries) {
  // Texts come first, then flags, then numbers, whatever the order of the puts; inside a group the
  // order of the puts is kept. The last row puts "on" after both numbers and still gets it in
  // front of them.
  struct Case {
    std::function<Event::Builder()> make;
    const char* json;
  } cases[] = {
      {[] { return Event::Builder("t", "v").Put("s", "x"); },
       R"({"event_type":"t","value":"v","s":"x"})"},
      {[] { return Event::Builder("t", "v").Put("n", int64_t{-5}).Put("z", int64_t{0}); },
       R"({"event_type":"t","value":"v","n":-5,"z":0})"},
      {[] { return Event::Builder("t", "v").Put("b", false).Put("n", int64_t{7}).Put("s", "x"); },
       R"({"event_type":"t","value":"v","s":"x","b":false,"n":7})"},
      {[] {
         // The two ends of the 64-bit range must come out digit for digit, which a detour through
         // a double would not give.
         return Event::Builder("t", "v")
             .Put("max", INT64_MAX)
             .Put("min", INT64_MIN)
             .Put("on", true);
       },
       R"({"event_type":"t","value":"v","on":true,)"
       R"("max":9223372036854775807,"min":-9223372036854775808})"},
  };
  for (auto& c : cases) EXPECT_EQ(Json(c.make().Build()), c.json);
}

TEST(EventTest, EscapeQuoteLooksOnlyAtTheInput) {
  // A quote gets a backslash unless the character just before it is one: a"b becomes a\"b, while
  // a\"b stays as it is. Backslashes are not counted in pairs, so \\"x stays unchanged as well.
  const std::pair<const char*, const char*> cases[] = {
      {R"(a"b)", R"(a\"b)"},
      {R"(a\"b)", R"(a\"b)"},
      {R"("")", R"(\"\")"},
      {"plain text", "plain text"},
      {R"("start)", R"(\"start)"},
      {R"(\\"x)", R"(\\"x)"},
      {"", ""},
  };
  for (auto [in, out] : cases) EXPECT_EQ(Event::EscapeQuote(in), out) << in;
}

TEST(EventTest, ToJsonEscapesNamesAndValuesFully) {
  auto e = Event::Builder("t", "line\nfeed\ttab\r\b\f\x01 back\\slash \\\" quote\" \xc3\xa9\x7f")
               .Put("na\"me\\", "v")
               .Put("flag\n", true)
               .Build();
  EXPECT_EQ(Json(e), "{\"event_type\":\"t\",\"value\":\"line\\nfeed\\ttab\\r\\b\\f\\u0001 "
                     "back\\\\slash \\\\\\\" quote\\\" \xc3\xa9\x7f\",\"na\\\"me\\\\\":\"v\","
                     "\"flag\\n\":true}");
}

// Well-formed UTF-8 passes unchanged; each ill-formed sequence (its longest start that could
// have been valid, or a single byte) becomes one U+FFFD, in values and in names.
TEST(EventTest, InvalidUtf8BecomesReplacementCharacters) {
  // The three UTF-8 bytes of U+FFFD.
  const std::string R = "\xEF\xBF\xBD";
  // The count of replacements depends on where a sequence goes wrong. E2 82 is a valid start and
  // gives one; after E0 the byte 80 is not allowed, so E0 80 AF gives three.
  const std::pair<std::string, std::string> cases[] = {
      {"P\xc3\xa1gina \xe2\x82\xac \xf0\x9f\x8d\x89",
       "P\xc3\xa1gina \xe2\x82\xac \xf0\x9f\x8d\x89"},
      {"a\xff-", "a" + R + "-"},           // a byte that is never UTF-8
      {"a\x80\x80-", "a" + R + R + "-"},   // stray continuation bytes
      {"a\xc3", "a" + R},                  // cut at the end
      {"a\xe2\x82-", "a" + R + "-"},       // cut in the middle: one replacement
      {"\xc0\xaf", R + R},                 // overlong form of "/"
      {"\xe0\x80\xaf", R + R + R},         // overlong, three bytes
      {"\xed\xa0\x80", R + R + R},         // a UTF-16 surrogate
      {"\xf4\x90\x80\x80", R + R + R + R}, // above U+10FFFF
      {"\xf0\x9f\x8d", R},                 // a four-byte sequence cut short
  };
  for (const auto& [input, written] : cases) {
    // The input serves as the value and, behind a "k", as a name, so both paths are checked in one
    // event.
    auto e = Event::Builder("t", input).Put("k" + input, true).Build();
    EXPECT_EQ(Json(e),
              "{\"event_type\":\"t\",\"value\":\"" + written + "\",\"k" + written + "\":true}")
        << input;
  }
}

TEST(EventTest, BuiltEventsAreIndependentOfTheirBuilder) {
  Event::Builder b("t", "v");
  b.Put("a", "1");
  // Building from a named builder leaves it usable, and the later put of "b" must not reach this
  // event.
  Event first = b.Build();
  b.Put("b", "2");
  Event second = b.Build();
  // Building from a moved builder may take over its contents, so b is not used after this.
  Event moved = std::move(b).Build();
  EXPECT_EQ(Json(first), R"({"event_type":"t","value":"v","a":"1"})");
  EXPECT_EQ(Json(second), R"({"event_type":"t","value":"v","a":"1","b":"2"})");
  EXPECT_EQ(Json(moved), Json(second));
}

} // namespace
