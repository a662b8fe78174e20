#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tulvex {

class GameEventStorage;

// One analytics record: string, boolean and 64-bit integer fields, each name used once. Made
// only by `Builder`; fixed once built. Besides being stored, all it does is become JSON.
class Event {
  enum class Kind : uint8_t { String, Boolean, Long };
  // One field: its name, and its text (in the owner's text buffer) or its value.
  struct Entry {
    Kind kind;
    bool boolean;
    uint32_t name;
    uint32_t nameSize;
    uint32_t text;
    uint32_t textSize;
    int64_t number;
  };

public:
  // Fields keep the order in which they were put; the JSON depends on it.
  template <class V> using FieldMap = std::vector<std::pair<std::string, V>>;

  // A text argument that may be null (a null `const char*`, nullptr, an empty optional), so
  // that the builder can refuse it as the kit's contract says. It only views the caller's text.
  class Text {
  public:
    Text(std::nullptr_t) {}
    Text(const char* text) : data_(text), size_(text ? std::strlen(text) : 0) {}
    Text(const std::string& text) : data_(text.data()), size_(text.size()) {}
    Text(std::string_view text) : data_(text.data() ? text.data() : ""), size_(text.size()) {}
    Text(const std::optional<std::string>& text)
        : data_(text ? text->data() : nullptr), size_(text ? text->size() : 0) {}

    bool isNull() const { return data_ == nullptr; }
    std::string_view view() const { return {data_ ? data_ : "", size_}; }

  private:
    const char* data_ = nullptr;
    size_t size_ = 0;
  };

  class Builder {
  public:
    // Starts with "event_type" and "value". Throws std::runtime_error("Should not be null").
    Builder(Text eventType, Text eventValue);

    // Each Put throws std::runtime_error with "Should not be null" or "Key already put: <name>"
    // and then leaves the builder as it was.
    Builder& Put(Text fieldName, Text fieldValue);
    template <class B>
    requires std::same_as<B, bool> Builder& Put(Text fieldName, B fieldValue) {
      return PutBoolean(fieldName, fieldValue);
    }
    template <std::integral I>
    requires(!std::same_as<I, bool>) Builder& Put(Text fieldName, I fieldValue) {
      return PutLong(fieldName, static_cast<int64_t>(fieldValue));
    }

    // A new event with copies of the fields; the builder stays open.
    Event Build() const&;
    // The same, moving the fields out of a builder that is about to go.
    Event Build() &&;

  private:
    Builder& PutBoolean(Text fieldName, bool fieldValue);
    Builder& PutLong(Text fieldName, int64_t fieldValue);
    void CheckNewKey(std::string_view fieldName) const;
    Entry& Add(Kind kind, std::string_view fieldName, size_t textSize);

    // `_keys`: every field put so far, of all three kinds, in order; names and texts live in
    // `_text`. Two allocations per builder instead of one per field keep the event road fast.
    std::vector<Entry> _keys;
    std::string _text;
  };

  // {"events":[...]}: each event's strings, then booleans, then integers, no white space.
  // Names and string values are escaped as JSON strings (quote, backslash, control characters).
  static std::string ToJson(const std::vector<Event>& events);
  // Appends the JSON object of one event, as the batch holds it.
  static void ToJson(const Event& event, std::string& out);
  // Appends `text` escaped as the inside of a JSON string (quote, backslash, control characters;
  // a byte that is no UTF-8 becomes U+FFFD), as names and values are in ToJson.
  static void AppendJsonEscaped(std::string& out, std::string_view text);
  // Puts a backslash before every double quote that has none before it.
  static std::string EscapeQuote(std::string_view input);

  // The "event_type" field, for log lines; empty when there is none.
  std::string_view EventType() const;
  // Roughly the bytes of the event's JSON (exact unless its texts need escaping).
  size_t JsonSizeHint() const { return 2 + _text.size() + 6 * _fields.size() + 24; }

private:
  friend class GameEventStorage;
  friend class EventJournal;

  // Both throw std::runtime_error("Two times the same key: <name>") on a name found in two of
  // the maps (the string, the boolean and the integer fields).
  Event(FieldMap<std::string> stringFields, FieldMap<bool> booleanFields,
        FieldMap<int64_t> longFields);
  Event(std::vector<Entry> entries, std::string text);

  std::string_view Name(const Entry& e) const { return {_text.data() + e.name, e.nameSize}; }
  std::string_view TextOf(const Entry& e) const { return {_text.data() + e.text, e.textSize}; }
  // The fields of one map in the order they were put.
  template <class F> void ForEach(Kind kind, F&& f) const {
    for (const Entry& e : _fields)
      if (e.kind == kind) f(e);
  }

  static void CheckNotNull(const Text& o);
  static void EnsureValidEvent(const Event& event);

  // The three maps of the event, as one list of entries in put order and one text buffer.
  std::vector<Entry> _fields;
  std::string _text;
};

} // namespace tulvex
