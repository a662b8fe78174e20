#pragma once

#include <cstdint>
#include <span>

#include "platform/storage/nrbf/Value.h"

namespace platform::nrbf {

// Reads one MS-NRBF stream into the object model and returns its root object, with every
// MemberReference resolved (to records before or after it). Malformed input of any kind ends in
// a std::runtime_error whose message starts with "NRBF: " and says what is wrong; every length
// and count is checked against the bytes left before anything is allocated for it, nesting is
// bounded, and reference cycles are refused (the model holds no cycles). Reading stops at the
// MessageEnd record, as .NET's does; whatever follows it is left alone.
class Reader {
public:
  struct Limits {
    // Longest chain of records inside records or references to records.
    int maxDepth = 64;
    // Array slots that runs of nulls may fill beyond what the bytes themselves pay for.
    uint64_t nullSlotAllowance = 65536;
  };

  static ObjectPtr Read(std::span<const uint8_t> bytes);
  static ObjectPtr Read(std::span<const uint8_t> bytes, const Limits& limits);

private:
  class Parser;
};

} // namespace platform::nrbf
