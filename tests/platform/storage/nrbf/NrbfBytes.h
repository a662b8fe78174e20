/*
 * Appends fields to a byte vector and returns the object from each call, so a whole stream can be
 * written as one chain. Nothing is checked, which lets tests build broken streams as easily as
 * good ones.
 */
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace nrbftest {

// Builds MS-NRBF byte fixtures by hand, field by field, so a test reads like the record layout.
class Bytes {
public:
  Bytes& u8(uint8_t v) {
    data.push_back(v);
    return *this;
  }
  Bytes& u8s(std::initializer_list<uint8_t> vs) {
    data.insert(data.end(), vs);
    return *this;
  }
  Bytes& i32(int32_t v) { return raw(v); }
  Bytes& i64(int64_t v) { return raw(v); }
  Bytes& f32(float v) { return raw(v); }
  Bytes& f64(double v) { return raw(v); }
  // Copies the value in the machine's own byte order, which gives the format's little-endian
  // fields on a little-endian host.
  template <class T> Bytes& raw(T v) {
    uint8_t b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    data.insert(data.end(), b, b + sizeof(T));
    return *this;
  }
  // A LengthPrefixedString.
  Bytes& str(const std::string& s) {
    // Seven bits go into each byte, lowest first, and the high bit says that more follow: 300
    // becomes ac 02.
    uint32_t n = static_cast<uint32_t>(s.size());
    while (n >= 0x80) {
      data.push_back(static_cast<uint8_t>(n | 0x80));
      n >>= 7;
    }
    data.push_back(static_cast<uint8_t>(n));
    data.insert(data.end(), s.begin(), s.end());
    return *this;
  }
  // Record type 0, the root's id, a header id of -1, then format version 1.0.
  Bytes& header(int32_t rootId = 1) { return u8(0).i32(rootId).i32(-1).i32(1).i32(0); }
  Bytes& end() { return u8(11); }
  Bytes& library(int32_t id, const std::string& name) { return u8(12).i32(id).str(name); }
  Bytes& string(int32_t id, const std::string& s) { return u8(6).i32(id).str(s); }
  Bytes& ref(int32_t id) { return u8(9).i32(id); }
  Bytes& null() { return u8(10); }
  Bytes& append(const Bytes& other) {
    data.insert(data.end(), other.data.begin(), other.data.end());
    return *this;
  }

  std::vector<uint8_t> data;
};

inline const std::string kMscorlib =
    "mscorlib, Version=4.0.0.0, Culture=neutral, PublicKeyToken=b77a5c561934e089";
inline std::string Sys(const std::string& type) { return type + ", " + kMscorlib; }

} // namespace nrbftest
