#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/nrbf/ClassObject.h"
#include "platform/storage/nrbf/StreamWriter.h"
#include "platform/storage/nrbf/TypeInfo.h"
#include "platform/storage/nrbf/Value.h"

namespace platform::nrbf {

// A type argument of a generic collection: how a KeyValuePair member of that type is declared
// and the assembly-qualified name that generic type names spell out.
struct GenericArgument {
  TypeInfo memberType;
  std::string qualifiedName;

  static GenericArgument String();
  static GenericArgument Boolean();
  static GenericArgument Int32();
  static GenericArgument Int64();
  static GenericArgument Single();
  static GenericArgument Object();
};

// The type names a Dictionary<TKey, TValue> spells out, worked out once for a caller that makes
// many dictionaries of one type.
struct DictionaryType {
  DictionaryType(GenericArgument keyType, GenericArgument valueType);

  GenericArgument key;
  GenericArgument value;
  std::string name;
  std::string pairName;
  TypeInfo comparerType;
  TypeInfo pairsType;
  TypeInfo pairType;
  ObjectPtr comparer;
  // The class records' layouts, for writing record by record: a dictionary with entries, an
  // empty one (no KeyValuePairs member) and one pair.
  std::shared_ptr<const ClassObject> layout;
  std::shared_ptr<const ClassObject> emptyLayout;
  std::shared_ptr<const ClassObject> pairLayout;
};

// The type names a List<T> of a class T spells out, worked out once.
struct ListType {
  ListType(std::string className, std::string libraryName);

  std::string name;
  TypeInfo elementType;
  std::shared_ptr<const ClassObject> layout;
};

// .NET's generic List<T> and Dictionary<TKey, TValue> as BinaryFormatter lays them out.
class Collections {
public:
  // The system library as .NET Framework 4 names it in type names.
  static const char* const kMscorlib;

  // List<T> of a class T: `_items` refers to an array of the capacity that adding the items one
  // by one gives, its tail null; each element refers to its object.
  static std::shared_ptr<ClassObject> MakeList(const std::string& className,
                                               const std::string& libraryName,
                                               std::vector<ObjectPtr> items);
  // The first `_size` slots of `_items`; throws std::runtime_error when `value` is no List`1.
  static std::span<const Value> ListItems(const Value& value);

  struct Entry {
    const Value* key;
    const Value* value;
  };
  // Entries keep their order. The comparer is the default one, shared by every dictionary with
  // the same key type (as .NET's is), so a graph holds it once.
  static std::shared_ptr<ClassObject> MakeDictionary(const GenericArgument& key,
                                                     const GenericArgument& value,
                                                     std::vector<std::pair<Value, Value>> entries);
  static std::shared_ptr<ClassObject> MakeDictionary(const DictionaryType& type,
                                                     std::vector<std::pair<Value, Value>> entries);
  // Throws std::runtime_error when `value` is no Dictionary`2 or its pairs are malformed.
  static std::vector<Entry> DictionaryEntries(const Value& value);
  // The same into `entries`, whose room is reused by a caller that reads many dictionaries.
  static void DictionaryEntries(const Value& value, std::vector<Entry>& entries);

  // What .NET's growth rules give after adding `count` items one at a time.
  static int32_t ListCapacity(size_t count);
  static int32_t DictionaryHashSize(size_t count);

  static std::string ListTypeName(const std::string& className, const std::string& libraryName);
  static std::string DictionaryTypeName(const GenericArgument& key, const GenericArgument& value);

  // The same layouts written record by record into a StreamWriter, for a file too large to
  // build as a graph first. Each call writes one record with its values and numbers the objects
  // that record refers to; the caller writes those later, in the order they were numbered (as
  // .NET does: first referred, first written). The types must outlive the writer.
  //
  // The List`1 record; returns the id of its `_items` array, which WriteListItems writes.
  static int32_t WriteList(StreamWriter& out, const ListType& type, int32_t id, size_t count);
  // The `_items` array: references to `count` items, then the null tail up to the capacity.
  // Returns the id of the first item; the others follow one by one.
  static int32_t WriteListItems(StreamWriter& out, const ListType& type, int32_t id, size_t count);
  // The Dictionary`2 record. `comparerId` is 0 when the comparer has not been met yet: it is
  // then numbered here, and the caller writes it later with WriteComparer. Returns the id of
  // the KeyValuePairs array, or 0 for an empty dictionary, which has none.
  static int32_t WriteDictionary(StreamWriter& out, const DictionaryType& type, int32_t id,
                                 size_t count, int32_t& comparerId);
  static void WriteComparer(StreamWriter& out, const DictionaryType& type, int32_t id);
  // The KeyValuePairs array, up to its elements: then `count` times WritePair, each followed by
  // the key and the value as the pair's member types declare them.
  static void WritePairs(StreamWriter& out, const DictionaryType& type, int32_t id, size_t count);
  static void WritePair(StreamWriter& out, const DictionaryType& type);
};

} // namespace platform::nrbf
