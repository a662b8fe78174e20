#pragma once

#include <string>

namespace platform {

// A shared library opened by name when first needed rather than linked: what a start-up does not
// use costs the loader nothing. Never closed: what it gave out may be in use until exit.
class SharedLibrary {
public:
  // Opens `soname`; throws std::runtime_error, saying which library and why, when it cannot.
  explicit SharedLibrary(const std::string& soname);

  // The function `name` of the library; throws std::runtime_error when it has none.
  template <typename F> F Find(const char* name) const { return reinterpret_cast<F>(Symbol(name)); }

private:
  void* Symbol(const char* name) const;

  std::string soname_;
  void* handle_ = nullptr;
};

} // namespace platform
