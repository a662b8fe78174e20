#pragma once

#include "tools/collector/CollectorOptions.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
} // namespace httplib

namespace collector {

class EventStore;
class Dashboard;

// The event endpoint: POST /ev with the kit's five headers and a batch body; every event of an
// accepted batch becomes a row of the store, a SQLite file or a PostgreSQL database that several
// collectors share. What a request may cost is bounded: its time to arrive, its size as sent
// and inflated, its nesting, and the connections of its client. It can fail a
// chosen share of the requests on purpose (a status, a reset connection or a slow answer).
// The same server shows the stored events on the dashboard at "/" (see Dashboard); without
// ingest it opens the file read-only and stores nothing.
class EventCollector {
public:
  // Receives the collector's report lines ("batch of 3 events: ..."), from the server's threads.
  using Output = std::function<void(const std::string&)>;

  explicit EventCollector(CollectorOptions options, Output output = {});
  ~EventCollector();
  EventCollector(const EventCollector&) = delete;
  EventCollector& operator=(const EventCollector&) = delete;

  // Opens the store and listens; returns once requests are being served. Throws
  // std::runtime_error when the store cannot be opened or the port cannot be bound.
  void Start();
  // Stops serving and waits for the server thread; a slow answer in progress is cut short.
  // Stopping a collector that is not running does nothing.
  void Stop();

  int port() const { return port_; }
  // Events stored since Start.
  std::int64_t storedEventCount() const { return stored_.load(); }
  // POST /ev requests received since Start, failed and refused ones included.
  std::int64_t requestCount() const { return requests_.load(); }
  // Batches answered but not stored, as their idempotency key was seen before.
  std::int64_t repeatedBatchCount() const { return repeated_.load(); }

private:
  class Charge;
  // The body, inflated, within the bounds; else the request is answered and nothing returned.
  std::optional<std::string> ReadBody(const httplib::Request& request, httplib::Response& response,
                                      const httplib::ContentReader& reader, Charge& charge);
  void Handle(const httplib::Request& request, httplib::Response& response,
              const httplib::ContentReader& reader);
  // How this request fails on purpose, if it does; never Mixed.
  std::optional<FailMode> ChooseFailure(std::int64_t requestNumber);
  std::string CheckHeaders(const httplib::Request& request) const;
  // Waits up to ms milliseconds; false when Stop cut the wait short.
  bool WaitUnlessStopped(int ms);
  void Print(const std::string& line);

  CollectorOptions options_;
  Output output_;
  std::unique_ptr<EventStore> store_; // none without ingest
  std::unique_ptr<Dashboard> dashboard_;
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  int port_ = 0;
  std::atomic<std::int64_t> stored_{0};
  std::atomic<std::int64_t> requests_{0};
  std::atomic<std::int64_t> repeated_{0};
  std::atomic<std::size_t> inFlight_{0}; // bytes of bodies being read or parsed

  std::mutex outputMutex_;
  std::mutex mutex_; // guards random_ and stopping_
  std::condition_variable stopped_;
  bool stopping_ = false;
  std::mt19937 random_;
};

} // namespace collector
