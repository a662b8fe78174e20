#include "platform/storage/nrbf/Writer.h"

#include <bit>
#include <cstring>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/RecordType.h"
#include "platform/storage/nrbf/StringObject.h"

namespace platform::nrbf {
namespace {

class Emitter {
public:
  explicit Emitter(const Writer::Options& options) : options_(options) {}

  std::vector<uint8_t> Run(const ObjectPtr& root) {
    if (!root) throw std::invalid_argument("NRBF writer: the root is null");
    out_.reserve(1024);
    int32_t rootId = Assign(*root, false);
    queue_.push_back(root.get());
    Record(RecordType::SerializedStreamHeader);
    I32(rootId);
    I32(-1);
    I32(1);
    I32(0);
    while (!queue_.empty()) {
      const Object* next = queue_.front();
      queue_.pop_front();
      WriteObject(*next, ids_.at(next));
    }
    Record(RecordType::MessageEnd);
    return std::move(out_);
  }

private:
  // The class record whose member list later records of the same class may reuse; the graph
  // outlives the writer's run, so pointing into it is safe and saves copying long type names.
  struct Metadata {
    int32_t id;
    const ClassObject* layout;
  };

  void Byte(uint8_t b) { out_.push_back(b); }
  void Record(RecordType t) { Byte(static_cast<uint8_t>(t)); }
  template <class T> void Raw(T v) {
    uint8_t buf[sizeof(T)];
    std::memcpy(buf, &v, sizeof(T)); // the format is little-endian, as are our targets
    out_.insert(out_.end(), buf, buf + sizeof(T));
  }
  void I32(int32_t v) { Raw(v); }

  void String(const std::string& s) {
    if (s.size() > 0x7fffffffu) throw std::invalid_argument("NRBF writer: string too long");
    uint32_t n = static_cast<uint32_t>(s.size());
    while (n >= 0x80) {
      Byte(static_cast<uint8_t>(n | 0x80));
      n >>= 7;
    }
    Byte(static_cast<uint8_t>(n));
    out_.insert(out_.end(), s.begin(), s.end());
  }

  int32_t Assign(const Object& o, bool valueType) {
    int32_t id = nextId_++;
    if (valueType) id = -id;
    ids_.emplace(&o, id);
    if (options_.shareEqualStrings && o.kind() == Object::Kind::String)
      stringIds_.emplace(static_cast<const StringObject&>(o).value, id);
    return id;
  }

  int32_t Library(const std::string& name) {
    auto it = libraries_.find(name);
    if (it != libraries_.end()) return it->second;
    int32_t id = nextId_++;
    libraries_.emplace(name, id);
    Record(RecordType::BinaryLibrary);
    I32(id);
    String(name);
    return id;
  }

  void EnsureLibrary(const TypeInfo& t) {
    if (t.binaryType == BinaryType::Class) Library(t.libraryName);
  }

  void Bare(const Primitive& p) {
    switch (p.type()) {
    case PrimitiveType::Boolean:
      Byte(p.AsBoolean() ? 1 : 0);
      break;
    case PrimitiveType::Byte:
      Byte(static_cast<uint8_t>(p.AsUnsigned()));
      break;
    case PrimitiveType::SByte:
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
      if (p.AsText().empty()) throw std::invalid_argument("NRBF writer: empty Char");
      out_.insert(out_.end(), p.AsText().begin(), p.AsText().end());
      break;
    case PrimitiveType::Decimal:
      String(p.AsText());
      break;
    default:
      throw std::invalid_argument(std::string("NRBF writer: no bare form for ") +
                                  PrimitiveTypeName(p.type()));
    }
  }

  void TypeExtra(const TypeInfo& t) {
    switch (t.binaryType) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
      if (!IsValuePrimitive(t.primitiveType))
        throw std::invalid_argument("NRBF writer: bad primitive member type");
      Byte(static_cast<uint8_t>(t.primitiveType));
      break;
    case BinaryType::SystemClass:
      String(t.className);
      break;
    case BinaryType::Class:
      String(t.className);
      I32(libraries_.at(t.libraryName));
      break;
    default:
      break;
    }
  }

  // `where` names the slot in error messages only; a view keeps the hot path allocation-free.
  void Slot(const Value& v, const TypeInfo& declared, std::string_view where) {
    if (declared.binaryType == BinaryType::Primitive) {
      if (!v.isPrimitive() || v.primitive().type() != declared.primitiveType)
        throw std::invalid_argument("NRBF writer: " + std::string(where) + " needs a bare " +
                                    PrimitiveTypeName(declared.primitiveType));
      Bare(v.primitive());
      return;
    }
    switch (v.kind()) {
    case Value::Kind::Null:
      Record(RecordType::ObjectNull);
      return;
    case Value::Kind::Primitive:
      if (!IsValuePrimitive(v.primitive().type()))
        throw std::invalid_argument("NRBF writer: " + std::string(where) +
                                    " holds no boxable primitive");
      Record(RecordType::MemberPrimitiveTyped);
      Byte(static_cast<uint8_t>(v.primitive().type()));
      Bare(v.primitive());
      return;
    case Value::Kind::Object:
      break;
    }
    const Object& o = *v.object();
    if (auto it = ids_.find(&o); it != ids_.end()) return Reference(it->second);
    if (options_.shareEqualStrings && o.kind() == Object::Kind::String) {
      auto it = stringIds_.find(static_cast<const StringObject&>(o).value);
      if (it != stringIds_.end()) return Reference(it->second);
    }
    if (v.byReference()) {
      Reference(Assign(o, false));
      queue_.push_back(&o);
      return;
    }
    WriteObject(o, Assign(o, o.kind() == Object::Kind::Class));
  }

  void Reference(int32_t id) {
    Record(RecordType::MemberReference);
    I32(id);
  }

  void Slots(const std::vector<Value>& values, const TypeInfo& declared, std::string_view where) {
    for (size_t i = 0; i < values.size();) {
      if (!values[i].isNull()) {
        Slot(values[i], declared, where);
        ++i;
        continue;
      }
      size_t run = 1;
      while (i + run < values.size() && values[i + run].isNull() && run < 0x7fffffff) ++run;
      if (run == 1) {
        Record(RecordType::ObjectNull);
      } else if (run < 256) {
        Record(RecordType::ObjectNullMultiple256);
        Byte(static_cast<uint8_t>(run));
      } else {
        Record(RecordType::ObjectNullMultiple);
        I32(static_cast<int32_t>(run));
      }
      i += run;
    }
  }

  void WriteObject(const Object& o, int32_t id) {
    switch (o.kind()) {
    case Object::Kind::String:
      Record(RecordType::BinaryObjectString);
      I32(id);
      String(static_cast<const StringObject&>(o).value);
      break;
    case Object::Kind::Class:
      WriteClass(static_cast<const ClassObject&>(o), id);
      break;
    case Object::Kind::Array:
      WriteArray(static_cast<const ArrayObject&>(o), id);
      break;
    }
  }

  void WriteClass(const ClassObject& c, int32_t id) {
    int32_t libraryId = c.library ? Library(*c.library) : 0;
    for (auto& m : c.members) EnsureLibrary(m.type);

    auto it = metadata_.find(c.name);
    bool reuse = it != metadata_.end() && it->second.layout->library == c.library &&
                 it->second.layout->members.size() == c.members.size();
    for (size_t i = 0; reuse && i < c.members.size(); ++i) {
      const Member& known = it->second.layout->members[i];
      reuse = known.name == c.members[i].name && known.type == c.members[i].type;
    }

    if (reuse) {
      Record(RecordType::ClassWithId);
      I32(id);
      I32(it->second.id);
    } else {
      Record(c.library ? RecordType::ClassWithMembersAndTypes
                       : RecordType::SystemClassWithMembersAndTypes);
      I32(id);
      String(c.name);
      I32(static_cast<int32_t>(c.members.size()));
      for (auto& m : c.members) String(m.name);
      for (auto& m : c.members) Byte(static_cast<uint8_t>(m.type.binaryType));
      for (auto& m : c.members) TypeExtra(m.type);
      if (c.library) I32(libraryId);
      metadata_.insert_or_assign(std::string_view(c.name), Metadata{id, &c});
    }
    for (auto& m : c.members) Slot(m.value, m.type, m.name);
  }

  void WriteArray(const ArrayObject& a, int32_t id) {
    const std::string_view where = "an array element";
    switch (a.form) {
    case ArrayObject::Form::SinglePrimitive:
      Record(RecordType::ArraySinglePrimitive);
      I32(id);
      I32(static_cast<int32_t>(a.elements.size()));
      if (a.elementType.binaryType != BinaryType::Primitive ||
          !IsValuePrimitive(a.elementType.primitiveType))
        throw std::invalid_argument("NRBF writer: bad primitive array type");
      Byte(static_cast<uint8_t>(a.elementType.primitiveType));
      for (auto& e : a.elements) Slot(e, a.elementType, where);
      return;
    case ArrayObject::Form::SingleObject:
      Record(RecordType::ArraySingleObject);
      I32(id);
      I32(static_cast<int32_t>(a.elements.size()));
      Slots(a.elements, TypeInfo::Object(), where);
      return;
    case ArrayObject::Form::SingleString:
      Record(RecordType::ArraySingleString);
      I32(id);
      I32(static_cast<int32_t>(a.elements.size()));
      for (auto& e : a.elements)
        if (e.isPrimitive() || (e.isObject() && !e.AsString()))
          throw std::invalid_argument("NRBF writer: a string array holds a non-string");
      Slots(a.elements, TypeInfo::String(), where);
      return;
    case ArrayObject::Form::Binary:
      break;
    }

    bool offset = a.shape == ArrayShape::SingleOffset || a.shape == ArrayShape::JaggedOffset ||
                  a.shape == ArrayShape::RectangularOffset;
    if (a.lengths.empty() || (offset && a.lowerBounds.size() != a.lengths.size()))
      throw std::invalid_argument("NRBF writer: array lengths and bounds disagree");
    uint64_t count = 1;
    for (int32_t len : a.lengths) {
      if (len < 0) throw std::invalid_argument("NRBF writer: negative array length");
      count *= static_cast<uint64_t>(len);
      if (count > 0x7fffffff) throw std::invalid_argument("NRBF writer: array too large");
    }
    if (count != a.elements.size())
      throw std::invalid_argument("NRBF writer: array holds " + std::to_string(a.elements.size()) +
                                  " elements for " + std::to_string(count) + " slots");
    EnsureLibrary(a.elementType);
    Record(RecordType::BinaryArray);
    I32(id);
    Byte(static_cast<uint8_t>(a.shape));
    I32(static_cast<int32_t>(a.lengths.size()));
    for (int32_t len : a.lengths) I32(len);
    if (offset)
      for (int32_t b : a.lowerBounds) I32(b);
    Byte(static_cast<uint8_t>(a.elementType.binaryType));
    TypeExtra(a.elementType);
    if (a.elementType.binaryType == BinaryType::Primitive) {
      for (auto& e : a.elements) Slot(e, a.elementType, where);
    } else {
      Slots(a.elements, a.elementType, where);
    }
  }

  const Writer::Options& options_;
  std::vector<uint8_t> out_;
  int32_t nextId_ = 1;
  std::unordered_map<const Object*, int32_t> ids_;
  std::unordered_map<std::string, int32_t> stringIds_;
  std::unordered_map<std::string, int32_t> libraries_;
  std::unordered_map<std::string_view, Metadata> metadata_;
  std::deque<const Object*> queue_;
};

} // namespace

std::vector<uint8_t> Writer::Write(const ObjectPtr& root) { return Write(root, Options{}); }

std::vector<uint8_t> Writer::Write(const ObjectPtr& root, const Options& options) {
  return Emitter(options).Run(root);
}

} // namespace platform::nrbf
