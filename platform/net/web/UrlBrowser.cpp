// Url::Parse in the browser: the browser's own URL parser, the one its requests use. Built
// instead of UrlParse.cpp (libcurl's parser).
#include <emscripten/emscripten.h>

#include <cstdlib>

#include "platform/net/Url.h"

// "scheme\nhost\nport" of an absolute URL with a host (the port the scheme's default when none is
// given), or null. The caller frees the text.
EM_JS(char*, fruitmerge_parse_url, (const char* text), {
  var u;
  try {
    u = new URL(UTF8ToString(text));
  } catch (e) {
    return 0;
  }
  if (!u.hostname) return 0;
  var scheme = u.protocol.replace(/:$/, "");
  var defaults = {http: 80, https: 443, ws: 80, wss: 443, ftp: 21};
  var port = u.port ? u.port : (defaults[scheme] || 0);
  var out = scheme + "\n" + u.hostname + "\n" + port;
  var size = lengthBytesUTF8(out) + 1;
  var p = _malloc(size);
  stringToUTF8(out, p, size);
  return p;
});

namespace platform {

std::optional<Url> Url::Parse(const std::string& text) {
  char* parts = fruitmerge_parse_url(text.c_str());
  if (!parts) return std::nullopt;
  std::string all(parts);
  std::free(parts);
  const size_t a = all.find('\n');
  const size_t b = all.find('\n', a + 1);
  if (a == std::string::npos || b == std::string::npos) return std::nullopt;
  Url url;
  url.scheme = all.substr(0, a); // the parser gives both in lower case
  url.host = all.substr(a + 1, b - a - 1);
  if (url.host.size() >= 2 && url.host.front() == '[' && url.host.back() == ']')
    url.host = url.host.substr(1, url.host.size() - 2);
  url.port = std::atoi(all.c_str() + b + 1);
  return url;
}

} // namespace platform
