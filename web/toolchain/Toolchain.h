// Included ahead of every source of the web build (-include). Emscripten 3.1.6 pairs clang 14 with
// libc++ 13, which lacks a few C++20 pieces the tree uses: std::bit_cast, std::atomic of a
// shared_ptr, and to_chars/from_chars for float. They are supplied here, and only when the
// library has none, so that the sources stay plain C++20. <coroutine> is the header beside this
// one.
#pragma once

#if defined(__cplusplus)
#include <version> // defines _LIBCPP_VERSION
#endif

#if defined(__cplusplus) && defined(_LIBCPP_VERSION) && _LIBCPP_VERSION < 14000

#include <atomic>
#include <cctype>
#include <cerrno>
#include <limits>
#include <string>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <type_traits>

namespace std {

#if !defined(__cpp_lib_bit_cast)
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && is_trivially_copyable_v<To> &&
           is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

// The web build runs on one thread (no shared memory without cross-origin isolation), so the
// atomic is a plain value with the standard's interface.
template <class T> struct atomic<shared_ptr<T>> {
  using value_type = shared_ptr<T>;
  static constexpr bool is_always_lock_free = false;

  constexpr atomic() noexcept = default;
  atomic(shared_ptr<T> desired) noexcept : value_(std::move(desired)) {}
  atomic(const atomic&) = delete;
  atomic& operator=(const atomic&) = delete;

  bool is_lock_free() const noexcept { return false; }
  shared_ptr<T> load(memory_order = memory_order_seq_cst) const noexcept { return value_; }
  operator shared_ptr<T>() const noexcept { return value_; }
  void store(shared_ptr<T> desired, memory_order = memory_order_seq_cst) noexcept {
    value_.swap(desired);
  }
  void operator=(shared_ptr<T> desired) noexcept { store(std::move(desired)); }
  shared_ptr<T> exchange(shared_ptr<T> desired, memory_order = memory_order_seq_cst) noexcept {
    value_.swap(desired);
    return desired;
  }
  bool compare_exchange_strong(shared_ptr<T>& expected, shared_ptr<T> desired,
                               memory_order = memory_order_seq_cst,
                               memory_order = memory_order_seq_cst) noexcept {
    // Equal means the same stored pointer and the same owner.
    if (value_ == expected && !value_.owner_before(expected) && !expected.owner_before(value_)) {
      value_ = std::move(desired);
      return true;
    }
    expected = value_;
    return false;
  }
  bool compare_exchange_weak(shared_ptr<T>& expected, shared_ptr<T> desired,
                             memory_order success = memory_order_seq_cst,
                             memory_order failure = memory_order_seq_cst) noexcept {
    return compare_exchange_strong(expected, std::move(desired), success, failure);
  }

private:
  shared_ptr<T> value_;
};

namespace web_toolchain {

// Shortest decimal digits that read back as `value` (finite, positive): digits without the point
// and the decimal exponent of the first digit.
template <class F> int ShortestDigits(F value, char* digits, int& exponent) {
  constexpr int kMax = is_same_v<F, float> ? 9 : 17;
  char buf[48];
  for (int precision = 1;; ++precision) {
    snprintf(buf, sizeof buf, "%.*e", precision - 1, static_cast<double>(value));
    F back = is_same_v<F, float> ? static_cast<F>(strtof(buf, nullptr))
                                 : static_cast<F>(strtod(buf, nullptr));
    if (back == value || precision == kMax) {
      int n = 0;
      const char* p = buf;
      for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') digits[n++] = *p;
      exponent = atoi(p + 1);
      while (n > 1 && digits[n - 1] == '0') --n;
      return n;
    }
  }
}

inline to_chars_result Put(char* first, char* last, const char* text, size_t size) {
  if (static_cast<size_t>(last - first) < size) return {last, errc::value_too_large};
  memcpy(first, text, size);
  return {first + size, errc{}};
}

// The plain to_chars(value): the shortest text, fixed or scientific, whichever is shorter (fixed
// on a tie), as the standard asks.
template <class F> to_chars_result Shortest(char* first, char* last, F value) {
  char out[64];
  size_t n = 0;
  if (signbit(value)) out[n++] = '-';
  F magnitude = fabs(value);
  if (isnan(value)) return Put(first, last, signbit(value) ? "-nan" : "nan", signbit(value) ? 4 : 3);
  if (isinf(value)) {
    memcpy(out + n, "inf", 3);
    return Put(first, last, out, n + 3);
  }
  if (magnitude == 0) {
    out[n++] = '0';
    return Put(first, last, out, n);
  }
  char digits[24];
  int exponent = 0;
  const int count = ShortestDigits(magnitude, digits, exponent);

  char fixed[64];
  size_t f = 0;
  if (exponent >= 0) {
    for (int i = 0; i <= exponent || i < count; ++i) {
      if (i == exponent + 1) fixed[f++] = '.';
      fixed[f++] = i < count ? digits[i] : '0';
    }
  } else {
    fixed[f++] = '0';
    fixed[f++] = '.';
    for (int i = 0; i < -exponent - 1; ++i) fixed[f++] = '0';
    for (int i = 0; i < count; ++i) fixed[f++] = digits[i];
  }
  char scientific[32];
  size_t s = 0;
  scientific[s++] = digits[0];
  if (count > 1) {
    scientific[s++] = '.';
    for (int i = 1; i < count; ++i) scientific[s++] = digits[i];
  }
  s += static_cast<size_t>(snprintf(scientific + s, sizeof scientific - s, "e%c%02d",
                                    exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent));
  if (f <= s) {
    memcpy(out + n, fixed, f);
    n += f;
  } else {
    memcpy(out + n, scientific, s);
    n += s;
  }
  return Put(first, last, out, n);
}

template <class F>
to_chars_result Formatted(char* first, char* last, F value, chars_format format, int precision) {
  char out[512];
  const char* conversion = format == chars_format::scientific ? "%.*e"
                           : format == chars_format::fixed    ? "%.*f"
                                                              : "%.*g";
  int n = snprintf(out, sizeof out, conversion, precision, static_cast<double>(value));
  if (n < 0 || static_cast<size_t>(n) >= sizeof out) return {last, errc::value_too_large};
  return Put(first, last, out, static_cast<size_t>(n));
}

// from_chars for the general format: [-]digits[.digits][e[+-]digits], "inf", "infinity", "nan";
// no leading space or plus sign and no hexadecimal, unlike strtod.
template <class F> from_chars_result Parse(const char* first, const char* last, F& value) {
  const char* p = first;
  bool negative = false;
  if (p < last && *p == '-') {
    negative = true;
    ++p;
  }
  auto lowerIs = [&](const char* at, const char* word) {
    size_t len = strlen(word);
    if (static_cast<size_t>(last - at) < len) return false;
    for (size_t i = 0; i < len; ++i)
      if ((at[i] | 0x20) != word[i]) return false;
    return true;
  };
  if (lowerIs(p, "inf")) {
    value = negative ? -numeric_limits<F>::infinity() : numeric_limits<F>::infinity();
    return {p + (lowerIs(p, "infinity") ? 8 : 3), errc{}};
  }
  if (lowerIs(p, "nan")) {
    value = negative ? -numeric_limits<F>::quiet_NaN() : numeric_limits<F>::quiet_NaN();
    p += 3;
    if (p < last && *p == '(') {
      const char* q = p + 1;
      while (q < last && (isalnum(static_cast<unsigned char>(*q)) || *q == '_')) ++q;
      if (q < last && *q == ')') p = q + 1;
    }
    return {p, errc{}};
  }
  const char* start = p;
  int mantissaDigits = 0;
  while (p < last && *p >= '0' && *p <= '9') ++p, ++mantissaDigits;
  if (p < last && *p == '.') {
    ++p;
    while (p < last && *p >= '0' && *p <= '9') ++p, ++mantissaDigits;
  }
  if (mantissaDigits == 0) return {first, errc::invalid_argument};
  if (p < last && (*p == 'e' || *p == 'E')) {
    const char* q = p + 1;
    if (q < last && (*q == '+' || *q == '-')) ++q;
    if (q < last && *q >= '0' && *q <= '9') {
      while (q < last && *q >= '0' && *q <= '9') ++q;
      p = q;
    }
  }
  string text(start, p);
  errno = 0;
  F parsed = is_same_v<F, float> ? static_cast<F>(strtof(text.c_str(), nullptr))
                                 : static_cast<F>(strtod(text.c_str(), nullptr));
  // Out of range means too large for the type, or a non-zero text that came out as zero.
  if (errno == ERANGE && (isinf(parsed) || parsed == 0)) return {p, errc::result_out_of_range};
  value = negative ? -parsed : parsed;
  return {p, errc{}};
}

} // namespace web_toolchain

inline to_chars_result to_chars(char* first, char* last, float value) {
  return web_toolchain::Shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, double value) {
  return web_toolchain::Shortest(first, last, value);
}
inline to_chars_result to_chars(char* first, char* last, float value, chars_format format,
                                int precision) {
  return web_toolchain::Formatted(first, last, value, format, precision);
}
inline to_chars_result to_chars(char* first, char* last, double value, chars_format format,
                                int precision) {
  return web_toolchain::Formatted(first, last, value, format, precision);
}
inline from_chars_result from_chars(const char* first, const char* last, float& value,
                                    chars_format = chars_format::general) {
  return web_toolchain::Parse(first, last, value);
}
inline from_chars_result from_chars(const char* first, const char* last, double& value,
                                    chars_format = chars_format::general) {
  return web_toolchain::Parse(first, last, value);
}

} // namespace std

#endif
