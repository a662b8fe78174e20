#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/storage/nrbf/Primitive.h"
#include "platform/storage/nrbf/RecordType.h"
#include "platform/storage/nrbf/TypeInfo.h"

namespace platform::nrbf {

class ClassObject;

// Writes the records of one MS-NRBF stream, one after the other, straight into one buffer. The
// caller decides the order of the records and writes each class's values after its record;
// this class numbers objects and libraries from one counter as .NET does, writes a library
// record just before the first record that names it, spells out a class's member list once
// and makes every later instance of that class a ClassWithId record, and can write equal texts
// once. Writer builds on it for whole graphs; a file of a known shape can use it directly and
// skip building a graph.
//
// Class layouts and texts are kept by address, not copied: they must outlive the writer.
class StreamWriter {
public:
  explicit StreamWriter(size_t expectedBytes = 1024) : out_(std::max<size_t>(expectedBytes, 64)) {}

  int32_t NewId() { return nextId_++; }

  void Header(int32_t rootId);
  void End() { Record(RecordType::MessageEnd); }
  // The bytes written so far; the writer is empty afterwards.
  std::vector<uint8_t> Take() {
    out_.resize(size_);
    size_ = 0;
    return std::move(out_);
  }

  // A class layout: the name, library, member names and member types of `layout` (its values
  // are ignored). Declaring an equal layout again gives the same handle.
  using Layout = uint32_t;
  Layout Declare(const ClassObject& layout);
  // Opens an instance: the full class record the first time the layout is written, else a
  // ClassWithId record that reuses that record's members. The member values follow, in order.
  void ClassRecord(Layout layout, int32_t id);
  // The same for a layout object used for many records: it is declared once and found again by
  // its address, which is quicker than comparing names and members each time.
  void ClassRecord(const ClassObject& layout, int32_t id);

  // A string in a member or array slot. With sharing on, a text written before becomes a
  // MemberReference to it; otherwise a new BinaryObjectString record.
  void Text(std::string_view text);
  void StringRecord(int32_t id, std::string_view text) {
    Record(RecordType::BinaryObjectString);
    I32(id);
    LengthPrefixed(text);
  }
  // Whether Text shares equal texts; on unless turned off.
  void ShareTexts(bool share) { shareTexts_ = share; }
  // The id of a string record with this text, or 0; the first one remembered wins.
  int32_t FindText(std::string_view text) const;
  void RememberText(std::string_view text, int32_t id);

  void Reference(int32_t id) {
    Record(RecordType::MemberReference);
    I32(id);
  }
  void Null() { Record(RecordType::ObjectNull); }
  // A run of null slots in an array, in the shortest records.
  void Nulls(size_t count);

  // Bare values, as members declared Primitive carry them.
  void Boolean(bool v) { Byte(v ? 1 : 0); }
  void Int32(int32_t v) { Raw(v); }
  void Int64(int64_t v) { Raw(v); }
  // Throws std::invalid_argument for a type with no bare form.
  void Bare(const Primitive& p);
  // A MemberPrimitiveTyped record: a primitive where the declared type is Object.
  void Boxed(const Primitive& p);

  // A BinaryArray of one dimension, up to its elements.
  void SingleArray(int32_t id, int32_t length, const TypeInfo& elementType);

  // The pieces records are made of.
  void Record(RecordType t) { Byte(static_cast<uint8_t>(t)); }
  void Byte(uint8_t b) { *Room(1) = b; }
  void I32(int32_t v) { Raw(v); }
  void LengthPrefixed(std::string_view s);
  // The BinaryType's extra information; the library of a Class type must have been written.
  void TypeExtra(const TypeInfo& t);
  // The library's id, writing its record first if this is the first time it is named.
  int32_t Library(const std::string& name);
  void LibraryOf(const TypeInfo& t) {
    if (t.binaryType == BinaryType::Class) Library(t.libraryName);
  }

private:
  template <class T> void Raw(T v) {
    std::memcpy(Room(sizeof(T)), &v, sizeof(T)); // the format is little-endian, as are our targets
  }
  void Bytes(const void* data, size_t n) { std::memcpy(Room(n), data, n); }
  // Where the next `n` bytes go. The buffer is kept at its full size and filled up to `size_`,
  // so a write is a copy with no bookkeeping beyond one comparison.
  uint8_t* Room(size_t n) {
    if (out_.size() - size_ < n) out_.resize(std::max(2 * out_.size(), size_ + n));
    uint8_t* at = out_.data() + size_;
    size_ += n;
    return at;
  }

  struct Known {
    const ClassObject* layout;
    int32_t metadataId; // 0 until the full record is written
  };
  // Open addressing, linear probing; a slot with size == kEmpty is free.
  struct TextSlot {
    uint64_t hash;
    const char* data;
    uint32_t size;
    int32_t id;
  };
  static constexpr uint32_t kEmpty = 0xffffffffu;
  // The index of the slot that holds `text`, or of the free slot where it would go.
  size_t Probe(std::string_view text, uint64_t hash) const;
  void GrowTexts();

  std::vector<uint8_t> out_;
  size_t size_ = 0;
  int32_t nextId_ = 1;
  bool shareTexts_ = true;
  std::vector<Known> layouts_;
  std::unordered_map<std::string_view, std::vector<Layout>> layoutsByName_;
  // Few layouts are used by address, so a short list searched in order is the quick way.
  std::vector<std::pair<const ClassObject*, Layout>> layoutsByAddress_;
  std::unordered_map<std::string, int32_t> libraries_;
  std::vector<TextSlot> texts_;
  size_t textCount_ = 0;
};

} // namespace platform::nrbf
