/*
 * Turns an object graph into stream records. A queue starts with the root, and each record written
 * may number further objects and append them for the loop to reach. Slot picks the form of one
 * value (bare, null, boxed, reference or nested record), while WriteObject and WriteArray call it
 * for their contents, so objects in place recurse and referenced ones wait. The id map they share
 * turns an object met again into a reference. Each Write uses a new emitter, because ids and queue
 * belong to one stream.
 */
#include "platform/storage/nrbf/Writer.h"

#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/StreamWriter.h"
#include "platform/storage/nrbf/StringObject.h"

namespace platform::nrbf {
namespace {

// Walks the graph breadth first over references: an object held by reference is numbered where
// it is first met and written after the record that met it, in the order met.
class Emitter {
public:
  explicit Emitter(const Writer::Options& options) : options_(options) {
    out_.ShareTexts(options.shareEqualStrings);
  }

  std::vector<uint8_t> Run(const ObjectPtr& root) {
    if (!root) throw std::invalid_argument("NRBF writer: the root is null");
    // The header carries the root's id, so it is assigned before anything is written. Passing
    // false keeps it positive even when the root is a class.
    int32_t rootId = Assign(*root, false);
    queue_.push_back({root.get(), rootId});
    out_.Header(rootId);
    // Walks by index because WriteObject appends to the queue while the loop runs, which can
    // reallocate it; the entry is copied for the same reason. The loop ends once the records add
    // no more objects.
    for (size_t next = 0; next < queue_.size(); ++next) {
      Pending p = queue_[next];
      WriteObject(*p.object, p.id);
    }
    out_.End();
    return out_.Take();
  }

private:
  // The pointer does not own its object: the caller's graph has to stay alive and unchanged until
  // Run returns.
  struct Pending {
    const Object* object;
    int32_t id;
  };

  // Records the id before the object's contents are written, so a cycle leading back to it finds
  // the id and becomes a reference instead of endless recursion. With valueType set, a new id of 7
  // is stored as -7.
  int32_t Assign(const Object& o, bool valueType) {
    int32_t id = out_.NewId();
    if (valueType) id = -id;
    ids_.emplace(&o, id);
    if (options_.shareEqualStrings && o.kind() == Object::Kind::String)
      out_.RememberText(static_cast<const StringObject&>(o).value, id);
    return id;
  }

  // `where` names the slot in error messages only; a view keeps the hot path allocation-free.
  void Slot(const Value& v, const TypeInfo& declared, std::string_view where) {
    // A bare value carries no type tag, so a reader knows its width only from the declaration. A
    // null or another primitive type therefore throws: an Int32 slot does not take an Int64.
    if (declared.binaryType == BinaryType::Primitive) {
      if (!v.isPrimitive() || v.primitive().type() != declared.primitiveType)
        throw std::invalid_argument("NRBF writer: " + std::string(where) + " needs a bare " +
                                    PrimitiveTypeName(declared.primitiveType));
      out_.Bare(v.primitive());
      return;
    }
    switch (v.kind()) {
    case Value::Kind::Null:
      out_.Null();
      return;
    case Value::Kind::Primitive:
      if (!IsValuePrimitive(v.primitive().type()))
        throw std::invalid_argument("NRBF writer: " + std::string(where) +
                                    " holds no boxable primitive");
      out_.Boxed(v.primitive());
      return;
    case Value::Kind::Object:
      break;
    }
    const Object& o = *v.object();
    // Identity comes first: an object already numbered is referred to even if this value asks for
    // it in place.
    if (auto it = ids_.find(&o); it != ids_.end()) return out_.Reference(it->second);
    // Zero from FindText means the text is new. Two separate string objects holding "abc" give one
    // record and one reference; the first may still be waiting in the queue, since its id is fixed
    // when assigned.
    if (options_.shareEqualStrings && o.kind() == Object::Kind::String)
      if (int32_t known = out_.FindText(static_cast<const StringObject&>(o).value))
        return out_.Reference(known);
    if (v.byReference()) {
      int32_t id = Assign(o, false);
      out_.Reference(id);
      queue_.push_back({&o, id});
      return;
    }
    // In place, only classes get a negative id; strings and arrays keep a positive one.
    WriteObject(o, Assign(o, o.kind() == Object::Kind::Class));
  }

  // Array slots: runs of nulls become one record.
  void Slots(const std::vector<Value>& values, const TypeInfo& declared, std::string_view where) {
    for (size_t i = 0; i < values.size();) {
      if (!values[i].isNull()) {
        Slot(values[i], declared, where);
        ++i;
        continue;
      }
      // For a, null, null, null, b the run grows to 3, one record covers it, and i moves from 1 to
      // 4, where b is written as a slot.
      size_t run = 1;
      while (i + run < values.size() && values[i + run].isNull()) ++run;
      out_.Nulls(run);
      i += run;
    }
  }

  void WriteObject(const Object& o, int32_t id) {
    switch (o.kind()) {
    case Object::Kind::String:
      out_.StringRecord(id, static_cast<const StringObject&>(o).value);
      break;
    case Object::Kind::Class: {
      const auto& c = static_cast<const ClassObject&>(o);
      out_.ClassRecord(out_.Declare(c), id);
      // An object held in place is written whole, with its own members, before the next member
      // starts.
      for (auto& m : c.members) Slot(m.value, m.type, m.name);
      break;
    }
    case Object::Kind::Array:
      WriteArray(static_cast<const ArrayObject&>(o), id);
      break;
    }
  }

  void WriteArray(const ArrayObject& a, int32_t id) {
    const std::string_view where = "an array element";
    const auto length = static_cast<int32_t>(a.elements.size());
    switch (a.form) {
    case ArrayObject::Form::SinglePrimitive:
      if (a.elementType.binaryType != BinaryType::Primitive ||
          !IsValuePrimitive(a.elementType.primitiveType))
        throw std::invalid_argument("NRBF writer: bad primitive array type");
      out_.Record(RecordType::ArraySinglePrimitive);
      out_.I32(id);
      out_.I32(length);
      out_.Byte(static_cast<uint8_t>(a.elementType.primitiveType));
      for (auto& e : a.elements) Slot(e, a.elementType, where);
      return;
    case ArrayObject::Form::SingleObject:
      out_.Record(RecordType::ArraySingleObject);
      out_.I32(id);
      out_.I32(length);
      // Declared as Object, so each primitive element is boxed and carries its own type.
      Slots(a.elements, TypeInfo::Object(), where);
      return;
    case ArrayObject::Form::SingleString:
      // Slot does not compare objects or boxed primitives with a String declaration, so the
      // elements are checked here, before the record starts. Nulls are allowed.
      for (auto& e : a.elements)
        if (e.isPrimitive() || (e.isObject() && !e.AsString()))
          throw std::invalid_argument("NRBF writer: a string array holds a non-string");
      out_.Record(RecordType::ArraySingleString);
      out_.I32(id);
      out_.I32(length);
      Slots(a.elements, TypeInfo::String(), where);
      return;
    case ArrayObject::Form::Binary:
      break;
    }

    bool offset = a.shape == ArrayShape::SingleOffset || a.shape == ArrayShape::JaggedOffset ||
                  a.shape == ArrayShape::RectangularOffset;
    if (a.lengths.empty() || (offset && a.lowerBounds.size() != a.lengths.size()))
      throw std::invalid_argument("NRBF writer: array lengths and bounds disagree");
    // The limit is tested after each factor, so both operands stay below 2^31 and the 64-bit
    // product cannot overflow. Lengths {2, 3} need 6 elements, {0, 5} need none, and {65536,
    // 65536} throws.
    uint64_t count = 1;
    for (int32_t len : a.lengths) {
      if (len < 0) throw std::invalid_argument("NRBF writer: negative array length");
      count *= static_cast<uint64_t>(len);
      if (count > 0x7fffffff) throw std::invalid_argument("NRBF writer: array too large");
    }
    if (count != a.elements.size())
      throw std::invalid_argument("NRBF writer: array holds " + std::to_string(a.elements.size()) +
                                  " elements for " + std::to_string(count) + " slots");
    // Has to come before the record type: a library record is a record of its own and cannot stand
    // inside the array's.
    out_.LibraryOf(a.elementType);
    out_.Record(RecordType::BinaryArray);
    out_.I32(id);
    out_.Byte(static_cast<uint8_t>(a.shape));
    out_.I32(static_cast<int32_t>(a.lengths.size()));
    for (int32_t len : a.lengths) out_.I32(len);
    if (offset)
      for (int32_t b : a.lowerBounds) out_.I32(b);
    out_.Byte(static_cast<uint8_t>(a.elementType.binaryType));
    out_.TypeExtra(a.elementType);
    // Primitive elements go through Slot one at a time, so a null among them throws instead of
    // joining a run of nulls.
    if (a.elementType.binaryType == BinaryType::Primitive) {
      for (auto& e : a.elements) Slot(e, a.elementType, where);
    } else {
      Slots(a.elements, a.elementType, where);
    }
  }

  // Held by reference, so the options must outlive the emitter. The temporary in the one-argument
  // Write lasts until the bytes are returned.
  const Writer::Options& options_;
  StreamWriter out_;
  // Keyed by address: equal contents in two objects still count as two objects here.
  std::unordered_map<const Object*, int32_t> ids_;
  std::vector<Pending> queue_;
};

} // namespace

std::vector<uint8_t> Writer::Write(const ObjectPtr& root) { return Write(root, Options{}); }

std::vector<uint8_t> Writer::Write(const ObjectPtr& root, const Options& options) {
  return Emitter(options).Run(root);
}

} // namespace platform::nrbf
