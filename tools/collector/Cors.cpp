#include "tools/collector/Cors.h"

#include <httplib.h>

#include <arpa/inet.h>

#include <string>

namespace collector {
namespace {

// The headers the kit sets on its requests; the browser asks for them by name before it sends.
constexpr const char* kAllowedHeaders =
    "Content-Type, X-Device-Type, X-App-Version, X-App-Key, Idempotency-Key, User-Agent";

} // namespace

bool IsLoopbackOrigin(std::string_view origin) {
  std::string_view rest;
  if (origin.starts_with("http://"))
    rest = origin.substr(7);
  else if (origin.starts_with("https://"))
    rest = origin.substr(8);
  else
    return false;
  std::string host;
  if (rest.starts_with("[")) {
    const auto close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = std::string(rest.substr(1, close - 1));
    rest = rest.substr(close + 1);
  } else {
    const auto colon = rest.find(':');
    host = std::string(rest.substr(0, colon));
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
  }
  // What may follow the host: nothing, or a port of digits. An origin has no path.
  if (!rest.empty()) {
    if (rest.front() != ':' || rest.size() < 2 || rest.size() > 6) return false;
    for (char c : rest.substr(1))
      if (c < '0' || c > '9') return false;
  }
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) return IN6_IS_ADDR_LOOPBACK(&v6);
  return false;
}

void AnswerCors(const httplib::Request& request, httplib::Response& response) {
  // The answer differs by origin: caches must keep them apart.
  response.set_header("Vary", "Origin");
  const std::string origin = request.get_header_value("Origin");
  if (!IsLoopbackOrigin(origin)) return;
  response.set_header("Access-Control-Allow-Origin", origin);
  // A throttled kit waits as long as the collector says.
  response.set_header("Access-Control-Expose-Headers", "Retry-After");
  if (request.method == "OPTIONS") {
    response.set_header("Access-Control-Allow-Methods", "POST");
    response.set_header("Access-Control-Allow-Headers", kAllowedHeaders);
    response.set_header("Access-Control-Max-Age", "600");
  }
}

} // namespace collector
