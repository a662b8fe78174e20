/*
 * Parses an NRBF byte stream into a graph of linked objects in two passes. The first reads records
 * front to back, gives each object a place in a list and a table entry for its id, and lets a
 * reference only note the id it names, since that object may come later. The second walks the
 * objects, refuses cycles and overlong chains, and puts the real object into each reference. Class
 * layouts and library names are kept by id for later records. Array sizes are weighed against the
 * bytes left or a slot budget before room is reserved.
 */
#include "platform/storage/nrbf/Reader.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/storage/nrbf/ArrayObject.h"
#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/RecordType.h"
#include "platform/storage/nrbf/StringObject.h"

namespace platform::nrbf {
namespace {

// Object and metadata ids to indexes. Writers number objects 1, 2, 3... and value-type
// records -1, -2, -3..., so ids up to `dense` either way are looked up by position, which
// also keeps neighbouring ids in neighbouring memory; any other id goes to a hash map. Every
// record takes at least five bytes, so `dense` at a fifth of the input covers any stream
// numbered that way while bounding the memory by the input's size.
class IdTable {
public:
  explicit IdTable(size_t dense) : dense_(std::max<size_t>(dense, 16)) {}

  // False when the id is there already.
  bool Insert(int32_t id, uint32_t index) {
    if (!IsDense(id)) return sparse_.emplace(id, index).second;
    std::vector<uint32_t>& side = Side(id);
    const size_t at = Position(id);
    // Grows by doubling, at least to `at` and at most to `dense_ + 1` slots, which is enough
    // because a dense position never passes `dense_`. With `dense_` 16, ids 1, 2, 4, 8 and 16 in
    // turn grow the side to 2, 4, 8, 16 and 17 slots.
    if (at >= side.size())
      side.resize(std::min<size_t>(std::max<size_t>(2 * side.size(), at + 1), dense_ + 1), kNone);
    if (side[at] != kNone) return false;
    side[at] = index;
    return true;
  }
  // The index, or kNone.
  uint32_t Get(int32_t id) const {
    if (!IsDense(id)) {
      auto it = sparse_.find(id);
      return it == sparse_.end() ? kNone : it->second;
    }
    const std::vector<uint32_t>& side = id > 0 ? positive_ : negative_;
    const size_t at = Position(id);
    return at < side.size() ? side[at] : kNone;
  }

  static constexpr uint32_t kNone = 0xffffffffu;

private:
  static size_t Position(int32_t id) {
    // Widened before negating, because the negative of the smallest int32_t does not fit in 32
    // bits: its position is 2147483648.
    return id > 0 ? static_cast<size_t>(id) : static_cast<size_t>(-static_cast<int64_t>(id));
  }
  bool IsDense(int32_t id) const { return id != 0 && Position(id) <= dense_; }
  std::vector<uint32_t>& Side(int32_t id) { return id > 0 ? positive_ : negative_; }

  size_t dense_;
  std::vector<uint32_t> positive_, negative_;
  std::unordered_map<int32_t, uint32_t> sparse_;
};

} // namespace

// One parse of one input, used once: Run moves `pos_` through the bytes and fills the tables, and
// nothing resets them. The input and the limits are referred to, not copied, so both must outlive
// the parser.
class Reader::Parser {
public:
  // The budget for non-primitive array slots grows with the input: 1000 bytes add 2000 slots to
  // the fixed allowance. The id tables take a fifth of the input's size as their dense range.
  Parser(std::span<const uint8_t> in, const Limits& limits)
      : in_(in), limits_(limits), slotBudget_(limits.nullSlotAllowance + 2 * in.size()),
        ids_(in.size() / 5), metadataIds_(in.size() / 5) {
    objects_.reserve(in.size() / 32);
  }

  // Reads the header, then top-level records until MessageEnd, then links the graph. Records
  // nested in a class or an array are consumed while that record is read, so this loop does not
  // see them.
  ObjectPtr Run() {
    if (U8("header record type") != static_cast<uint8_t>(RecordType::SerializedStreamHeader))
      Fail("not an NRBF stream: the first record is not a SerializedStreamHeader");
    int32_t rootId = I32("root id");
    I32("header id");
    int32_t major = I32("major version");
    int32_t minor = I32("minor version");
    if (major != 1 || minor != 0)
      Fail("unsupported format version " + std::to_string(major) + "." + std::to_string(minor));

    for (;;) {
      size_t at = pos_;
      uint8_t t = U8("record type");
      if (t == static_cast<uint8_t>(RecordType::MessageEnd)) break;
      if (t == static_cast<uint8_t>(RecordType::BinaryLibrary)) {
        ReadLibrary();
        continue;
      }
      if (!IsObjectRecord(t)) FailAt(at, "unexpected record type " + std::to_string(t));
      ReadObjectRecord(t, at);
    }
    // Like .NET, stop at MessageEnd: a stream may carry more after the graph.

    uint32_t root = ids_.Get(rootId);
    if (root == IdTable::kNone)
      throw std::runtime_error("NRBF: the root object id " + std::to_string(rootId) +
                               " names no record");
    CheckAndResolve();
    return objects_[root];
  }

private:
  // The layout one class record spells out, shared by the ClassWithId records that name it.
  // `names` and `types` run in parallel. When `typesKnown` is false the record gave no types, and
  // `types` is filled with Object.
  struct Metadata {
    std::string name;
    std::optional<std::string> library;
    std::vector<std::string> names;
    std::vector<TypeInfo> types;
    bool typesKnown;
  };

  // Keeps the nesting of records within records bounded, so hostile input cannot exhaust the
  // stack.
  struct DepthGuard {
    DepthGuard(Parser& p) : parser(p) {
      if (++parser.depth_ > parser.limits_.maxDepth)
        parser.Fail("records nested deeper than " + std::to_string(parser.limits_.maxDepth));
    }
    ~DepthGuard() { --parser.depth_; }
    Parser& parser;
  };

  [[noreturn]] void FailAt(size_t at, const std::string& what) const {
    throw std::runtime_error("NRBF: " + what + " (at byte " + std::to_string(at) + ")");
  }
  [[noreturn]] void Fail(const std::string& what) const { FailAt(pos_, what); }

  size_t Left() const { return in_.size() - pos_; }
  void Need(size_t n, const char* what) const {
    if (Left() < n)
      Fail(std::string("truncated ") + what + ": needs " + std::to_string(n) + " bytes, " +
           std::to_string(Left()) + " left");
  }

  template <class T> T Raw(const char* what) {
    Need(sizeof(T), what);
    T v;
    std::memcpy(&v, in_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  uint8_t U8(const char* what) { return Raw<uint8_t>(what); }
  int32_t I32(const char* what) { return Raw<int32_t>(what); }

  // A count that must be zero or more and, at `minBytesEach`, fit in what is left.
  int32_t Count(const char* what, size_t minBytesEach) {
    size_t at = pos_;
    int32_t n = I32(what);
    if (n < 0) FailAt(at, std::string("negative ") + what + " " + std::to_string(n));
    if (static_cast<uint64_t>(n) * minBytesEach > Left())
      FailAt(at, std::string(what) + " " + std::to_string(n) + " exceeds the " +
                     std::to_string(Left()) + " bytes left");
    return n;
  }

  // Reads a length prefix of seven bits a byte, lowest first, where a set high bit means another
  // byte follows, then that many bytes of text. The prefix AC 02 gives 0x2c + (2 << 7) = 300.
  std::string String(const char* what) {
    size_t at = pos_;
    uint32_t len = 0;
    for (int i = 0;; ++i) {
      uint8_t b = U8(what);
      // A fifth byte may add only bits 28 to 30. This keeps the length below 2^31 and, as the high
      // bit must then be clear, also ends the loop.
      if (i == 4 && b > 0x07) FailAt(at, std::string("bad length prefix of ") + what);
      len |= static_cast<uint32_t>(b & 0x7f) << (7 * i);
      if (!(b & 0x80)) break;
    }
    Need(len, what);
    std::string s(reinterpret_cast<const char*>(in_.data() + pos_), len);
    pos_ += len;
    return s;
  }

  // The record types that define an object and carry its id. ReadObjectRecord depends on this
  // test, since its default case takes whatever is left to be an array.
  static bool IsObjectRecord(uint8_t t) { return (t >= 1 && t <= 7) || (t >= 15 && t <= 17); }

  void ReadLibrary() {
    size_t at = pos_;
    int32_t id = I32("library id");
    std::string name = String("library name");
    if (id <= 0) FailAt(at, "library id " + std::to_string(id) + " is not positive");
    if (!libraries_.emplace(id, std::move(name)).second)
      FailAt(at, "library id " + std::to_string(id) + " defined twice");
  }

  const std::string& Library(int32_t id) {
    auto it = libraries_.find(id);
    if (it == libraries_.end()) Fail("library id " + std::to_string(id) + " names no library");
    return it->second;
  }

  // Gives the object the next place in `objects_` and ties its id to that place. Callers do this
  // before reading members or elements, so a container comes before the objects nested in it. A
  // repeated id is refused before the object is stored.
  void Register(int32_t id, const ObjectPtr& o, size_t at) {
    if (id == 0) FailAt(at, "object id 0");
    o->id = id;
    if (!ids_.Insert(id, static_cast<uint32_t>(objects_.size())))
      FailAt(at, "object id " + std::to_string(id) + " used twice");
    objects_.push_back(o);
  }

  PrimitiveType ValuePrimitiveType(const char* what) {
    size_t at = pos_;
    auto t = static_cast<PrimitiveType>(U8(what));
    if (!IsValuePrimitive(t))
      FailAt(at, "bad primitive type " + std::to_string(static_cast<int>(t)));
    return t;
  }

  // Reads what follows a binary type in the stream: a primitive type, a class name, or a class
  // name and a library id. The other kinds have nothing more, so reading on for them would eat
  // bytes of the next item.
  TypeInfo TypeExtra(BinaryType b) {
    TypeInfo t;
    t.binaryType = b;
    switch (b) {
    case BinaryType::Primitive:
    case BinaryType::PrimitiveArray:
      t.primitiveType = ValuePrimitiveType("primitive type");
      break;
    case BinaryType::SystemClass:
      t.className = String("class name");
      break;
    case BinaryType::Class:
      t.className = String("class name");
      t.libraryName = Library(I32("library id"));
      break;
    default:
      break;
    }
    return t;
  }

  BinaryType ReadBinaryType() {
    size_t at = pos_;
    uint8_t b = U8("binary type");
    if (b > 7) FailAt(at, "bad binary type " + std::to_string(b));
    return static_cast<BinaryType>(b);
  }

  Primitive Bare(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Boolean:
      return Primitive::Boolean(U8("Boolean") != 0);
    case PrimitiveType::Byte:
      return Primitive::Unsigned(t, U8("Byte"));
    case PrimitiveType::SByte:
      return Primitive::Signed(t, Raw<int8_t>("SByte"));
    case PrimitiveType::Int16:
      return Primitive::Signed(t, Raw<int16_t>("Int16"));
    case PrimitiveType::UInt16:
      return Primitive::Unsigned(t, Raw<uint16_t>("UInt16"));
    case PrimitiveType::Int32:
      return Primitive::Int32(Raw<int32_t>("Int32"));
    case PrimitiveType::UInt32:
      return Primitive::Unsigned(t, Raw<uint32_t>("UInt32"));
    case PrimitiveType::Int64:
      return Primitive::Int64(Raw<int64_t>("Int64"));
    case PrimitiveType::TimeSpan:
      return Primitive::Signed(t, Raw<int64_t>("TimeSpan"));
    case PrimitiveType::UInt64:
      return Primitive::Unsigned(t, Raw<uint64_t>("UInt64"));
    case PrimitiveType::DateTime:
      return Primitive::Unsigned(t, Raw<uint64_t>("DateTime"));
    case PrimitiveType::Single:
      return Primitive::Single(Raw<float>("Single"));
    case PrimitiveType::Double:
      return Primitive::Double(Raw<double>("Double"));
    case PrimitiveType::Decimal:
      return Primitive::Text(t, String("Decimal"));
    case PrimitiveType::Char: {
      // The lead byte tells the length: 0x41 stands alone, while 0xe2 announces three bytes, so
      // two more are needed. The text is copied from `at` so that it includes the lead byte.
      size_t at = pos_;
      uint8_t lead = U8("Char");
      size_t n = lead < 0x80             ? 1
                 : (lead & 0xe0) == 0xc0 ? 2
                 : (lead & 0xf0) == 0xe0 ? 3
                 : (lead & 0xf8) == 0xf0 ? 4
                                         : 0;
      if (n == 0) FailAt(at, "bad UTF-8 lead byte of a Char");
      Need(n - 1, "Char");
      std::string s(reinterpret_cast<const char*>(in_.data() + at), n);
      pos_ = at + n;
      return Primitive::Text(t, std::move(s));
    }
    default:
      break;
    }
    Fail("bad primitive type " + std::to_string(static_cast<int>(t)));
  }

  // Smallest number of bytes one bare value of the type takes.
  static size_t BareSize(PrimitiveType t) {
    switch (t) {
    case PrimitiveType::Int16:
    case PrimitiveType::UInt16:
      return 2;
    case PrimitiveType::Int32:
    case PrimitiveType::UInt32:
    case PrimitiveType::Single:
      return 4;
    case PrimitiveType::Int64:
    case PrimitiveType::UInt64:
    case PrimitiveType::Double:
    case PrimitiveType::TimeSpan:
    case PrimitiveType::DateTime:
      return 8;
    default:
      return 1;
    }
  }

  // The value stays without an object until CheckAndResolve, which takes a non-zero `pendingId_`
  // as the sign of an open reference. Id 0 would look already resolved, so it is refused here.
  Value Reference(int32_t id, size_t at) {
    if (id == 0) FailAt(at, "reference to object id 0");
    Value v;
    v.kind_ = Value::Kind::Object;
    v.byReference_ = true;
    v.pendingId_ = id;
    return v;
  }

  // One member or element whose declared type is not a bare primitive.
  Value Slot() {
    // Loops because library records may stand before the value; each is stored and reading goes
    // on.
    for (;;) {
      size_t at = pos_;
      uint8_t t = U8("record type");
      switch (static_cast<RecordType>(t)) {
      case RecordType::BinaryLibrary:
        ReadLibrary();
        continue;
      case RecordType::ObjectNull:
        return {};
      case RecordType::MemberPrimitiveTyped:
        return Value::Of(Bare(ValuePrimitiveType("primitive type")));
      case RecordType::MemberReference:
        return Reference(I32("reference id"), at);
      default:
        break;
      }
      if (!IsObjectRecord(t))
        FailAt(at, "unexpected record type " + std::to_string(t) + " in a member or element");
      return Value::Inline(ReadObjectRecord(t, at));
    }
  }

  // A declared primitive is written bare, with no record type, so the declaration alone decides
  // how its bytes are read. Slot() would take its first byte for a record type.
  Value Slot(const TypeInfo& declared) {
    if (declared.binaryType == BinaryType::Primitive)
      return Value::Of(Bare(declared.primitiveType));
    return Slot();
  }

  ObjectPtr ReadObjectRecord(uint8_t t, size_t at) {
    DepthGuard guard(*this);
    switch (static_cast<RecordType>(t)) {
    case RecordType::BinaryObjectString: {
      int32_t id = I32("string id");
      auto s = std::make_shared<StringObject>(String("string"));
      Register(id, s, at);
      return s;
    }
    case RecordType::ClassWithId:
    case RecordType::SystemClassWithMembers:
    case RecordType::ClassWithMembers:
    case RecordType::SystemClassWithMembersAndTypes:
    case RecordType::ClassWithMembersAndTypes:
      return ReadClass(static_cast<RecordType>(t), at);
    default:
      return ReadArray(static_cast<RecordType>(t), at);
    }
  }

  ObjectPtr ReadClass(RecordType t, size_t at) {
    int32_t id = I32("object id");
    // Owned by metadata_, whose growth moves no Metadata, so it stays valid while nested records
    // are read.
    const Metadata* meta = nullptr;
    if (t == RecordType::ClassWithId) {
      // Only a record that spells out its layout enters `metadataIds_`, so this has to be the id
      // of such a record and not that of another ClassWithId.
      int32_t metadataId = I32("metadata id");
      uint32_t known = metadataId == 0 ? IdTable::kNone : metadataIds_.Get(metadataId);
      if (known == IdTable::kNone)
        FailAt(at, "ClassWithId refers to metadata id " + std::to_string(metadataId) +
                       " of no earlier class record");
      meta = metadata_[known].get();
    } else {
      auto m = std::make_unique<Metadata>();
      m->name = String("class name");
      int32_t count = Count("member count", 1);
      m->names.reserve(count);
      for (int32_t i = 0; i < count; ++i) m->names.push_back(String("member name"));
      m->typesKnown = t == RecordType::SystemClassWithMembersAndTypes ||
                      t == RecordType::ClassWithMembersAndTypes;
      if (m->typesKnown) {
        Need(count, "member types");
        // The kinds of all members come first and their extra data after, hence two loops. For an
        // Int32 and a string member, the stream holds both kind bytes and only then the primitive
        // type of the first.
        std::vector<BinaryType> kinds;
        kinds.reserve(count);
        for (int32_t i = 0; i < count; ++i) kinds.push_back(ReadBinaryType());
        m->types.reserve(count);
        for (BinaryType b : kinds) m->types.push_back(TypeExtra(b));
      } else {
        // Without declared types each member is read as a full record, because the Object type
        // sends Slot(declared) on to Slot().
        m->types.assign(count, TypeInfo::Object());
      }
      if (t == RecordType::ClassWithMembers || t == RecordType::ClassWithMembersAndTypes)
        m->library = Library(I32("library id"));
      meta = m.get();
      // `m` ends with this block, so the layout needs another owner until its id is registered.
      // Moving the pointer leaves the Metadata in place, and `meta` stays valid.
      pendingMetadata_ = std::move(m);
    }

    auto c = std::make_shared<ClassObject>(meta->name, meta->library);
    c->memberTypesKnown = meta->typesKnown;
    Register(id, c, at);
    // Register has refused a repeated id, so each id names one class record.
    if (t != RecordType::ClassWithId) {
      // Done before the members are read, so a nested object of the same class can already name
      // this layout. It also frees `pendingMetadata_` for the layouts of nested records.
      metadataIds_.Insert(id, static_cast<uint32_t>(metadata_.size()));
      metadata_.push_back(std::move(pendingMetadata_));
    }
    // Every value takes at least one byte.
    if (meta->names.size() > Left()) Fail("class " + meta->name + " has more members than bytes");
    c->members.reserve(meta->names.size());
    for (size_t i = 0; i < meta->names.size(); ++i)
      c->members.push_back({meta->names[i], meta->types[i], Slot(meta->types[i])});
    return c;
  }

  // One budget serves all the non-primitive arrays of the stream, so many long arrays of nulls
  // cannot each claim the full amount. Checking before subtracting keeps the unsigned budget from
  // wrapping.
  void TakeSlots(uint64_t n, size_t at) {
    if (n > slotBudget_) FailAt(at, "arrays declare more slots than the stream can fill");
    slotBudget_ -= n;
  }

  void ReadElements(ArrayObject& a, uint64_t count, size_t at) {
    const TypeInfo& type = a.elementType;
    if (type.binaryType == BinaryType::Primitive) {
      if (count * BareSize(type.primitiveType) > Left())
        FailAt(at, "array of " + std::to_string(count) + " " +
                       PrimitiveTypeName(type.primitiveType) + " exceeds the bytes left");
      a.elements.reserve(count);
      for (uint64_t i = 0; i < count; ++i)
        a.elements.push_back(Value::Of(Bare(type.primitiveType)));
      return;
    }
    TakeSlots(count, at);
    a.elements.reserve(count);
    // Counts filled slots, not records, since one record can fill many: ten slots may come from a
    // string, a run of eight nulls and another string.
    while (a.elements.size() < count) {
      size_t here = pos_;
      uint8_t t = U8("record type");
      uint64_t run = 0;
      if (t == static_cast<uint8_t>(RecordType::ObjectNullMultiple256)) {
        run = U8("null count");
      } else if (t == static_cast<uint8_t>(RecordType::ObjectNullMultiple)) {
        int32_t n = I32("null count");
        // A negative count becomes 0, which the check below refuses together with an empty run.
        run = n < 0 ? 0 : static_cast<uint64_t>(n);
      } else {
        // Puts the type byte back, since Slot reads it itself.
        --pos_;
        a.elements.push_back(Slot());
        continue;
      }
      if (run == 0 || run > count - a.elements.size())
        FailAt(here, "a run of " + std::to_string(run) + " nulls does not fit the array");
      a.elements.resize(a.elements.size() + run);
    }
  }

  ObjectPtr ReadArray(RecordType t, size_t at) {
    auto a = std::make_shared<ArrayObject>();
    int32_t id = I32("array id");
    if (t == RecordType::BinaryArray) {
      a->form = ArrayObject::Form::Binary;
      size_t shapeAt = pos_;
      uint8_t shape = U8("array type");
      if (shape > 5) FailAt(shapeAt, "bad binary array type " + std::to_string(shape));
      a->shape = static_cast<ArrayShape>(shape);
      size_t rankAt = pos_;
      int32_t rank = I32("rank");
      if (rank < 1 || rank > 32) FailAt(rankAt, "bad array rank " + std::to_string(rank));
      uint64_t count = 1;
      for (int32_t i = 0; i < rank; ++i) {
        size_t lenAt = pos_;
        int32_t len = I32("array length");
        if (len < 0) FailAt(lenAt, "negative array length " + std::to_string(len));
        a->lengths.push_back(len);
        // `count` is below 2^31 before each step, so the 64-bit product cannot overflow before it
        // is checked. Lengths 3 and 4 give 12 elements, kept in one flat vector.
        count *= static_cast<uint64_t>(len);
        if (count > 0x7fffffff) FailAt(lenAt, "array has more than 2^31 elements");
      }
      // Shapes 3 to 5 carry one lower bound for each dimension after the lengths; for the others
      // the stream has none to read.
      if (shape >= 3)
        for (int32_t i = 0; i < rank; ++i) a->lowerBounds.push_back(I32("lower bound"));
      a->elementType = TypeExtra(ReadBinaryType());
      Register(id, a, at);
      ReadElements(*a, count, at);
      return a;
    }

    // Runs of nulls make a long array cheap in bytes, so the length is checked when the
    // elements are read: primitives against the bytes left, other slots against the budget.
    int32_t length = Count("array length", 0);
    a->lengths = {length};
    if (t == RecordType::ArraySinglePrimitive) {
      a->form = ArrayObject::Form::SinglePrimitive;
      a->elementType = TypeInfo::Primitive(ValuePrimitiveType("primitive type"));
    } else if (t == RecordType::ArraySingleObject) {
      a->form = ArrayObject::Form::SingleObject;
      a->elementType = TypeInfo::Object();
    } else {
      a->form = ArrayObject::Form::SingleString;
      a->elementType = TypeInfo::String();
    }
    Register(id, a, at);
    ReadElements(*a, static_cast<uint64_t>(length), at);
    return a;
  }

  // Lets CheckAndResolve treat classes and arrays alike, as numbered slots. A string has none and
  // so ends a chain. SlotAt may be called only with an index below this count.
  static size_t SlotCount(const Object& o) {
    if (o.kind() == Object::Kind::Class) return static_cast<const ClassObject&>(o).members.size();
    if (o.kind() == Object::Kind::Array) return static_cast<const ArrayObject&>(o).elements.size();
    return 0;
  }
  static Value& SlotAt(Object& o, size_t i) {
    if (o.kind() == Object::Kind::Class) return static_cast<ClassObject&>(o).members[i].value;
    return static_cast<ArrayObject&>(o).elements[i];
  }

  // The index of the object a slot holds or refers to, or kNone.
  uint32_t Target(const Value& v) const {
    if (!v.isObject()) return IdTable::kNone;
    // An inline value already has its object, and Register gave that object a unique non-zero id,
    // so both cases can go through the same table.
    const int32_t id = v.pendingId_ != 0 ? v.pendingId_ : v.object_->id;
    uint32_t index = ids_.Get(id);
    if (index == IdTable::kNone)
      throw std::runtime_error("NRBF: a reference names object id " + std::to_string(id) +
                               ", which no record defines");
    return index;
  }

  // Refuses cycles (the model holds none, and freeing one would leak) and chains longer than
  // the depth limit, so that walking or freeing the graph cannot exhaust the stack, and turns
  // each reference into its object. Depth-first and iterative; each object's longest chain is
  // worked out once from its children's, so the whole pass is linear. A reference is resolved
  // only once the object it names is finished, so resolved references never close a cycle, even
  // when the pass stops half-way with an error: what was read is freed cleanly.
  void CheckAndResolve() {
    const size_t n = objects_.size();
    std::vector<uint8_t> state(n, 0); // 1 on the path, 2 done
    std::vector<int32_t> height(n, 0);
    struct Frame {
      uint32_t index;
      uint32_t next;   // slot
      int32_t tallest; // longest chain below, so far
    };
    std::vector<Frame> path;
    const auto tooDeep = [&] {
      throw std::runtime_error("NRBF: objects refer to each other deeper than " +
                               std::to_string(limits_.maxDepth) + " levels");
    };
    const auto resolve = [&](Value& v, uint32_t target) {
      if (v.pendingId_ == 0) return;
      v.object_ = objects_[target];
      v.pendingId_ = 0;
    };
    // Each object is tried as a start, not just the root, so objects the root does not reach are
    // checked and resolved as well.
    for (uint32_t start = 0; start < n; ++start) {
      if (state[start]) continue;
      state[start] = 1;
      path.push_back({start, 0, 0});
      while (!path.empty()) {
        Frame& top = path.back();
        Object& o = *objects_[top.index];
        if (top.next < SlotCount(o)) {
          // `next` moves on before the child is entered, so once the child is done, the slot that
          // led to it is the parent's `next - 1`.
          Value& slot = SlotAt(o, top.next++);
          uint32_t child = Target(slot);
          if (child == IdTable::kNone) continue;
          // A child still on the path is this object or one that leads to it, so following the
          // slot would close a loop.
          if (state[child] == 1)
            throw std::runtime_error("NRBF: reference cycle through object id " +
                                     std::to_string(objects_[child]->id));
          if (state[child] == 2) {
            top.tallest = std::max(top.tallest, height[child]);
            resolve(slot, child);
            continue;
          }
          if (path.size() >= static_cast<size_t>(limits_.maxDepth)) tooDeep();
          state[child] = 1;
          // Adding a frame may move the others, so `top` must not be used after this; the loop
          // fetches it afresh.
          path.push_back({child, 0, 0});
          continue;
        }
        // Copied out because pop_back ends the frame that `top` refers to.
        const uint32_t done = top.index;
        height[done] = top.tallest + 1;
        // A chain can pass the limit while the path stays short, when it runs through objects
        // finished earlier. With a limit of 3, an object that refers to a finished one of height 3
        // gets height 4 on a path of one.
        if (height[done] > limits_.maxDepth) tooDeep();
        state[done] = 2;
        path.pop_back();
        if (path.empty()) continue;
        Frame& parent = path.back();
        parent.tallest = std::max(parent.tallest, height[done]);
        resolve(SlotAt(*objects_[parent.index], parent.next - 1), done);
      }
    }
  }

  std::span<const uint8_t> in_;
  const Limits& limits_;
  size_t pos_ = 0;
  int depth_ = 0;
  uint64_t slotBudget_;
  std::vector<ObjectPtr> objects_; // in the order read
  IdTable ids_;                    // object id to index in objects_
  std::unordered_map<int32_t, std::string> libraries_;
  std::vector<std::unique_ptr<const Metadata>> metadata_;
  std::unique_ptr<const Metadata> pendingMetadata_; // read, its record not yet registered
  IdTable metadataIds_;                             // class record id to index in metadata_
};

// The temporary Limits lives until the call returns, which is as long as the parser refers to it.
ObjectPtr Reader::Read(std::span<const uint8_t> bytes) { return Read(bytes, Limits{}); }

ObjectPtr Reader::Read(std::span<const uint8_t> bytes, const Limits& limits) {
  return Parser(bytes, limits).Run();
}

} // namespace platform::nrbf
