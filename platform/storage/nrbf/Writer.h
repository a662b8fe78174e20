#pragma once

#include <cstdint>
#include <vector>

#include "platform/storage/nrbf/Value.h"

namespace platform::nrbf {

// Writes one object graph as an MS-NRBF stream, laid out the way .NET's BinaryFormatter lays it
// out: objects are numbered in the order they are met, an object held by reference is written
// as its own record after the one that refers to it (first referred, first written), value-type
// class records written in place get negative ids, a class's member list is written once and
// reused by ClassWithId records, a library record comes just before the first record that names
// it, and runs of nulls in arrays are written as one record.
class Writer {
public:
  struct Options {
    // Write a text met again as a MemberReference to its first copy.
    bool shareEqualStrings = true;
  };

  // Throws std::invalid_argument when the graph does not fit its own declared types (a bare
  // member that holds no primitive of its type, an array whose size disagrees with its lengths).
  static std::vector<uint8_t> Write(const ObjectPtr& root);
  static std::vector<uint8_t> Write(const ObjectPtr& root, const Options& options);
};

} // namespace platform::nrbf
