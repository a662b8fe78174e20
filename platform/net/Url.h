#pragma once

#include <optional>
#include <string>

namespace platform {

// The parts of an absolute URL that decide how a request may be sent.
struct Url {
  std::string scheme; // lower case: "http", "https"
  std::string host;   // without the brackets of an IPv6 literal
  int port = 0;       // the explicit or the scheme's default port

  // None when the text is not an absolute URL with a host.
  static std::optional<Url> Parse(const std::string& text);
  // "localhost", 127.0.0.0/8 or ::1: traffic that never leaves the machine.
  bool IsLoopback() const;
  // Scheme, host and port only: safe to show in a log line (no path, query or user info).
  std::string Origin() const;
};

} // namespace platform
