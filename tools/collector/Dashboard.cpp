/*
 * Serves the dashboard over HTTP: the built-in page with its script and style, Chart.js from
 * memory and three JSON answers. The constructor opens the data and loads Chart.js, and Register
 * then gives the server handlers that hold a pointer to this object, so it has to outlive the
 * serving of requests. Each handler runs inside a wrapper that sets the protective headers first.
 * The JSON routes meet in Api, which reads the parameters, asks DashboardData and turns exceptions
 * into HTTP statuses.
 */
#include "tools/collector/Dashboard.h"

#include "tools/collector/DashboardPage.h"
#include "tools/collector/HostCheck.h"

#include <httplib.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace collector {

namespace {

using Json = nlohmann::ordered_json;

// Where Debian's libjs-chart.js puts the library, newest layout first.
constexpr const char* kChartJsPlaces[] = {
    "/usr/share/javascript/chart.js/chart.umd.js",
    "/usr/share/javascript/chart.js/chart.min.js",
    "/usr/share/javascript/chart.js/Chart.min.js",
    "/usr/share/javascript/chart.js/chart.js",
};

// Events in an answer when the request names no limit.
constexpr int kDefaultPage = 50;

// Nothing on the page comes from elsewhere and nothing may run but the served scripts.
void Protect(httplib::Response& response) {
  // Starts from nothing allowed and opens only what the page loads from its own origin. 'self'
  // does not cover inline script or style, so the browser would block either in the HTML, and a
  // new kind of resource, such as a font, needs a directive of its own.
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; "
                      "connect-src 'self'; base-uri 'none'; form-action 'none'; "
                      "frame-ancestors 'none'");
  // Holds the browser to the declared type, so an answer with event text in it is not guessed to
  // be HTML or script.
  response.set_header("X-Content-Type-Options", "nosniff");
  response.set_header("Referrer-Policy", "no-referrer");
  // Keeps event data out of caches and the figures fresh; the price is that Chart.js is sent again
  // on each load.
  response.set_header("Cache-Control", "no-store");
}

// The library's default error handler throws on such bytes, and one bad value would then cost the
// whole answer.
void SendJson(httplib::Response& response, const Json& json) {
  // A value stored by another tool may hold bytes that are not UTF-8: they show as U+FFFD.
  response.set_content(json.dump(-1, ' ', false, Json::error_handler_t::replace),
                       "application/json");
}

// An absent parameter and an empty one both give nothing, so "?type=" filters no more than leaving
// type out.
std::optional<std::string> Parameter(const httplib::Request& request, const char* name) {
  if (!request.has_param(name)) {
    return std::nullopt;
  }
  std::string value = request.get_param_value(name);
  if (value.empty()) {
    return std::nullopt;
  }
  return value;
}

// Nothing means the parameter was not given; text such as "12x" or a number beyond 64 bits throws,
// which Api answers with 400.
std::optional<std::int64_t> Number(const httplib::Request& request, const char* name) {
  const auto text = Parameter(request, name);
  if (!text) {
    return std::nullopt;
  }
  std::int64_t value = 0;
  const auto result = std::from_chars(text->data(), text->data() + text->size(), value);
  if (result.ec != std::errc{} || result.ptr != text->data() + text->size()) {
    throw std::invalid_argument(std::string(name) + " is not a number");
  }
  return value;
}

std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    throw std::runtime_error("cannot read " + path);
  }
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

} // namespace

Dashboard::Dashboard(const std::string& dbPath, bool live, const std::string& chartJsPath)
    : data_(std::make_unique<DashboardData>(dbPath)), live_(live) {
  // Only a configured path is worth stopping the start for. Without one, finding no library leaves
  // chartJs_ empty, and its route answers 404.
  if (!chartJsPath.empty() && !std::filesystem::is_regular_file(chartJsPath)) {
    throw std::runtime_error("no Chart.js at " + chartJsPath);
  }
  if (const auto path = FindChartJs(chartJsPath)) {
    chartJs_ = ReadWhole(*path);
  }
}

std::optional<std::string> Dashboard::FindChartJs(const std::string& configured) {
  // A configured path is final: when it is missing, Debian's places are not tried in its stead.
  if (!configured.empty()) {
    return std::filesystem::is_regular_file(configured) ? std::optional(configured) : std::nullopt;
  }
  for (const char* place : kChartJsPlaces) {
    if (std::filesystem::is_regular_file(place)) {
      return std::string(place);
    }
  }
  return std::nullopt;
}

// This HostCheck is built without arguments, so names given with --host do not count here.
bool Dashboard::IsLoopbackHost(const std::string& host) { return HostCheck().Allows(host); }

void Dashboard::Register(httplib::Server& server) {
  // The server refuses foreign Host names on every route before these run (HostCheck).
  auto guarded = [](auto handler) {
    // The handler is copied into the closure because the server still calls it long after Register
    // has returned.
    return [handler](const httplib::Request& request, httplib::Response& response) {
      // Set before the handler runs, so error answers carry these headers too.
      Protect(response);
      handler(request, response);
    };
  };
  auto page = [guarded](const char* file, const char* type) {
    return guarded([file, type](const httplib::Request&, httplib::Response& response) {
      const auto body = DashboardPage::File(file);
      response.set_content(body ? std::string(*body) : std::string(), type);
    });
  };
  server.Get("/", page("index.html", "text/html; charset=utf-8"));
  server.Get("/dashboard.js", page("dashboard.js", "text/javascript; charset=utf-8"));
  server.Get("/dashboard.css", page("dashboard.css", "text/css; charset=utf-8"));
  server.Get("/vendor/chart.js",
             guarded([this](const httplib::Request&, httplib::Response& response) {
               if (!chartJs_) {
                 response.status = 404;
                 // The page notices the missing library and shows its figures as tables.
                 response.set_content("/* Chart.js not found */\n", "text/javascript");
                 return;
               }
               response.set_content(*chartJs_, "text/javascript; charset=utf-8");
             }));
  // Api reads the group as matches[1]. A name added here lands in Api's last branch, the events,
  // until it gets a branch of its own.
  server.Get(R"(/api/(head|summary|events))",
             guarded([this](const httplib::Request& request, httplib::Response& response) {
               Api(request, response);
             }));
}

void Dashboard::Api(const httplib::Request& request, httplib::Response& response) {
  try {
    EventFilter filter{Parameter(request, "type"), Parameter(request, "installation")};
    const std::string what = request.matches[1];
    if (what == "head") {
      Json head = data_->Head();
      head["ingest"] = live_;
      SendJson(response, head);
    } else if (what == "summary") {
      SendJson(response, data_->Summary(filter, live_));
    } else {
      // Clamped as a 64-bit number before the cast, so 5000000000 becomes the longest page and not
      // a wrapped int; 0 and -3 become 1.
      const auto limit = Number(request, "limit").value_or(kDefaultPage);
      SendJson(response, data_->Events(filter, Number(request, "before"),
                                       static_cast<int>(std::clamp<std::int64_t>(
                                           limit, 1, DashboardData::kLongestPage))));
    }
  } catch (const std::invalid_argument& e) {
    // The handlers go from narrow to wide: with std::exception first, a mistyped number would be
    // answered as a server error.
    response.status = 400;
    SendJson(response, {{"error", e.what()}});
  } catch (const StoreUnavailable& e) {
    response.status = 503;
    response.set_header("Retry-After", "5");
    SendJson(response, {{"error", e.what()}});
  } catch (const std::exception& e) {
    response.status = 500;
    SendJson(response, {{"error", e.what()}});
  }
}

} // namespace collector
