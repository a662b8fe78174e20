#include "platform/net/Url.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cctype>
#include <cstring>
#include <memory>

#include "platform/net/CurlLibrary.h"

namespace platform {
namespace {

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

struct UrlDeleter {
  const CurlApi* curl;
  void operator()(CURLU* u) const { curl->url_cleanup(u); }
};

std::optional<std::string> Part(const CurlApi& curl, CURLU* u, CURLUPart what,
                                unsigned flags = 0) {
  char* out = nullptr;
  if (curl.url_get(u, what, &out, flags) != CURLUE_OK || !out) return std::nullopt;
  std::string s(out);
  curl.free(out);
  return s;
}

} // namespace

std::optional<Url> Url::Parse(const std::string& text) {
  // Without libcurl (its absence is logged) no text is taken for a URL: nothing can be sent.
  const CurlApi* curl = CurlLibrary::Get();
  if (!curl) return std::nullopt;
  std::unique_ptr<CURLU, UrlDeleter> u(curl->url(), UrlDeleter{curl});
  if (!u) return std::nullopt;
  // Non-default schemes are accepted here so that the caller can tell why it refuses one.
  if (curl->url_set(u.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return std::nullopt;
  auto scheme = Part(*curl, u.get(), CURLUPART_SCHEME);
  auto host = Part(*curl, u.get(), CURLUPART_HOST);
  if (!scheme || !host || host->empty()) return std::nullopt;
  Url url;
  url.scheme = Lower(*scheme);
  url.host = Lower(*host);
  if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']')
    url.host = url.host.substr(1, url.host.size() - 2);
  if (auto port = Part(*curl, u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) url.port = std::stoi(*port);
  return url;
}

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
