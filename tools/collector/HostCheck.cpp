/*
 * Decides whether a Host header names this server, by lowering its case, cutting off a port and
 * looking for an exact match in a list fixed at construction.
 */
#include "tools/collector/HostCheck.h"

#include <algorithm>
#include <cctype>

namespace collector {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

} // namespace

HostCheck::HostCheck(std::vector<std::string> names) {
  names_ = {"127.0.0.1", "localhost", "[::1]"};
  for (auto& name : names) {
    names_.push_back(Lower(std::move(name)));
  }
}

bool HostCheck::Allows(const std::string& host) const {
  // "[::1]:8080" becomes "[::1]", while a bare "[::1]" stays whole because a bracket follows its
  // last colon. "localhost:" is refused for its empty port.
  std::string name = Lower(host);
  // The port follows the last colon outside an IPv6 literal's brackets.
  if (const auto colon = name.rfind(':');
      colon != std::string::npos && name.find(']', colon) == std::string::npos) {
    const std::string port = name.substr(colon + 1);
    if (port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
    name.resize(colon);
  }
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

} // namespace collector
