#include "tools/collector/EventCollector.h"

#include "tools/collector/AppKeyMask.h"
#include "tools/collector/Cors.h"
#include "tools/collector/Dashboard.h"
#include "tools/collector/EventBatch.h"
#include "tools/collector/EventStore.h"
#include "tools/collector/GuardedServer.h"
#include "tools/collector/HostCheck.h"
#include "tools/collector/SqlDatabase.h"

#include <httplib.h>
#include <malloc.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace collector {

namespace {

// What the bodies being read and parsed may take at once, all requests together: a parsed
// batch takes some five times its body (the parsed tree, each event's value and raw text, the
// statement's parameters).
constexpr std::size_t kMemoryInFlight = 192u << 20;
constexpr std::size_t kParseFactor = 5;
// Above this, the memory a request took is handed back to the system when it is done.
constexpr std::size_t kTrimAbove = 1u << 20;
// How long a client should wait before it sends a refused batch again.
constexpr const char* kRetryAfterBusy = "1";
constexpr const char* kRetryAfterStore = "5";
// Longer than any key a client would make; bounds what a batch makes the store remember.
constexpr std::size_t kLongestKey = 256;

std::string UtcNowIso8601() {
  const auto now = std::chrono::system_clock::now();
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  char text[96]; // room for any int the compiler imagines in the fields
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<int>(millis));
  return text;
}

// "batch of 3 events: app_ids, level_score_change x2"
std::string BatchLine(const std::vector<ReceivedEvent>& events) {
  std::string line =
      "batch of " + std::to_string(events.size()) + (events.size() == 1 ? " event" : " events");
  for (std::size_t i = 0; i < events.size();) {
    std::size_t same = 1;
    while (i + same < events.size() && events[i + same].eventType == events[i].eventType) {
      ++same;
    }
    line += i == 0 ? ": " : ", ";
    line += events[i].eventType;
    if (same > 1) {
      line += " x" + std::to_string(same);
    }
    i += same;
  }
  return line;
}

std::uint16_t PortOf(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET) {
    return ntohs(reinterpret_cast<const sockaddr_in&>(address).sin_port);
  }
  if (address.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6&>(address).sin6_port);
  }
  return 0;
}

// The server library hides the request's socket, so find it among the process's descriptors by
// its two ends, then disconnect it: on Linux a connect to AF_UNSPEC aborts a TCP connection with a
// reset and leaves the descriptor for the library to close as usual.
bool ResetConnection(const httplib::Request& request) {
  DIR* fds = opendir("/proc/self/fd");
  if (fds == nullptr) {
    return false;
  }
  bool reset = false;
  while (const dirent* entry = readdir(fds)) {
    char* end = nullptr;
    const long fd = std::strtol(entry->d_name, &end, 10);
    if (end == entry->d_name || *end != '\0' || fd == dirfd(fds)) {
      continue;
    }
    sockaddr_storage peer{};
    sockaddr_storage local{};
    socklen_t peerLength = sizeof peer;
    socklen_t localLength = sizeof local;
    if (getpeername(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&peer), &peerLength) != 0 ||
        getsockname(static_cast<int>(fd), reinterpret_cast<sockaddr*>(&local), &localLength) != 0) {
      continue;
    }
    if (PortOf(peer) != request.remote_port || PortOf(local) != request.local_port) {
      continue;
    }
    sockaddr unspecified{};
    unspecified.sa_family = AF_UNSPEC;
    if (connect(static_cast<int>(fd), &unspecified, sizeof unspecified) != 0) {
      shutdown(static_cast<int>(fd), SHUT_RDWR);
    }
    reset = true;
    break;
  }
  closedir(fds);
  return reset;
}

} // namespace

EventCollector::EventCollector(CollectorOptions options, Output output)
    : options_(std::move(options)), output_(std::move(output)), random_(options_.seed) {}

// A share of kMemoryInFlight taken by one request, given back when it ends.
class EventCollector::Charge {
public:
  explicit Charge(std::atomic<std::size_t>& pool) : pool_(pool) {}
  ~Charge() {
    pool_ -= taken_;
    if (taken_ > kTrimAbove) {
      malloc_trim(0);
    }
  }
  Charge(const Charge&) = delete;
  Charge& operator=(const Charge&) = delete;
  bool Take(std::size_t bytes) {
    std::size_t now = pool_.load();
    do {
      if (now + bytes > kMemoryInFlight) {
        return false;
      }
    } while (!pool_.compare_exchange_weak(now, now + bytes));
    taken_ += bytes;
    return true;
  }

private:
  std::atomic<std::size_t>& pool_;
  std::size_t taken_ = 0;
};

EventCollector::~EventCollector() { Stop(); }

void EventCollector::Start() {
  if (server_) {
    throw std::runtime_error("collector already started");
  }
  if (options_.ingest) {
    store_ = std::make_unique<EventStore>(options_.dbPath, options_.dbConnections);
  }
  try {
    dashboard_ =
        std::make_unique<Dashboard>(options_.dbPath, options_.ingest, options_.chartJsPath);
  } catch (...) {
    store_.reset();
    throw;
  }
  stored_ = 0;
  requests_ = 0;
  repeated_ = 0;
  {
    std::lock_guard lock(mutex_);
    stopping_ = false;
  }

  ConnectionLimits limits;
  limits.requestTime =
      std::chrono::milliseconds(static_cast<std::int64_t>(options_.requestSeconds * 1000));
  limits.perClient = options_.clientConnections;
  limits.threads = options_.threads;
  // The headers' share: the library bounds each header line, not their number.
  limits.requestBytes = options_.maxBodyBytes + (64u << 10);
  auto server = std::make_unique<GuardedServer>(limits);
  server->Post("/ev",
               [this](const httplib::Request& request, httplib::Response& response,
                      const httplib::ContentReader& reader) { Handle(request, response, reader); });
  // Pages on this machine (the game built for the browser) may post too.
  server->Options(
      "/ev", [](const httplib::Request&, httplib::Response& response) { response.status = 204; });
  // Every route, the event route too: a rebound page could post made-up events.
  server->set_pre_routing_handler(
      [hosts = HostCheck(options_.hostNames)](const httplib::Request& request,
                                              httplib::Response& response) {
        if (hosts.Allows(request.get_header_value("Host"))) {
          return httplib::Server::HandlerResponse::Unhandled;
        }
        response.status = 403;
        response.set_header("Connection", "close");
        response.set_content("this collector does not answer for that host name\n", "text/plain");
        return httplib::Server::HandlerResponse::Handled;
      });
  // Only the event route: the dashboard answers pages of its own origin alone.
  server->set_post_routing_handler(
      [](const httplib::Request& request, httplib::Response& response) {
        if (request.path == "/ev") AnswerCors(request, response);
      });
  dashboard_->Register(*server);
  // Small answers go out at once, not after the peer's delayed acknowledgement.
  server->set_tcp_nodelay(true);
  // A body declared longer than this is refused (413) before a byte of it is kept.
  server->set_payload_max_length(options_.maxBodyBytes);
  // The library's default shares the port (SO_REUSEPORT): two collectors on one port would split
  // the batches between them unnoticed. Only a port in TIME_WAIT may be taken again.
  server->set_socket_options([](socket_t socket) {
    int yes = 1;
    setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  });
  const std::string& host = options_.bindAddress;
  if (options_.port == 0) {
    port_ = server->BindToAnyPort(host);
  } else {
    port_ = server->BindTo(host, options_.port) ? options_.port : -1;
  }
  if (port_ <= 0) {
    dashboard_.reset();
    store_.reset();
    throw std::runtime_error("cannot listen on " + host + ":" + std::to_string(options_.port));
  }
  server_ = std::move(server);
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only reaches a server that is already in its accept loop.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      server_->stop();
      thread_.join();
      server_.reset();
      dashboard_.reset();
      store_.reset();
      throw std::runtime_error("server did not start on " + host + ":" + std::to_string(port_));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void EventCollector::Stop() {
  if (!server_) {
    return;
  }
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  stopped_.notify_all();
  server_->stop();
  thread_.join();
  server_.reset();
  dashboard_.reset();
  store_.reset();
}

std::optional<FailMode> EventCollector::ChooseFailure(std::int64_t requestNumber) {
  std::lock_guard lock(mutex_);
  bool fail = false;
  if (options_.failEvery > 0) {
    fail = requestNumber % options_.failEvery == 0;
  } else if (options_.failShare > 0) {
    fail = std::uniform_real_distribution<double>(0, 1)(random_) < options_.failShare;
  }
  if (!fail) {
    return std::nullopt;
  }
  if (options_.failMode != FailMode::Mixed) {
    return options_.failMode;
  }
  constexpr FailMode kinds[] = {FailMode::Status, FailMode::Reset, FailMode::Slow};
  return kinds[std::uniform_int_distribution<int>(0, 2)(random_)];
}

bool EventCollector::WaitUnlessStopped(int ms) {
  std::unique_lock lock(mutex_);
  return !stopped_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_; });
}

std::string EventCollector::CheckHeaders(const httplib::Request& request) const {
  if (!request.has_header("Content-Type")) {
    return "missing header Content-Type";
  }
  if (request.get_header_value("Content-Type") != "application/json") {
    return "Content-Type is not application/json";
  }
  for (const char* name : {"X-Device-Type", "X-App-Version", "User-Agent"}) {
    if (!request.has_header(name)) return std::string("missing header ") + name;
    if (request.get_header_value(name).empty()) return std::string("empty header ") + name;
  }
  // A prototype may run with an empty app key, which the HTTP server here cannot tell from no
  // header at all (it drops empty values): only --key makes the header matter.
  if (options_.appKey && request.get_header_value("X-App-Key") != *options_.appKey) {
    return "X-App-Key does not match";
  }
  if (request.has_header("Idempotency-Key")) {
    const std::string key = request.get_header_value("Idempotency-Key");
    const bool visible =
        std::all_of(key.begin(), key.end(), [](unsigned char c) { return c > 0x20 && c < 0x7f; });
    if (key.empty() || key.size() > kLongestKey || !visible) {
      return "Idempotency-Key is not a key";
    }
  }
  return {};
}

std::optional<std::string> EventCollector::ReadBody(const httplib::Request& request,
                                                    httplib::Response& response,
                                                    const httplib::ContentReader& reader,
                                                    Charge& charge) {
  auto refuse = [&](int status, const std::string& reason) -> std::optional<std::string> {
    Print("refused: " + reason);
    response.status = status;
    // What is left of the body is not read: the connection cannot carry another request.
    response.set_header("Connection", "close");
    if (status == 503) {
      response.set_header("Retry-After", kRetryAfterBusy);
    }
    response.set_content(reason + "\n", "text/plain");
    return std::nullopt;
  };
  if (!request.has_header("Content-Length") &&
      request.get_header_value("Transfer-Encoding").find("chunked") == std::string::npos) {
    return refuse(411, "no Content-Length");
  }
  // Without an encoding the body arrives as it is sent, so its bound as sent holds for it also
  // when it comes in chunks, which carry no length to refuse it by beforehand.
  const std::string encoding = request.get_header_value("Content-Encoding");
  const bool plain = encoding.empty() || encoding == "identity";
  const std::size_t most = plain ? options_.maxBodyBytes : options_.maxInflatedBytes;
  std::string body;
  bool tooLarge = false;
  bool busy = false;
  const bool read = reader([&](const char* data, std::size_t length) {
    if (body.size() + length > most) {
      tooLarge = true;
      return false;
    }
    if (!charge.Take(length)) {
      busy = true;
      return false;
    }
    body.append(data, length);
    return true;
  });
  if (read) {
    return body;
  }
  if (tooLarge && !plain) {
    return refuse(413, "body inflates to more than " + std::to_string(options_.maxInflatedBytes) +
                           " bytes");
  }
  if (tooLarge || response.status == 413) {
    return refuse(413, "body is longer than " + std::to_string(options_.maxBodyBytes) + " bytes");
  }
  if (busy) {
    return refuse(503, "collector busy: too many large bodies at once");
  }
  if (response.status == 415) {
    return refuse(415, "Content-Encoding \"" + request.get_header_value("Content-Encoding") +
                           "\" is not gzip, deflate or br");
  }
  return refuse(400, "body could not be read: cut short, too slow or badly compressed");
}

void EventCollector::Handle(const httplib::Request& request, httplib::Response& response,
                            const httplib::ContentReader& reader) {
  const std::int64_t number = ++requests_;
  Charge charge(inFlight_);
  const std::optional<std::string> body = ReadBody(request, response, reader, charge);
  if (!body) {
    return;
  }
  if (!store_) {
    Print("refused: not ingesting (--no-ingest)");
    response.status = 403;
    response.set_content("this collector only shows a stored file (--no-ingest)\n", "text/plain");
    return;
  }
  if (const std::optional<FailMode> failure = ChooseFailure(number)) {
    const std::string prefix = "request " + std::to_string(number);
    switch (*failure) {
    case FailMode::Status:
      Print(prefix + " failed on purpose: status " + std::to_string(options_.failStatus));
      response.status = options_.failStatus;
      response.set_content("failed on purpose\n", "text/plain");
      return;
    case FailMode::Reset:
      Print(prefix + " failed on purpose: connection reset");
      if (!ResetConnection(request)) {
        response.status = options_.failStatus;
        response.set_header("Connection", "close");
      }
      return;
    case FailMode::Slow:
      Print(prefix + " slowed on purpose by " + std::to_string(options_.slowMs) + " ms");
      if (!WaitUnlessStopped(options_.slowMs)) {
        response.status = 503;
        response.set_content("collector stopping\n", "text/plain");
        return;
      }
      break;
    case FailMode::Mixed:
      break; // ChooseFailure has picked one of the others
    }
  }

  auto refuse = [&](const std::string& reason) {
    Print("refused: " + reason);
    response.status = 400;
    response.set_content(reason + "\n", "text/plain");
  };
  if (const std::string reason = CheckHeaders(request); !reason.empty()) {
    refuse(reason);
    return;
  }
  if (!charge.Take(body->size() * kParseFactor)) {
    Print("refused: collector busy");
    response.status = 503;
    response.set_header("Retry-After", kRetryAfterBusy);
    response.set_content("collector busy: too many large bodies at once\n", "text/plain");
    return;
  }
  std::vector<ReceivedEvent> events;
  try {
    events = EventBatch::Parse(*body);
  } catch (const std::invalid_argument& e) {
    refuse(e.what());
    return;
  }
  // The app key never reaches the file whole: neither the header nor the "app_ids" value.
  for (auto& event : events) {
    AppKeyMask::MaskEvent(event);
  }
  const BatchHeaders headers{request.get_header_value("X-App-Version"),
                             request.get_header_value("X-Device-Type"),
                             request.get_header_value("User-Agent"),
                             AppKeyMask::Tail(request.get_header_value("X-App-Key"))};
  std::optional<std::string> key;
  if (request.has_header("Idempotency-Key")) {
    key = request.get_header_value("Idempotency-Key");
  }
  bool stored = false;
  try {
    stored = store_->Insert(events, UtcNowIso8601(), key, headers);
  } catch (const StoreUnavailable& e) {
    // The client keeps the batch and sends it again; its key makes sure it is stored once.
    Print(std::string("store unavailable: ") + e.what());
    response.status = 503;
    response.set_header("Retry-After", kRetryAfterStore);
    response.set_content("store unavailable, send again later\n", "text/plain");
    return;
  } catch (const std::runtime_error& e) {
    Print(std::string("storage failed: ") + e.what());
    response.status = 500;
    response.set_content("storage failed\n", "text/plain");
    return;
  }
  response.status = 200;
  if (!stored) {
    // Sent again by a client that did not hear the first answer: it is answered as before.
    ++repeated_;
    Print("repeated " + BatchLine(events) + ", stored before under its Idempotency-Key");
    response.set_content("{\"stored\":0}", "application/json");
    return;
  }
  stored_ += static_cast<std::int64_t>(events.size());
  Print(BatchLine(events));
  response.set_content("{\"stored\":" + std::to_string(events.size()) + "}", "application/json");
}

void EventCollector::Print(const std::string& line) {
  if (output_) {
    std::lock_guard lock(outputMutex_);
    output_(line);
  }
}

} // namespace collector
