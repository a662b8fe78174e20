#include "platform/net/HttpDate.h"

#include "platform/net/CurlLibrary.h"

namespace platform {

// Read as libcurl reads the dates of the answers it takes in.
std::optional<double> HttpDateSeconds(const std::string& text) {
  const CurlApi* curl = CurlLibrary::Get();
  if (!curl) return std::nullopt;
  const time_t when = curl->getdate(text.c_str(), nullptr);
  if (when == -1) return std::nullopt;
  return static_cast<double>(when);
}

} // namespace platform
