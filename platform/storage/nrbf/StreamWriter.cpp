/*
 * Appends records to a growing buffer and never goes back to patch one, so whatever a record
 * relies on has to be written before that record opens. Three tables remember what the stream
 * already holds: libraries by name, class layouts by handle, and texts in a hash table.
 * ClassRecord, Text and Library look there first and write either the full form or a short one
 * naming the earlier id. A caller starts with Header, ends with End and then calls Take.
 */
#include "platform/storage/nrbf/StreamWriter.h"

#include <algorithm>
#include <stdexcept>

#include "platform/storage/nrbf/ClassObject.h"

namespace platform::nrbf {
namespace {

// Copies through memcpy because p may have any alignment; a four-byte T is zero-extended to 64
// bits.
template <class T> uint64_t Load(const char* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// A quick 64-bit hash, sixteen bytes a step in two independent lanes; the last step reads the
// final sixteen bytes (overlapping), so no byte-by-byte tail. The texts are the app's own, so no
// defence against chosen collisions is needed.
uint64_t HashText(std::string_view s) {
  constexpr uint64_t kA = 0x9e3779b97f4a7c15ull, kB = 0xbf58476d1ce4e5b9ull;
  const char* p = s.data();
  const size_t n = s.size();
  // The length goes into the seed because the overlapping reads below can't tell some texts apart:
  // "aa" and "aaa" both give the same x.
  uint64_t a = kA ^ n, b = kB, x = 0, y = 0;
  if (n >= 16) {
    // Stops short of the last sixteen bytes, which are read after the loop. With n = 40 it takes
    // steps at 0 and 16, then x and y cover 24 to 39; with n = 16 it doesn't run.
    for (const char* end = p + n - 16; p < end; p += 16) {
      a = (a ^ Load<uint64_t>(p)) * kB;
      b = (b ^ Load<uint64_t>(p + 8)) * kA;
      a ^= a >> 31;
      b ^= b >> 29;
    }
    x = Load<uint64_t>(s.data() + n - 16);
    y = Load<uint64_t>(s.data() + n - 8);
  } else if (n >= 8) {
    x = Load<uint64_t>(p);
    y = Load<uint64_t>(p + n - 8);
  } else if (n >= 4) {
    x = Load<uint32_t>(p);
    y = Load<uint32_t>(p + n - 4);
  } else if (n > 0) {
    x = static_cast<uint8_t>(p[0]) | static_cast<uint64_t>(static_cast<uint8_t>(p[n / 2])) << 8 |
        static_cast<uint64_t>(static_cast<uint8_t>(p[n - 1])) << 16;
  }
  uint64_t h = ((a ^ x) * kB) ^ ((b ^ y) * kA);
  h = (h ^ (h >> 32)) * 0x94d049bb133111ebull;
  return h ^ (h >> 29);
}

// Leaves the class name out, since Declare compares only layouts filed under one name. Member
// order counts, because values are written by position.
bool SameLayout(const ClassObject& a, const ClassObject& b) {
  if (a.library != b.library || a.members.size() != b.members.size()) return false;
  for (size_t i = 0; i < a.members.size(); ++i)
    if (a.members[i].name != b.members[i].name || !(a.members[i].type == b.members[i].type))
      return false;
  return true;
}

} // namespace

// The root's id goes out before its record exists, so the caller must settle it beforehand and use
// the same one for that record.
void StreamWriter::Header(int32_t rootId) {
  Record(RecordType::SerializedStreamHeader);
  I32(rootId);
  I32(-1); // header id, as .NET writes it
  I32(1);  // major version
  I32(0);  // minor version
}

void StreamWriter::LengthPrefixed(std::string_view s) {
  if (s.size() > 0x7fffffffu) throw std::invalid_argument("NRBF writer: string too long");
  uint32_t n = static_cast<uint32_t>(s.size());
  // Seven bits a byte, lowest first, with the high bit set while more follow: 300 becomes AC 02.
  while (n >= 0x80) {
    Byte(static_cast<uint8_t>(n | 0x80));
    n >>= 7;
  }
  Byte(static_cast<uint8_t>(n));
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!s.empty()) Bytes(s.data(), s.size());
}

int32_t StreamWriter::Library(const std::string& name) {
  auto it = libraries_.find(name);
  if (it != libraries_.end()) return it->second;
  int32_t id = NewId();
  libraries_.emplace(name, id);
  Record(RecordType::BinaryLibrary);
  I32(id);
  LengthPrefixed(name);
  return id;
}

void StreamWriter::TypeExtra(const TypeInfo& t) {
  switch (t.binaryType) {
  case BinaryType::Primitive:
  case BinaryType::PrimitiveArray:
    if (!IsValuePrimitive(t.primitiveType))
      throw std::invalid_argument("NRBF writer: bad primitive member type");
    Byte(static_cast<uint8_t>(t.primitiveType));
    break;
  case BinaryType::SystemClass:
    LengthPrefixed(t.className);
    break;
  case BinaryType::Class:
    LengthPrefixed(t.className);
    // Throws std::out_of_range if the library is still unwritten; writing it here would put its
    // record in the middle of another.
    I32(libraries_.at(t.libraryName));
    break;
  default:
    break;
  }
}

StreamWriter::Layout StreamWriter::Declare(const ClassObject& layout) {
  // The key is a view of this layout's own name, so the name must neither change nor go away while
  // the writer is in use.
  auto& sameName = layoutsByName_[std::string_view(layout.name)];
  for (Layout known : sameName)
    if (SameLayout(*layouts_[known].layout, layout)) return known;
  auto handle = static_cast<Layout>(layouts_.size());
  layouts_.push_back({&layout, 0});
  sameName.push_back(handle);
  return handle;
}

void StreamWriter::ClassRecord(Layout layout, int32_t id) {
  Known& known = layouts_.at(layout);
  // Zero marks a layout as unwritten, so instance ids must not be zero; NewId starts at 1.
  if (known.metadataId != 0) {
    Record(RecordType::ClassWithId);
    I32(id);
    I32(known.metadataId);
    return;
  }
  const ClassObject& c = *known.layout;
  int32_t libraryId = c.library ? Library(*c.library) : 0;
  // Writes the libraries of all member types before the class record opens, so that TypeExtra
  // finds their ids.
  for (auto& m : c.members) LibraryOf(m.type);
  Record(c.library ? RecordType::ClassWithMembersAndTypes
                   : RecordType::SystemClassWithMembersAndTypes);
  I32(id);
  LengthPrefixed(c.name);
  I32(static_cast<int32_t>(c.members.size()));
  for (auto& m : c.members) LengthPrefixed(m.name);
  for (auto& m : c.members) Byte(static_cast<uint8_t>(m.type.binaryType));
  for (auto& m : c.members) TypeExtra(m.type);
  if (c.library) I32(libraryId);
  // Later instances point at this one: if the first has id 5, the next, with id 9, is written as
  // ClassWithId 9, 5.
  known.metadataId = id;
}

void StreamWriter::ClassRecord(const ClassObject& layout, int32_t id) {
  for (auto& [address, handle] : layoutsByAddress_)
    if (address == &layout) return ClassRecord(handle, id);
  layoutsByAddress_.emplace_back(&layout, Declare(layout));
  ClassRecord(layoutsByAddress_.back().second, id);
}

// Needs a table whose size is a power of two, for the mask, and at least one free slot, or a
// search for an absent text would never end. GrowTexts and the half-full limit in its callers
// provide both.
size_t StreamWriter::Probe(std::string_view text, uint64_t hash) const {
  const size_t mask = texts_.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    const TextSlot& s = texts_[i];
    if (s.size == kEmpty || (s.hash == hash && s.size == text.size() &&
                             (s.size == 0 || std::memcmp(s.data, text.data(), s.size) == 0)))
      return i;
  }
}

void StreamWriter::Text(std::string_view text) {
  if (!shareTexts_ || text.size() >= kEmpty) {
    StringRecord(NewId(), text);
    return;
  }
  // Grows before probing, since growing would invalidate the slot reference. With 256 slots, 128
  // texts fit and the 129th doubles the table; an empty table grows on the first text.
  if (2 * (textCount_ + 1) > texts_.size()) GrowTexts();
  const uint64_t hash = HashText(text);
  TextSlot& slot = texts_[Probe(text, hash)];
  if (slot.size != kEmpty) return Reference(slot.id);
  const int32_t id = NewId();
  slot = {hash, text.data(), static_cast<uint32_t>(text.size()), id};
  ++textCount_;
  StringRecord(id, text);
}

int32_t StreamWriter::FindText(std::string_view text) const {
  // An empty table has no slot to probe.
  if (texts_.empty() || text.size() >= kEmpty) return 0;
  const TextSlot& slot = texts_[Probe(text, HashText(text))];
  return slot.size == kEmpty ? 0 : slot.id;
}

// Writes nothing: it is for a string record the caller writes itself, so that a later Text call
// can refer to its id.
void StreamWriter::RememberText(std::string_view text, int32_t id) {
  if (text.size() >= kEmpty) return; // too long to share; written as it is
  if (2 * (textCount_ + 1) > texts_.size()) GrowTexts();
  const uint64_t hash = HashText(text);
  TextSlot& slot = texts_[Probe(text, hash)];
  if (slot.size != kEmpty) return; // the first one stays
  slot = {hash, text.data(), static_cast<uint32_t>(text.size()), id};
  ++textCount_;
}

void StreamWriter::GrowTexts() {
  std::vector<TextSlot> old(texts_.empty() ? 256 : 2 * texts_.size(),
                            TextSlot{0, nullptr, kEmpty, 0});
  // After the swap, old holds the previous slots. Each is placed again by its stored hash, because
  // the wider mask can change its index.
  old.swap(texts_);
  for (const TextSlot& s : old)
    if (s.size != kEmpty) texts_[Probe({s.data, s.size}, s.hash)] = s;
}

void StreamWriter::Nulls(size_t count) {
  while (count > 0) {
    // The count field is a signed 32-bit number, so longer runs are split.
    size_t run = std::min<size_t>(count, 0x7fffffff);
    if (run == 1) {
      Null();
    } else if (run < 256) {
      Record(RecordType::ObjectNullMultiple256);
      Byte(static_cast<uint8_t>(run));
    } else {
      Record(RecordType::ObjectNullMultiple);
      I32(static_cast<int32_t>(run));
    }
    count -= run;
  }
}

void StreamWriter::Bare(const Primitive& p) {
  switch (p.type()) {
  case PrimitiveType::Boolean:
    Boolean(p.AsBoolean());
    break;
  case PrimitiveType::Byte:
    Byte(static_cast<uint8_t>(p.AsUnsigned()));
    break;
  case PrimitiveType::SByte:
    // Raw writes as many bytes as its argument's type has, so these casts set the width of the
    // field.
    Raw(static_cast<int8_t>(p.AsSigned()));
    break;
  case PrimitiveType::Int16:
    Raw(static_cast<int16_t>(p.AsSigned()));
    break;
  case PrimitiveType::UInt16:
    Raw(static_cast<uint16_t>(p.AsUnsigned()));
    break;
  case PrimitiveType::Int32:
    Raw(static_cast<int32_t>(p.AsSigned()));
    break;
  case PrimitiveType::UInt32:
    Raw(static_cast<uint32_t>(p.AsUnsigned()));
    break;
  case PrimitiveType::Int64:
  case PrimitiveType::TimeSpan:
    Raw(p.AsSigned());
    break;
  case PrimitiveType::UInt64:
  case PrimitiveType::DateTime:
    Raw(p.AsUnsigned());
    break;
  case PrimitiveType::Single:
    Raw(p.AsSingle());
    break;
  case PrimitiveType::Double:
    Raw(p.AsDouble());
    break;
  case PrimitiveType::Char:
    // A Char has no length prefix, so an empty one would leave no bytes and shift every value
    // after it.
    if (p.AsText().empty()) throw std::invalid_argument("NRBF writer: empty Char");
    Bytes(p.AsText().data(), p.AsText().size());
    break;
  case PrimitiveType::Decimal:
    LengthPrefixed(p.AsText());
    break;
  default:
    throw std::invalid_argument(std::string("NRBF writer: no bare form for ") +
                                PrimitiveTypeName(p.type()));
  }
}

void StreamWriter::Boxed(const Primitive& p) {
  // Checked before anything is written, so a refused type leaves no half record behind.
  if (!IsValuePrimitive(p.type())) throw std::invalid_argument("NRBF writer: no boxable primitive");
  Record(RecordType::MemberPrimitiveTyped);
  Byte(static_cast<uint8_t>(p.type()));
  Bare(p);
}

// The caller must follow this with values for exactly length slots, a run from Nulls counting as
// many slots as it covers.
void StreamWriter::SingleArray(int32_t id, int32_t length, const TypeInfo& elementType) {
  LibraryOf(elementType);
  Record(RecordType::BinaryArray);
  I32(id);
  Byte(0); // single
  I32(1);  // rank
  I32(length);
  Byte(static_cast<uint8_t>(elementType.binaryType));
  TypeExtra(elementType);
}

} // namespace platform::nrbf
