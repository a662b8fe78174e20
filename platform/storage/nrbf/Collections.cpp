/*
 * Builds, reads and writes .NET generic lists and dictionaries in their serialized member layout.
 * MakeList and MakeDictionary build object graphs, while the Write functions send the same shapes
 * straight to a StreamWriter, using layouts that ListType and DictionaryType prepare once.
 * WriteList and WriteDictionary return the id of an array still to be written, which the caller
 * passes on to WriteListItems or WritePairs. ListItems and DictionaryEntries check a graph's
 * structure and give views into it.
 */
#include "platform/storage/nrbf/Collections.h"

#include <array>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "platform/storage/nrbf/ArrayObject.h"

namespace platform::nrbf {
namespace {

const std::string kGeneric = "System.Collections.Generic.";
// The prefixes are built from kGeneric, which must stay above them: objects in one file are
// initialised in order.
const std::string kDictionaryPrefix = kGeneric + "Dictionary`2[[";
const std::string kListPrefix = kGeneric + "List`1[[";

std::string Qualified(const char* type) {
  return std::string(type) + ", " + Collections::kMscorlib;
}

// The argument names contain commas themselves, so each gets its own brackets inside the outer
// pair.
std::string PairTypeName(const GenericArgument& key, const GenericArgument& value) {
  return kGeneric + "KeyValuePair`2[[" + key.qualifiedName + "],[" + value.qualifiedName + "]]";
}

// .NET's default comparers are process-wide singletons, so every dictionary of a graph refers
// to one comparer record; sharing one object per key type gives the writer the same picture.
ObjectPtr SharedComparer(const GenericArgument& key) {
  static std::mutex mutex;
  static std::unordered_map<std::string, ObjectPtr> comparers;
  std::lock_guard lock(mutex);
  // A new key type inserts an empty pointer, which is filled below; later calls with the same name
  // get that object.
  auto& comparer = comparers[key.qualifiedName];
  if (!comparer)
    comparer = ClassObject::Make(
        kGeneric + "GenericEqualityComparer`1[[" + key.qualifiedName + "]]", std::nullopt);
  return comparer;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  // compare stops at the end of s, so a name shorter than the prefix is simply unequal.
  return s.compare(0, prefix.size(), prefix) == 0;
}

// HashHelpers.primes of .NET Framework 4.
constexpr std::array<int32_t, 72> kPrimes = {
    3,       7,       11,      17,      23,      29,      37,      47,      59,
    71,      89,      107,     131,     163,     197,     239,     293,     353,
    431,     521,     631,     761,     919,     1103,    1327,    1597,    1931,
    2333,    2801,    3371,    4049,    4861,    5839,    7013,    8419,    10103,
    12143,   14591,   17519,   21023,   25229,   30293,   36353,   43627,   52361,
    62851,   75431,   90523,   108631,  130363,  156437,  187751,  225307,  270371,
    324449,  389357,  467237,  560689,  672827,  807403,  968897,  1162687, 1395263,
    1674319, 2009191, 2411033, 2893249, 3471899, 4166287, 4999559, 5999471, 7199369};

bool IsPrime(int64_t n) {
  if (n < 2) return false;
  if (n % 2 == 0) return n == 2;
  // A composite number has a factor no larger than its square root, so the search can stop there.
  // The 64-bit type keeps d * d from overflowing.
  for (int64_t d = 3; d * d <= n; d += 2)
    if (n % d == 0) return false;
  return true;
}

// Takes the first table entry that is not below min: 6 gives 7 and 14 gives 17. Above the table it
// tries odd numbers from min upwards and also passes over primes that are one more than a multiple
// of 101. If no candidate is found, min itself comes back.
int64_t GetPrime(int64_t min) {
  for (int32_t p : kPrimes)
    if (p >= min) return p;
  for (int64_t i = min | 1; i < std::numeric_limits<int32_t>::max(); i += 2)
    if (IsPrime(i) && (i - 1) % 101 != 0) return i;
  return min;
}

} // namespace

const char* const Collections::kMscorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";

GenericArgument GenericArgument::String() {
  return {TypeInfo::String(), Qualified("System.String")};
}
GenericArgument GenericArgument::Boolean() {
  return {TypeInfo::Primitive(PrimitiveType::Boolean), Qualified("System.Boolean")};
}
GenericArgument GenericArgument::Int32() {
  return {TypeInfo::Primitive(PrimitiveType::Int32), Qualified("System.Int32")};
}
GenericArgument GenericArgument::Int64() {
  return {TypeInfo::Primitive(PrimitiveType::Int64), Qualified("System.Int64")};
}
GenericArgument GenericArgument::Single() {
  return {TypeInfo::Primitive(PrimitiveType::Single), Qualified("System.Single")};
}
GenericArgument GenericArgument::Object() {
  return {TypeInfo::Object(), Qualified("System.Object")};
}

std::string Collections::ListTypeName(const std::string& className,
                                      const std::string& libraryName) {
  return kGeneric + "List`1[[" + className + ", " + libraryName + "]]";
}

std::string Collections::DictionaryTypeName(const GenericArgument& key,
                                            const GenericArgument& value) {
  return kGeneric + "Dictionary`2[[" + key.qualifiedName + "],[" + value.qualifiedName + "]]";
}

// Follows a list that starts with 4 slots and doubles when full: 5 items give 8 slots, 9 give 16,
// and none give 0. Counting in 64 bits lets the doubling pass the int32_t range before the result
// is capped.
int32_t Collections::ListCapacity(size_t count) {
  if (count == 0) return 0;
  int64_t capacity = 4;
  while (static_cast<size_t>(capacity) < count) capacity *= 2;
  return static_cast<int32_t>(std::min<int64_t>(capacity, std::numeric_limits<int32_t>::max()));
}

// Follows the growth step by step, so the result is not always the smallest prime that fits: for
// 10 entries it goes 3, 7, 17, although 11 would hold them. A count equal to a size stays there,
// so 7 entries give 7.
int32_t Collections::DictionaryHashSize(size_t count) {
  if (count == 0) return 0;
  int64_t size = 3;
  while (static_cast<size_t>(size) < count) size = GetPrime(2 * size);
  return static_cast<int32_t>(size);
}

std::shared_ptr<ClassObject> Collections::MakeList(const std::string& className,
                                                   const std::string& libraryName,
                                                   std::vector<ObjectPtr> items) {
  const size_t count = items.size();
  std::vector<Value> slots;
  slots.reserve(ListCapacity(count));
  for (auto& item : items) slots.push_back(Value::Reference(std::move(item)));
  // Default values pad the array to its capacity: 5 items make 8 slots, while _size below still
  // says 5.
  slots.resize(ListCapacity(count));
  auto array = ArrayObject::Single(TypeInfo::Class(className, libraryName), std::move(slots));

  auto list = ClassObject::Make(ListTypeName(className, libraryName), std::nullopt);
  list->Add("_items", TypeInfo::Class(className + "[]", libraryName), Value::Reference(array));
  list->Add("_size", TypeInfo::Primitive(PrimitiveType::Int32),
            Value::Of(Primitive::Int32(static_cast<int32_t>(count))));
  list->Add("_version", TypeInfo::Primitive(PrimitiveType::Int32),
            Value::Of(Primitive::Int32(static_cast<int32_t>(count))));
  return list;
}

// The span points into the list's own array, so it is valid only while that array lives and its
// elements are not resized.
std::span<const Value> Collections::ListItems(const Value& value) {
  const ClassObject* list = value.AsClass();
  if (!list || !StartsWith(list->name, kListPrefix))
    throw std::runtime_error("NRBF: expected a System.Collections.Generic.List`1, found " +
                             (list ? list->name : std::string("no class")));
  const Value& items = list->Get("_items");
  int32_t size = list->Get("_size").primitive().AsInt32();
  // A null _items passes as an empty list only if _size is 0 as well.
  if (items.isNull() && size == 0) return {};
  const ArrayObject* array = items.AsArray();
  if (!array) throw std::runtime_error("NRBF: the _items of a List`1 is no array");
  // _size may be below the slot count, as spare slots are left out of the span, but not above it.
  if (size < 0 || static_cast<size_t>(size) > array->elements.size())
    throw std::runtime_error("NRBF: List`1 _size " + std::to_string(size) + " outside its " +
                             std::to_string(array->elements.size()) + " slots");
  return {array->elements.data(), static_cast<size_t>(size)};
}

// Members are initialised in declaration order, so key, value and pairName must be declared before
// the members whose initialisers read them. The layouts carry names and types only; their values
// stay default because the Write functions send the real ones separately.
DictionaryType::DictionaryType(GenericArgument keyType, GenericArgument valueType)
    : key(std::move(keyType)), value(std::move(valueType)),
      name(Collections::DictionaryTypeName(key, value)), pairName(PairTypeName(key, value)),
      pairsType(TypeInfo::SystemClass(pairName + "[]")), pairType(TypeInfo::SystemClass(pairName)),
      comparer(SharedComparer(key)) {
  comparerType = TypeInfo::SystemClass(static_cast<const ClassObject&>(*comparer).name);
  auto full = ClassObject::Make(name, std::nullopt);
  full->Add("Version", TypeInfo::Primitive(PrimitiveType::Int32), {});
  full->Add("Comparer", comparerType, {});
  full->Add("HashSize", TypeInfo::Primitive(PrimitiveType::Int32), {});
  // Copied before KeyValuePairs is added: the layout of an empty dictionary has three members, the
  // full one four.
  auto empty = std::make_shared<ClassObject>(*full);
  full->Add("KeyValuePairs", pairsType, {});
  auto pair = ClassObject::Make(pairName, std::nullopt);
  pair->Add("key", key.memberType, {});
  pair->Add("value", value.memberType, {});
  layout = std::move(full);
  emptyLayout = std::move(empty);
  pairLayout = std::move(pair);
}

// The members must keep the order in which WriteList sends their values, and match what MakeList
// builds.
ListType::ListType(std::string className, std::string libraryName)
    : name(Collections::ListTypeName(className, libraryName)),
      elementType(TypeInfo::Class(className, libraryName)) {
  auto list = ClassObject::Make(name, std::nullopt);
  list->Add("_items", TypeInfo::Class(className + "[]", libraryName), {});
  list->Add("_size", TypeInfo::Primitive(PrimitiveType::Int32), {});
  list->Add("_version", TypeInfo::Primitive(PrimitiveType::Int32), {});
  layout = std::move(list);
}

std::shared_ptr<ClassObject>
Collections::MakeDictionary(const GenericArgument& key, const GenericArgument& value,
                            std::vector<std::pair<Value, Value>> entries) {
  // Prepares the type for this one call; a caller with many dictionaries of one type can build it
  // once and use the other overload.
  return MakeDictionary(DictionaryType(key, value), std::move(entries));
}

std::shared_ptr<ClassObject>
Collections::MakeDictionary(const DictionaryType& type,
                            std::vector<std::pair<Value, Value>> entries) {
  auto dictionary = ClassObject::Make(type.name, std::nullopt);
  const auto count = static_cast<int32_t>(entries.size());
  dictionary->members.reserve(4);
  dictionary->Add("Version", TypeInfo::Primitive(PrimitiveType::Int32),
                  Value::Of(Primitive::Int32(count)));
  // Dictionaries with the same key type refer to the same comparer object.
  dictionary->Add("Comparer", type.comparerType, Value::Reference(type.comparer));
  dictionary->Add("HashSize", TypeInfo::Primitive(PrimitiveType::Int32),
                  Value::Of(Primitive::Int32(DictionaryHashSize(entries.size()))));
  // An empty dictionary ends here, with KeyValuePairs absent rather than null.
  if (entries.empty()) return dictionary;

  std::vector<Value> pairs;
  pairs.reserve(entries.size());
  for (auto& [k, v] : entries) {
    auto pair = ClassObject::Make(type.pairName, std::nullopt);
    pair->members.reserve(2);
    pair->Add("key", type.key.memberType, std::move(k));
    pair->Add("value", type.value.memberType, std::move(v));
    // Stored inline, not by reference, since a pair is a value type that lives in its array slot.
    pairs.push_back(Value::Inline(std::move(pair)));
  }
  dictionary->Add("KeyValuePairs", type.pairsType,
                  Value::Reference(ArrayObject::Single(type.pairType, std::move(pairs))));
  return dictionary;
}

std::vector<Collections::Entry> Collections::DictionaryEntries(const Value& value) {
  std::vector<Entry> entries;
  DictionaryEntries(value, entries);
  return entries;
}

// Fills the caller's vector, so its storage can be reused from call to call. The entries are
// pointers into the graph, not copies, and the graph must outlive them.
void Collections::DictionaryEntries(const Value& value, std::vector<Entry>& entries) {
  entries.clear();
  const ClassObject* dictionary = value.AsClass();
  if (!dictionary || !StartsWith(dictionary->name, kDictionaryPrefix))
    throw std::runtime_error("NRBF: expected a System.Collections.Generic.Dictionary`2, found " +
                             (dictionary ? dictionary->name : std::string("no class")));
  const Member* pairs = dictionary->Find("KeyValuePairs");
  // Absent and null both mean an empty dictionary.
  if (!pairs || pairs->value.isNull()) return;
  const ArrayObject* array = pairs->value.AsArray();
  if (!array) throw std::runtime_error("NRBF: the KeyValuePairs of a Dictionary`2 is no array");
  entries.reserve(array->elements.size());
  for (const Value& slot : array->elements) {
    const ClassObject* pair = slot.AsClass();
    const Member* k = pair ? pair->Find("key") : nullptr;
    const Member* v = pair ? pair->Find("value") : nullptr;
    // A slot that is no class ends here too, through the null pointers above. Pairs read before it
    // remain in entries.
    if (!k || !v) throw std::runtime_error("NRBF: a Dictionary`2 holds a slot that is no pair");
    entries.push_back({&k->value, &v->value});
  }
}

// The values must follow the class record in the order of the layout. The id of the array is drawn
// now, because the list refers to it before it is written.
int32_t Collections::WriteList(StreamWriter& out, const ListType& type, int32_t id, size_t count) {
  out.ClassRecord(*type.layout, id);
  const int32_t itemsId = out.NewId();
  out.Reference(itemsId);
  out.Int32(static_cast<int32_t>(count)); // _size
  out.Int32(static_cast<int32_t>(count)); // _version: one change per item added
  return itemsId;
}

// Writes references to items that do not exist yet, so the caller still has to write their
// records. Returns the first item's id, or 0 for an empty list; the loop draws the others right
// after it, one NewId per item.
int32_t Collections::WriteListItems(StreamWriter& out, const ListType& type, int32_t id,
                                    size_t count) {
  const int32_t capacity = ListCapacity(count);
  out.SingleArray(id, capacity, type.elementType);
  int32_t first = 0;
  for (size_t i = 0; i < count; ++i) {
    int32_t item = out.NewId();
    if (i == 0) first = item;
    out.Reference(item);
  }
  // Fills the spare slots: 5 items in a capacity of 8 leave 3 nulls.
  out.Nulls(static_cast<size_t>(capacity) - count);
  return first;
}

// comparerId is 0 until a comparer has an id. Passing the same variable for further dictionaries
// of that key type makes them share it, and its record is then written once with WriteComparer.
// Returns 0 when there are no pairs to write.
int32_t Collections::WriteDictionary(StreamWriter& out, const DictionaryType& type, int32_t id,
                                     size_t count, int32_t& comparerId) {
  // The layout must name just the members whose values follow, and an empty dictionary sends no
  // KeyValuePairs.
  out.ClassRecord(count ? *type.layout : *type.emptyLayout, id);
  out.Int32(static_cast<int32_t>(count)); // Version
  if (comparerId == 0) comparerId = out.NewId();
  out.Reference(comparerId);
  out.Int32(DictionaryHashSize(count));
  if (count == 0) return 0;
  const int32_t pairsId = out.NewId();
  out.Reference(pairsId);
  return pairsId;
}

void Collections::WriteComparer(StreamWriter& out, const DictionaryType& type, int32_t id) {
  // The comparer has no members, so no values follow its record.
  out.ClassRecord(static_cast<const ClassObject&>(*type.comparer), id);
}

// Writes only the start of the array: count calls of WritePair must follow, each with its key and
// then its value, the order of pairLayout.
void Collections::WritePairs(StreamWriter& out, const DictionaryType& type, int32_t id,
                             size_t count) {
  out.SingleArray(id, static_cast<int32_t>(count), type.pairType);
}

void Collections::WritePair(StreamWriter& out, const DictionaryType& type) {
  // Pairs are value types, written in place with negative ids.
  out.ClassRecord(*type.pairLayout, -out.NewId());
}

} // namespace platform::nrbf
