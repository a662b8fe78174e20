#pragma once

#include <charconv>
#include <stdexcept>
#include <string>

namespace faultdriver {

// The whole text as a number of type T; throws std::invalid_argument naming the option otherwise.
template <class T> T ParseNumber(const std::string& option, const std::string& text) {
  T value{};
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  if (result.ec != std::errc{} || result.ptr != text.data() + text.size())
    throw std::invalid_argument(option + " needs a number, not \"" + text + "\"");
  return value;
}

} // namespace faultdriver
