#include "platform/net/Url.h"

#include <arpa/inet.h>
#include <cstring>

// What a URL says, once parsed; the parser is libcurl's on the desktop (UrlParse.cpp) and the
// browser's in a page (web/UrlBrowser.cpp).
namespace platform {

bool Url::IsLoopback() const {
  if (host == "localhost" || host.ends_with(".localhost")) return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) == 1)
    return std::memcmp(&v6, &in6addr_loopback, sizeof v6) == 0;
  return false;
}

std::string Url::Origin() const {
  std::string h = host.find(':') != std::string::npos ? "[" + host + "]" : host;
  return scheme + "://" + h + (port ? ":" + std::to_string(port) : std::string());
}

} // namespace platform
