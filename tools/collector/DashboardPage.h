#pragma once

#include <optional>
#include <string_view>

namespace collector {

// The dashboard's static files (index.html, dashboard.js, dashboard.css), built into the
// collector from tools/collector/dashboard.
class DashboardPage {
public:
  static std::optional<std::string_view> File(std::string_view name);
};

} // namespace collector
