#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/storage/nrbf/ClassObject.h"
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

  // What .NET's growth rules give after adding `count` items one at a time.
  static int32_t ListCapacity(size_t count);
  static int32_t DictionaryHashSize(size_t count);

  static std::string ListTypeName(const std::string& className, const std::string& libraryName);
  static std::string DictionaryTypeName(const GenericArgument& key, const GenericArgument& value);
};

} // namespace platform::nrbf
