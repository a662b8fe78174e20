#include "Tulvex/GameEvent/Record/Event.h"

#include <array>
#include <charconv>
#include <limits>
#include <stdexcept>
#include <unordered_set>

namespace tulvex {
namespace {

constexpr std::array<bool, 256> MakeEscapeTable() {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = true;
  table['"'] = true;
  table['\\'] = true;
  for (int c = 0x80; c < 0x100; ++c) table[c] = true; // checked as UTF-8
  return table;
}
constexpr std::array<bool, 256> kNeedsEscape = MakeEscapeTable();

// The length of the well-formed UTF-8 sequence at `i`, or 0 with `bad` set to the length of
// the longest start of one found there (at least 1), which is replaced as a whole.
size_t Utf8Sequence(std::string_view s, size_t i, size_t& bad) {
  const auto lead = static_cast<unsigned char>(s[i]);
  size_t need = 0;
  unsigned char low = 0x80, high = 0xbf; // the range of the first continuation byte
  if (lead >= 0xc2 && lead <= 0xdf) {
    need = 1;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    need = 2;
    if (lead == 0xe0) low = 0xa0;  // no overlong forms
    if (lead == 0xed) high = 0x9f; // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    need = 3;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f; // nothing above U+10FFFF
  } else {
    bad = 1;
    return 0;
  }
  for (size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      bad = k;
      return 0;
    }
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xbf)) {
      bad = k;
      return 0;
    }
  }
  return need + 1;
}

// JSON string escaping. Text without quotes, backslashes, control characters or bytes above
// ASCII is copied in one piece, which is almost every field. Bytes that are not UTF-8 become
// U+FFFD: the endpoint refuses a body that is not UTF-8, and would drop the good events with
// the bad one.
void AppendEscaped(std::string& out, std::string_view s) {
  size_t start = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    if (!kNeedsEscape[c]) continue;
    if (c >= 0x80) {
      size_t bad = 0;
      const size_t length = Utf8Sequence(s, i, bad);
      if (length) {
        i += length - 1;
        continue;
      }
      out.append(s.data() + start, i - start);
      out += "\xEF\xBF\xBD";
      i += bad - 1;
      start = i + 1;
      continue;
    }
    out.append(s.data() + start, i - start);
    start = i + 1;
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default: {
      static const char* const kHex = "0123456789abcdef";
      char u[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 0xf]};
      out.append(u, sizeof u);
    }
    }
  }
  out.append(s.data() + start, s.size() - start);
}

void AppendName(std::string& out, bool& first, std::string_view name) {
  if (!first) out += ',';
  first = false;
  out += '"';
  AppendEscaped(out, name);
  out += "\":";
}

} // namespace

Event::Builder::Builder(Text eventType, Text eventValue) {
  CheckNotNull(eventType);
  CheckNotNull(eventValue);
  _keys.reserve(12);
  _text.reserve(256);
  Put("event_type", eventType);
  Put("value", eventValue);
}

void Event::Builder::CheckNewKey(std::string_view fieldName) const {
  for (const Entry& e : _keys)
    if (std::string_view(_text.data() + e.name, e.nameSize) == fieldName)
      throw std::runtime_error("Key already put: " + std::string(fieldName));
}

Event::Entry& Event::Builder::Add(Kind kind, std::string_view fieldName, size_t textSize) {
  CheckNewKey(fieldName);
  const size_t needed = _text.size() + fieldName.size() + textSize;
  if (needed >= std::numeric_limits<uint32_t>::max()) throw std::runtime_error("event too large");
  _text.reserve(needed);           // so that appending below cannot fail
  Entry& e = _keys.emplace_back(); // the last step that can fail: a failed Put changes nothing
  e.kind = kind;
  e.boolean = false;
  e.name = static_cast<uint32_t>(_text.size());
  e.nameSize = static_cast<uint32_t>(fieldName.size());
  e.text = e.textSize = 0;
  e.number = 0;
  _text.append(fieldName);
  return e;
}

Event::Builder& Event::Builder::Put(Text fieldName, Text fieldValue) {
  CheckNotNull(fieldName);
  CheckNotNull(fieldValue);
  std::string_view value = fieldValue.view();
  Entry& e = Add(Kind::String, fieldName.view(), value.size());
  e.text = static_cast<uint32_t>(_text.size());
  e.textSize = static_cast<uint32_t>(value.size());
  _text.append(value);
  return *this;
}

Event::Builder& Event::Builder::PutBoolean(Text fieldName, bool fieldValue) {
  CheckNotNull(fieldName);
  Add(Kind::Boolean, fieldName.view(), 0).boolean = fieldValue;
  return *this;
}

Event::Builder& Event::Builder::PutLong(Text fieldName, int64_t fieldValue) {
  CheckNotNull(fieldName);
  Add(Kind::Long, fieldName.view(), 0).number = fieldValue;
  return *this;
}

Event Event::Builder::Build() const& { return Event(_keys, _text); }

Event Event::Builder::Build() && { return Event(std::move(_keys), std::move(_text)); }

Event::Event(std::vector<Entry> entries, std::string text)
    : _fields(std::move(entries)), _text(std::move(text)) {
  EnsureValidEvent(*this);
}

Event::Event(FieldMap<std::string> stringFields, FieldMap<bool> booleanFields,
             FieldMap<int64_t> longFields) {
  size_t size = 0;
  for (auto& [name, value] : stringFields) size += name.size() + value.size();
  for (auto& [name, value] : booleanFields) size += name.size();
  for (auto& [name, value] : longFields) size += name.size();
  if (size >= std::numeric_limits<uint32_t>::max()) throw std::runtime_error("event too large");
  _text.reserve(size);
  _fields.reserve(stringFields.size() + booleanFields.size() + longFields.size());
  auto add = [&](Kind kind, const std::string& name) -> Entry& {
    Entry& e = _fields.emplace_back(Entry{kind, false, static_cast<uint32_t>(_text.size()),
                                          static_cast<uint32_t>(name.size()), 0, 0, 0});
    _text += name;
    return e;
  };
  for (auto& [name, value] : stringFields) {
    Entry& e = add(Kind::String, name);
    e.text = static_cast<uint32_t>(_text.size());
    e.textSize = static_cast<uint32_t>(value.size());
    _text += value;
  }
  for (auto& [name, value] : booleanFields) add(Kind::Boolean, name).boolean = value;
  for (auto& [name, value] : longFields) add(Kind::Long, name).number = value;
  EnsureValidEvent(*this);
}

void Event::CheckNotNull(const Text& o) {
  if (o.isNull()) throw std::runtime_error("Should not be null");
}

void Event::EnsureValidEvent(const Event& event) {
  // The names of the string fields, then of the boolean fields; integer fields are checked
  // against both. Events are small, so a linear search on the stack is the quick way; files
  // read back may hold many fields, for which a hash set keeps the check linear.
  constexpr size_t kSmall = 32;
  const bool small = event._fields.size() <= kSmall;
  std::array<std::string_view, kSmall> list;
  size_t listed = 0;
  std::unordered_set<std::string_view> set;
  auto contains = [&](std::string_view name) {
    if (!small) return set.count(name) != 0;
    for (size_t i = 0; i < listed; ++i)
      if (list[i] == name) return true;
    return false;
  };
  auto add = [&](const Entry& e) {
    if (small)
      list[listed++] = event.Name(e);
    else
      set.insert(event.Name(e));
  };
  auto check = [&](const Entry& e) {
    if (contains(event.Name(e)))
      throw std::runtime_error("Two times the same key: " + std::string(event.Name(e)));
  };
  event.ForEach(Kind::String, add);
  event.ForEach(Kind::Boolean, check);
  event.ForEach(Kind::Boolean, add);
  event.ForEach(Kind::Long, check);
}

std::string_view Event::EventType() const {
  for (const Entry& e : _fields)
    if (e.kind == Kind::String && Name(e) == "event_type") return TextOf(e);
  return {};
}

void Event::AppendJsonEscaped(std::string& out, std::string_view text) { AppendEscaped(out, text); }

std::string Event::EscapeQuote(std::string_view input) {
  std::string out;
  out.reserve(input.size() + 8);
  for (size_t i = 0; i < input.size(); ++i) {
    // The look-behind reads the input, not the output, so "\"" stays and "" gets two escapes.
    if (input[i] == '"' && (i == 0 || input[i - 1] != '\\')) out += '\\';
    out += input[i];
  }
  return out;
}

void Event::ToJson(const Event& event, std::string& out) {
  out += '{';
  bool first = true;
  event.ForEach(Kind::String, [&](const Entry& e) {
    AppendName(out, first, event.Name(e));
    out += '"';
    AppendEscaped(out, event.TextOf(e));
    out += '"';
  });
  event.ForEach(Kind::Boolean, [&](const Entry& e) {
    AppendName(out, first, event.Name(e));
    out += e.boolean ? "true" : "false";
  });
  event.ForEach(Kind::Long, [&](const Entry& e) {
    AppendName(out, first, event.Name(e));
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, e.number).ptr;
    out.append(digits, end);
  });
  out += '}';
}

std::string Event::ToJson(const std::vector<Event>& events) {
  // Room for the usual case, where nothing needs escaping.
  size_t size = 16;
  for (auto& e : events) size += 2 + e._text.size() + 24 * e._fields.size();
  std::string out;
  out.reserve(size);
  out += "{\"events\":[";
  for (size_t i = 0; i < events.size(); ++i) {
    if (i) out += ',';
    ToJson(events[i], out);
  }
  out += "]}";
  return out;
}

} // namespace tulvex
