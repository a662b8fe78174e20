#pragma once

#include "tools/collector/DashboardData.h"

#include <memory>
#include <optional>
#include <string>

namespace httplib {
class Server;
struct Request;
struct Response;
} // namespace httplib

namespace collector {

// The dashboard's routes on the collector's server: the page at "/", its script and style,
// Chart.js at "/vendor/chart.js" and the JSON answers under "/api/". The server answers only
// requests that name this host (HostCheck), so a page from elsewhere cannot read it through a
// rebound host name.
class Dashboard {
public:
  // Opens the file or database read-only (DashboardData); throws std::runtime_error when it
  // cannot.
  // live: batches are being stored, so the chart's window ends at the current minute.
  Dashboard(const std::string& dbPath, bool live, const std::string& chartJsPath);

  void Register(httplib::Server& server);

  // The Chart.js file to serve: the configured one, else the first of Debian's that exists.
  static std::optional<std::string> FindChartJs(const std::string& configured);
  // True for a Host header of 127.0.0.1, localhost or [::1], with or without a port.
  static bool IsLoopbackHost(const std::string& host);

private:
  void Api(const httplib::Request& request, httplib::Response& response);

  std::unique_ptr<DashboardData> data_;
  bool live_;
  std::optional<std::string> chartJs_; // the file's content
};

} // namespace collector
