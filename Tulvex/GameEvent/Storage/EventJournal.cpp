#include "Tulvex/GameEvent/Storage/EventJournal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string_view>

namespace tulvex {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'J', 'R', 'N', 'L', '2'};
// Journals of earlier kits: no event count in the header.
constexpr char kFirstMagic[8] = {'T', 'V', 'X', 'J', 'R', 'N', 'L', '1'};
constexpr size_t kFirstHeaderSize = EventJournal::kEarlierHeaderSize;
// Far beyond the longest list the sender keeps (its cap and a batch): a header naming more is
// damaged.
constexpr size_t kMostEvents = 1 << 16;
// The first byte of a payload. Changing a value makes replay stop at records already on disk.
constexpr uint8_t kAppend = 'A';
constexpr uint8_t kRemove = 'R';
constexpr uint8_t kUnanswered = 'U';

uint64_t Fnv64(std::span<const uint8_t> bytes) {
  uint64_t h = 14695981039346656037ull;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

uint32_t Fnv32(std::string_view bytes) {
  uint32_t h = 2166136261u;
  // Where char is signed, a byte above 0x7f would sign-extend without the cast and give another
  // checksum.
  for (char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// Least significant byte first whatever the machine's byte order: a uint32_t of 300 becomes 2C 01
// 00 00. Cursor::Get reverses this.
template <class T> void Put(std::string& out, T value) {
  for (size_t i = 0; i < sizeof(T); ++i)
    out += static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xff);
}

void PutText(std::string& out, std::string_view text) {
  Put<uint32_t>(out, static_cast<uint32_t>(text.size()));
  out.append(text);
}

// Frames the payload that was appended to `out` from `start` on.
void Seal(std::string& out, size_t start) {
  // The view stays valid because the loop below overwrites only the 8 bytes before it and never
  // resizes `out`.
  const std::string_view payload(out.data() + start + 8, out.size() - start - 8);
  const auto size = static_cast<uint32_t>(payload.size());
  const uint32_t sum = Fnv32(payload);
  for (size_t i = 0; i < 4; ++i) {
    out[start + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    out[start + 4 + i] = static_cast<char>((sum >> (8 * i)) & 0xff);
  }
}

class Cursor {
public:
  explicit Cursor(std::string_view bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  bool done() const { return at_ == bytes_.size(); }
  template <class T> T Get() {
    if (!Has(sizeof(T))) return T{};
    uint64_t v = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
      v |= static_cast<uint64_t>(static_cast<uint8_t>(bytes_[at_ + i])) << (8 * i);
    at_ += sizeof(T);
    return static_cast<T>(v);
  }
  std::string_view Bytes(size_t size) {
    if (!Has(size)) return {};
    std::string_view t = bytes_.substr(at_, size);
    at_ += size;
    return t;
  }
  std::string_view Text() { return Bytes(Get<uint32_t>()); }

private:
  // Failure sticks: after one short read, later reads return zero or empty and don't advance, so
  // callers can read several values and check ok() once. The subtraction can't wrap, as at_ never
  // passes the end.
  bool Has(size_t n) {
    if (!ok_ || bytes_.size() - at_ < n) ok_ = false;
    return ok_;
  }
  std::string_view bytes_;
  size_t at_ = 0;
  bool ok_ = true;
};

} // namespace

std::string EventJournal::Header(std::span<const uint8_t> eventFile, size_t eventCount) {
  std::string out(kMagic, sizeof kMagic);
  Put<uint64_t>(out, eventFile.size());
  Put<uint64_t>(out, Fnv64(eventFile));
  Put<uint64_t>(out, eventCount);
  return out;
}

void EventJournal::AppendEvent(std::string& out, const Event& event) {
  const size_t start = out.size();
  // Room for length and checksum, 4 bytes each, known only once the payload is complete.
  out.append(8, '\0');
  out += static_cast<char>(kAppend);
  Put<uint32_t>(out, static_cast<uint32_t>(event._fields.size()));
  for (const Event::Entry& f : event._fields) {
    out += static_cast<char>(f.kind);
    PutText(out, event.Name(f));
    switch (f.kind) {
    case Event::Kind::String:
      PutText(out, event.TextOf(f));
      break;
    case Event::Kind::Boolean:
      out += static_cast<char>(f.boolean ? 1 : 0);
      break;
    case Event::Kind::Long:
      Put<uint64_t>(out, static_cast<uint64_t>(f.number));
      break;
    }
  }
  Seal(out, start);
}

void EventJournal::AppendRemoval(std::string& out, size_t offset, size_t count) {
  const size_t start = out.size();
  out.append(8, '\0');
  out += static_cast<char>(kRemove);
  Put<uint64_t>(out, offset);
  Put<uint64_t>(out, count);
  Seal(out, start);
}

void EventJournal::AppendUnanswered(std::string& out, size_t count) {
  const size_t start = out.size();
  out.append(8, '\0');
  out += static_cast<char>(kUnanswered);
  Put<uint64_t>(out, count);
  Seal(out, start);
}

// One entry of the list being replayed: an event of the file the journal extends (known by its
// place there only) or one the journal added.
struct EventJournal::Item {
  size_t base = 0;
  std::optional<Event> own;
};

// Decodes an append record's payload; nothing for one no version of this kit wrote.
std::optional<Event> EventJournal::DecodeAppend(std::string_view payload) {
  Cursor in(payload);
  const auto count = in.Get<uint32_t>();
  Event::FieldMap<std::string> strings;
  Event::FieldMap<bool> booleans;
  Event::FieldMap<int64_t> longs;
  for (uint32_t i = 0; i < count && in.ok(); ++i) {
    const auto kind = static_cast<Event::Kind>(in.Get<uint8_t>());
    std::string name(in.Text());
    if (kind == Event::Kind::String)
      strings.emplace_back(std::move(name), std::string(in.Text()));
    else if (kind == Event::Kind::Boolean)
      booleans.emplace_back(std::move(name), in.Get<uint8_t>() != 0);
    else if (kind == Event::Kind::Long)
      longs.emplace_back(std::move(name), static_cast<int64_t>(in.Get<uint64_t>()));
    else
      return std::nullopt;
  }
  if (!in.ok() || !in.done()) return std::nullopt;
  try {
    return Event(std::move(strings), std::move(booleans), std::move(longs));
  } catch (const std::exception&) {
    return std::nullopt; // a name twice: no event this kit could have made
  }
}

// Applies the records to `items`; false when one fails its checks (damage).
bool EventJournal::ApplyRecords(std::string_view bytes, std::vector<Item>& items,
                                size_t& unanswered) {
  Cursor records(bytes);
  while (!records.done()) {
    const auto size = records.Get<uint32_t>();
    const auto sum = records.Get<uint32_t>();
    const std::string_view payload = records.Bytes(size);
    // The last record cut short is a write that failed half-way (a full disk) or was cut by a
    // power cut: its event was never written, and nothing follows it.
    if (!records.ok()) return true;
    if (Fnv32(payload) != sum || payload.empty()) return false;
    Cursor in(payload.substr(1));
    const auto tag = static_cast<uint8_t>(payload[0]);
    if (tag == kAppend) {
      std::optional<Event> event = DecodeAppend(payload.substr(1));
      if (!event) return false;
      items.push_back({0, std::move(event)});
    } else if (tag == kRemove) {
      const auto offset = in.Get<uint64_t>();
      const auto count = in.Get<uint64_t>();
      if (!in.ok() || !in.done() || offset > items.size() || count > items.size() - offset)
        return false;
      items.erase(items.begin() + static_cast<std::ptrdiff_t>(offset),
                  items.begin() + static_cast<std::ptrdiff_t>(offset + count));
      if (offset < unanswered) unanswered -= std::min<size_t>(count, unanswered - offset);
    } else if (tag == kUnanswered) {
      const auto count = in.Get<uint64_t>();
      if (!in.ok() || !in.done() || count > items.size()) return false;
      unanswered = count;
    } else {
      return false;
    }
  }
  return true;
}

EventJournal::Replayed EventJournal::Replay(std::span<const uint8_t> journal,
                                            std::span<const uint8_t> eventFile,
                                            std::vector<Event>& events, size_t& unanswered) {
  const std::string_view all(reinterpret_cast<const char*>(journal.data()), journal.size());
  Replayed replayed;
  size_t headerSize = 0, baseCount = 0;
  if (all.size() >= kHeaderSize && all.substr(0, sizeof kMagic) == std::string_view(kMagic, 8)) {
    headerSize = kHeaderSize;
    const std::string mine = Header(eventFile, events.size());
    Cursor header(all.substr(sizeof kMagic, kHeaderSize - sizeof kMagic));
    header.Get<uint64_t>();
    header.Get<uint64_t>();
    baseCount = static_cast<size_t>(header.Get<uint64_t>());
    replayed.fit = all.substr(0, kHeaderSize) == mine ? Fit::Follows : Fit::Other;
  } else if (all.size() >= kFirstHeaderSize &&
             all.substr(0, sizeof kFirstMagic) == std::string_view(kFirstMagic, 8)) {
    headerSize = kFirstHeaderSize;
    const std::string mine = Header(eventFile, events.size());
    // The size and digest are laid out as they were; only the count is new.
    if (all.substr(sizeof kFirstMagic, 16) != std::string_view(mine).substr(sizeof kMagic, 16))
      return replayed; // Unknown: which events it removed cannot be told
    replayed.fit = Fit::Follows;
    baseCount = events.size();
  } else {
    replayed.damaged = !all.empty();
    return replayed;
  }

  std::vector<Item> items;
  // The other file's events are only places: what the journal removed of them is not known
  // otherwise, and none of them is given back.
  const size_t base = replayed.fit == Fit::Follows ? events.size() : baseCount;
  if (base > kMostEvents) {
    replayed.damaged = true; // no list of the kit's is that long
    replayed.fit = Fit::Unknown;
    return replayed;
  }
  items.reserve(base + 16);
  for (size_t i = 0; i < base; ++i) items.push_back({i, std::nullopt});
  size_t count = replayed.fit == Fit::Follows ? unanswered : 0;
  replayed.damaged = !ApplyRecords(all.substr(headerSize), items, count);

  if (replayed.fit == Fit::Follows) {
    std::vector<Event> result;
    result.reserve(items.size());
    for (Item& item : items)
      result.push_back(item.own ? std::move(*item.own) : std::move(events[item.base]));
    events = std::move(result);
    unanswered = count;
  } else {
    for (Item& item : items)
      if (item.own) replayed.ownEvents.push_back(std::move(*item.own));
  }
  return replayed;
}

} // namespace tulvex
