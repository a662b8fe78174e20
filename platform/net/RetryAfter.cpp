#include "platform/net/RetryAfter.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "platform/net/CurlLibrary.h"

namespace platform {

std::optional<double> RetryAfter::Seconds(std::string_view value,
                                          std::chrono::system_clock::time_point now) {
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.front())))
    value.remove_prefix(1);
  while (!value.empty() && std::isspace(static_cast<unsigned char>(value.back())))
    value.remove_suffix(1);
  if (value.empty()) return std::nullopt;
  if (std::all_of(value.begin(), value.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    if (value.size() > 9) return 1e9; // absurdly long; the caller caps it
    return static_cast<double>(std::stol(std::string(value)));
  }
  // An HTTP date, read as libcurl reads the dates of the answers it takes in.
  const CurlApi* curl = CurlLibrary::Get();
  if (!curl) return std::nullopt;
  std::string text(value);
  time_t when = curl->getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  double seconds =
      std::chrono::duration<double>(std::chrono::system_clock::from_time_t(when) - now).count();
  return std::max(0.0, seconds);
}

} // namespace platform
