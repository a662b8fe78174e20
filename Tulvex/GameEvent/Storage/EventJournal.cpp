/*
 * Turns changes to the list of waiting events into framed binary records and plays them back onto
 * a list. Each Append method leaves room for a frame at the end of the caller's string, writes a
 * tag and its data, then has the frame filled in; nothing here touches a file. Replay checks the
 * header against the event file's bytes, then applies records strictly in order, since removal
 * offsets and batch counts refer to the list as the records before them left it. Writers and
 * reader must agree on tags, field order and widths.
 */
#include "Tulvex/GameEvent/Storage/EventJournal.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string_view>

namespace tulvex {
namespace {

constexpr char kMagic[8] = {'T', 'V', 'X', 'J', 'R', 'N', 'L', '1'};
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

std::string EventJournal::Header(std::span<const uint8_t> eventFile) {
  std::string out(kMagic, sizeof kMagic);
  Put<uint64_t>(out, eventFile.size());
  Put<uint64_t>(out, Fnv64(eventFile));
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

bool EventJournal::Replay(std::span<const uint8_t> journal, std::span<const uint8_t> eventFile,
                          std::vector<Event>& events, size_t& unanswered) {
  const std::string_view all(reinterpret_cast<const char*>(journal.data()), journal.size());
  if (all.size() < kHeaderSize || all.substr(0, kHeaderSize) != Header(eventFile)) return false;
  Cursor records(all.substr(kHeaderSize));
  while (!records.done()) {
    const auto size = records.Get<uint32_t>();
    const auto sum = records.Get<uint32_t>();
    const std::string_view payload = records.Bytes(size);
    // The empty check protects payload[0] below, as an empty payload can carry a matching
    // checksum.
    if (!records.ok() || Fnv32(payload) != sum || payload.empty()) break;
    Cursor in(payload.substr(1));
    const auto tag = static_cast<uint8_t>(payload[0]);
    if (tag == kAppend) {
      const auto count = in.Get<uint32_t>();
      Event::FieldMap<std::string> strings;
      Event::FieldMap<bool> booleans;
      Event::FieldMap<int64_t> longs;
      // Testing in.ok() ends the loop at the first short read, however large the stored count.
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
          return true; // written by no version of this journal: stop here
      }
      if (!in.ok() || !in.done()) break;
      try {
        events.push_back(Event(std::move(strings), std::move(booleans), std::move(longs)));
      } catch (const std::exception&) {
        break; // a name twice: no event this kit could have made
      }
    } else if (tag == kRemove) {
      const auto offset = in.Get<uint64_t>();
      const auto count = in.Get<uint64_t>();
      // Comparing count with what remains after offset avoids overflow in offset + count.
      if (!in.ok() || !in.done() || offset > events.size() || count > events.size() - offset) break;
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(offset),
                   events.begin() + static_cast<std::ptrdiff_t>(offset + count));
      // Only removed events inside the batch at the head reduce it: with 5 unanswered, removing 4
      // from offset 3 takes out two of them and leaves 3.
      if (offset < unanswered) unanswered -= std::min<size_t>(count, unanswered - offset);
    } else if (tag == kUnanswered) {
      const auto count = in.Get<uint64_t>();
      if (!in.ok() || !in.done() || count > events.size()) break;
      unanswered = count;
    } else {
      break;
    }
  }
  return true;
}

} // namespace tulvex
