#pragma once

#include <string>
#include <vector>

namespace collector {

// The names a request may give in its Host header. A page on another site whose own name was
// rebound to this machine's address (DNS rebinding) still sends that name: refusing it keeps
// such a page from posting events or reading the dashboard.
class HostCheck {
public:
  // 127.0.0.1, localhost and [::1] always; names besides (a team server's), compared without
  // regard to case. Each with or without a port of digits.
  explicit HostCheck(std::vector<std::string> names = {});
  bool Allows(const std::string& host) const;

private:
  std::vector<std::string> names_;
};

} // namespace collector
