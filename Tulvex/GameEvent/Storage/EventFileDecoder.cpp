// The event file straight from its bytes to events, for the layout EncodeEvents writes (the
// one .NET gives the graph): the records are met in a known order, so each is checked against
// what must come next and turned into fields at once, with no object model in between. Texts
// are views into the file until they are copied into their event.
//
// Any departure from that layout, in structure or in content, makes the decoder decline, and
// the general reader decides instead: it reads what the format allows, and its errors are the
// ones a damaged file reports. So whatever this decoder accepts, the general reader decodes to
// the same events.
#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Tulvex/GameEvent/Storage/GameEventStorage.h"
#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/Collections.h"
#include "platform/storage/nrbf/Reader.h"
#include "platform/storage/nrbf/RecordType.h"

namespace tulvex {
namespace {

using namespace platform::nrbf;

// The bytes are not in the written layout.
struct Decline {};

// The class layouts the file may hold, as EncodeEvents declares them.
struct Layouts {
  Layouts() {
    auto event = ClassObject::Make(GameEventStorage::kEventClassName,
                                   std::string(GameEventStorage::kLibraryName));
    for (size_t k = 0; k < 3; ++k) event->Add(kMembers[k], TypeInfo::SystemClass(maps[k].name), {});
    eventLayout = std::move(event);
  }

  static constexpr std::array<const char*, 3> kMembers = {"_stringFields", "_booleanFields",
                                                          "_longFields"};
  // In member order: strings, booleans, integers.
  std::array<DictionaryType, 3> maps{
      DictionaryType{GenericArgument::String(), GenericArgument::String()},
      DictionaryType{GenericArgument::String(), GenericArgument::Boolean()},
      DictionaryType{GenericArgument::String(), GenericArgument::Int64()}};
  ListType list{GameEventStorage::kEventClassName, GameEventStorage::kLibraryName};
  std::shared_ptr<const ClassObject> eventLayout;
};

const Layouts& TheLayouts() {
  static const Layouts layouts;
  return layouts;
}

} // namespace

class GameEventStorage::EventFileDecoder {
public:
  explicit EventFileDecoder(std::span<const uint8_t> in)
      : in_(in), dense_(std::max<size_t>(in.size() / 5, 16)),
        slotBudget_(Reader::Limits{}.nullSlotAllowance + 2 * in.size()) {}

  std::vector<Event> Run() {
    if (U8() != static_cast<uint8_t>(RecordType::SerializedStreamHeader)) throw Decline{};
    const int32_t rootId = I32();
    I32(); // header id
    if (I32() != 1 || I32() != 0) throw Decline{};

    // The list.
    if (ClassRecord({t_.list.layout.get()}, rootId) != 0) throw Decline{};
    const int32_t itemsId = ReferenceSlot();
    const int32_t size = I32();
    I32(); // _version
    if (size < 0 || static_cast<size_t>(size) > in_.size()) throw Decline{};
    const size_t count = static_cast<size_t>(size);

    // Its array: a reference to each event, then nulls up to the capacity.
    const int32_t capacity = SingleArray(itemsId, t_.list.elementType);
    if (static_cast<size_t>(capacity) < count) throw Decline{};
    TakeSlots(capacity);
    std::vector<int32_t> eventIds(count);
    for (int32_t& id : eventIds) id = ReferenceSlot();
    for (size_t filled = count; filled < static_cast<size_t>(capacity);) {
      const uint8_t t = NextRecord();
      size_t run = 1;
      if (t == static_cast<uint8_t>(RecordType::ObjectNullMultiple256))
        run = U8();
      else if (t == static_cast<uint8_t>(RecordType::ObjectNullMultiple))
        run = static_cast<size_t>(std::max(I32(), 0));
      else if (t != static_cast<uint8_t>(RecordType::ObjectNull))
        throw Decline{};
      if (run == 0 || run > static_cast<size_t>(capacity) - filled) throw Decline{};
      filled += run;
    }

    // The events, each referring to its three dictionaries.
    std::vector<int32_t> dictionaryIds(3 * count);
    for (size_t i = 0; i < count; ++i) {
      if (ClassRecord({t_.eventLayout.get()}, eventIds[i]) != 0) throw Decline{};
      for (size_t k = 0; k < 3; ++k) dictionaryIds[3 * i + k] = ReferenceSlot();
    }

    // The dictionaries, in the same order; the pair arrays they refer to come after them.
    struct Pairs {
      size_t event;
      size_t map;
      int32_t id;
    };
    std::vector<Pairs> pairs;
    pairs.reserve(3 * count);
    int32_t comparerId = 0;
    for (size_t i = 0; i < count; ++i) {
      for (size_t k = 0; k < 3; ++k) {
        const DictionaryType& type = t_.maps[k];
        const size_t shape =
            ClassRecord({type.layout.get(), type.emptyLayout.get()}, dictionaryIds[3 * i + k]);
        I32(); // Version
        const int32_t comparer = ReferenceSlot();
        if (comparerId == 0) comparerId = comparer;
        if (comparer != comparerId) throw Decline{};
        I32(); // HashSize
        if (shape == 0) pairs.push_back({i, k, ReferenceSlot()});
      }
    }
    if (comparerId != 0 &&
        ClassRecord({static_cast<const ClassObject*>(t_.maps[0].comparer.get())}, comparerId) != 0)
      throw Decline{};

    // The pairs, event by event: each event is made once its last map has been read.
    std::vector<Event> events;
    events.reserve(count);
    for (const Pairs& p : pairs) {
      while (events.size() < p.event) Flush(events);
      ReadPairs(p.map, p.id);
    }
    while (events.size() < count) Flush(events);

    if (NextRecord() != static_cast<uint8_t>(RecordType::MessageEnd)) throw Decline{};
    return events;
  }

private:
  // --- Bytes ---
  void Need(size_t n) const {
    if (in_.size() - pos_ < n) throw Decline{};
  }
  template <class T> T Raw() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  uint8_t U8() { return Raw<uint8_t>(); }
  int32_t I32() { return Raw<int32_t>(); }
  std::string_view Text() {
    uint32_t len = 0;
    for (int i = 0;; ++i) {
      const uint8_t b = U8();
      if (i == 4 && b > 0x07) throw Decline{};
      len |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
    }
    Need(len);
    std::string_view s(reinterpret_cast<const char*>(in_.data() + pos_), len);
    pos_ += len;
    return s;
  }

  // --- Records ---
  // The type of the next record, after the library records that may stand before any record.
  uint8_t NextRecord() {
    for (;;) {
      const uint8_t t = U8();
      if (t != static_cast<uint8_t>(RecordType::BinaryLibrary)) return t;
      const int32_t id = I32();
      const std::string_view name = Text();
      if (id <= 0) throw Decline{};
      for (const auto& known : libraries_)
        if (known.first == id) throw Decline{};
      libraries_.emplace_back(id, name);
    }
  }
  std::string_view Library(int32_t id) const {
    for (const auto& known : libraries_)
      if (known.first == id) return known.second;
    throw Decline{};
  }

  // Every object id once, positive or negative; the value is 0 when free, -1 for an object
  // that is no string, else 1 + the string's index in strings_.
  int32_t& IdSlot(int32_t id) {
    const size_t at = id > 0 ? static_cast<size_t>(id) : static_cast<size_t>(-int64_t{id});
    if (id == 0 || at > dense_) throw Decline{};
    std::vector<int32_t>& side = id > 0 ? positive_ : negative_;
    if (at >= side.size()) side.resize(std::min(std::max(2 * side.size(), at + 1), dense_ + 1));
    return side[at];
  }
  void Register(int32_t id, int32_t what) {
    int32_t& slot = IdSlot(id);
    if (slot != 0) throw Decline{};
    slot = what;
  }

  int32_t ReferenceSlot() {
    if (NextRecord() != static_cast<uint8_t>(RecordType::MemberReference)) throw Decline{};
    const int32_t id = I32();
    if (id == 0) throw Decline{};
    return id;
  }

  // A string member: a new string record, or a reference to one met before.
  std::string_view StringSlot() {
    const uint8_t t = NextRecord();
    if (t == static_cast<uint8_t>(RecordType::BinaryObjectString)) {
      const int32_t id = I32();
      const std::string_view s = Text();
      strings_.push_back(s);
      Register(id, static_cast<int32_t>(strings_.size()));
      return s;
    }
    if (t != static_cast<uint8_t>(RecordType::MemberReference)) throw Decline{};
    const int32_t id = I32();
    const int32_t slot = IdSlot(id);
    if (slot <= 0) throw Decline{};
    return strings_[static_cast<size_t>(slot - 1)];
  }

  bool SameType(const TypeInfo& expected, BinaryType binary) {
    if (expected.binaryType != binary) return false;
    switch (binary) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
      return U8() == static_cast<uint8_t>(expected.primitiveType);
    case BinaryType::SystemClass:
      return Text() == expected.className;
    case BinaryType::Class:
      return Text() == expected.className && Library(I32()) == expected.libraryName;
    default:
      return true;
    }
  }

  // A class record with id `id` whose layout is one of `candidates`; returns which. Its member
  // values follow. An id of 0 stands for any negative id: a value type written in place.
  size_t ClassRecord(std::initializer_list<const ClassObject*> candidates, int32_t id) {
    const uint8_t t = NextRecord();
    const int32_t found = I32();
    if (id == 0 ? found >= 0 : found != id) throw Decline{};
    id = found;
    Register(id, -1);
    const ClassObject* layout = nullptr;
    if (t == static_cast<uint8_t>(RecordType::ClassWithId)) {
      const int32_t metadataId = I32();
      for (const auto& known : metadata_)
        if (known.first == metadataId) layout = known.second;
      if (!layout) throw Decline{};
    } else if (t == static_cast<uint8_t>(RecordType::ClassWithMembersAndTypes) ||
               t == static_cast<uint8_t>(RecordType::SystemClassWithMembersAndTypes)) {
      layout =
          Metadata(t == static_cast<uint8_t>(RecordType::ClassWithMembersAndTypes), candidates);
      metadata_.emplace_back(id, layout);
    } else {
      throw Decline{};
    }
    const auto which = std::find(candidates.begin(), candidates.end(), layout);
    if (which == candidates.end()) throw Decline{};
    return static_cast<size_t>(which - candidates.begin());
  }

  // The class name, members and member types of a full class record, which must match one of
  // the candidates exactly.
  const ClassObject* Metadata(bool hasLibrary,
                              std::initializer_list<const ClassObject*> candidates) {
    const std::string_view name = Text();
    const int32_t members = I32();
    const ClassObject* layout = nullptr;
    for (const ClassObject* c : candidates)
      if (c->name == name && c->members.size() == static_cast<size_t>(members)) layout = c;
    if (!layout) throw Decline{};
    for (const Member& m : layout->members)
      if (Text() != m.name) throw Decline{};
    std::array<uint8_t, 8> binary{};
    if (layout->members.size() > binary.size()) throw Decline{};
    for (size_t i = 0; i < layout->members.size(); ++i) binary[i] = U8();
    for (size_t i = 0; i < layout->members.size(); ++i)
      if (binary[i] > 7 || !SameType(layout->members[i].type, static_cast<BinaryType>(binary[i])))
        throw Decline{};
    if (hasLibrary != layout->library.has_value()) throw Decline{};
    if (hasLibrary && Library(I32()) != *layout->library) throw Decline{};
    return layout;
  }

  // A BinaryArray of one dimension with id `id` and elements of `type`, up to its elements;
  // returns its length.
  int32_t SingleArray(int32_t id, const TypeInfo& type) {
    if (NextRecord() != static_cast<uint8_t>(RecordType::BinaryArray)) throw Decline{};
    if (I32() != id) throw Decline{};
    Register(id, -1);
    if (U8() != static_cast<uint8_t>(ArrayShape::Single) || I32() != 1) throw Decline{};
    const int32_t length = I32();
    if (length < 0) throw Decline{};
    const uint8_t binary = U8();
    if (binary > 7 || !SameType(type, static_cast<BinaryType>(binary))) throw Decline{};
    return length;
  }

  // The general reader's bound on the slots all arrays may declare, which runs of nulls could
  // otherwise make far more than the bytes pay for.
  void TakeSlots(int32_t n) {
    if (static_cast<uint64_t>(n) > slotBudget_) throw Decline{};
    slotBudget_ -= static_cast<uint64_t>(n);
  }

  // --- Events ---
  // The pair array of map `k` of the event being read, into its fields.
  void ReadPairs(size_t k, int32_t id) {
    const DictionaryType& type = t_.maps[k];
    const int32_t length = SingleArray(id, type.pairType);
    TakeSlots(length);
    const size_t first = fields_.size();
    names_.clear();
    for (int32_t n = 0; n < length; ++n) {
      if (ClassRecord({type.pairLayout.get()}, 0) != 0) throw Decline{};
      const std::string_view name = StringSlot();
      // Maps are small: a linear search beats hashing until they are not.
      const bool repeated =
          length <= 32 ? std::any_of(fields_.begin() + static_cast<ptrdiff_t>(first), fields_.end(),
                                     [&](const Event::Entry& f) { return Name(f) == name; })
                       : !names_.insert(name).second;
      if (repeated) throw Decline{};
      Event::Entry f{kKinds[k], false, 0, 0, 0, 0, 0};
      std::string_view value;
      if (k == 0)
        value = StringSlot();
      else if (k == 1)
        f.boolean = U8() != 0;
      else
        f.number = Raw<int64_t>();
      if (text_.size() + name.size() + value.size() >= std::numeric_limits<uint32_t>::max())
        throw Decline{};
      f.name = static_cast<uint32_t>(text_.size());
      f.nameSize = static_cast<uint32_t>(name.size());
      text_ += name;
      if (k == 0) {
        f.text = static_cast<uint32_t>(text_.size());
        f.textSize = static_cast<uint32_t>(value.size());
        text_ += value;
      }
      fields_.push_back(f);
    }
  }

  std::string_view Name(const Event::Entry& f) const { return {text_.data() + f.name, f.nameSize}; }

  // The event read so far, with its own exact-sized copies; the scratch room stays for the next.
  // An event the constructor refuses (a name in two maps) is left to the general way too, which
  // reads the whole file before it makes any event and so reports damage further on first.
  void Flush(std::vector<Event>& events) {
    try {
      events.push_back(
          Event(std::vector<Event::Entry>(fields_.begin(), fields_.end()), std::string(text_)));
    } catch (const std::runtime_error&) {
      throw Decline{};
    }
    fields_.clear();
    text_.clear();
  }

  static constexpr Event::Kind kKinds[3] = {Event::Kind::String, Event::Kind::Boolean,
                                            Event::Kind::Long};

  const Layouts& t_ = TheLayouts();
  std::span<const uint8_t> in_;
  size_t pos_ = 0;
  size_t dense_;
  uint64_t slotBudget_;
  std::vector<std::pair<int32_t, std::string_view>> libraries_;
  std::vector<std::pair<int32_t, const ClassObject*>> metadata_; // class record id, layout
  std::vector<int32_t> positive_, negative_;                     // see IdSlot
  std::vector<std::string_view> strings_;
  std::vector<Event::Entry> fields_;
  std::string text_;
  std::unordered_set<std::string_view> names_; // of one long map
};

std::optional<std::vector<Event>>
GameEventStorage::DecodeWrittenLayout(std::span<const uint8_t> bytes) {
  try {
    return EventFileDecoder(bytes).Run();
  } catch (const Decline&) {
    return std::nullopt;
  }
}

} // namespace tulvex
