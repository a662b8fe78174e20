// Url::Parse on the desktop: libcurl's URL parser, the one its transfers use.
#include "platform/net/Url.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>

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

std::optional<std::string> Part(const CurlApi& curl, CURLU* u, CURLUPart what, unsigned flags = 0) {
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
  if (auto port = Part(*curl, u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT))
    url.port = std::stoi(*port);
  return url;
}

} // namespace platform
