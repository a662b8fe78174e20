#pragma once

// Include with the build options of Debian's compiled cpp-httplib (pkg-config cpp-httplib).
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/engine/Engine.h"

namespace testsupport {

// A real HTTP (or HTTPS) server on 127.0.0.1 and a free port, run on its own
// thread, that records every request it receives and answers through a handler
// (200 with an empty body by default).
class LocalHttpServer {
public:
  struct Received {
    std::string method;
    std::string path;
    std::string body;
    httplib::Headers headers; // in the order received; names compare without case
    std::string Header(const std::string& name) const {
      auto it = headers.find(name);
      return it == headers.end() ? std::string() : it->second;
    }
  };
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  struct Tls {
    std::string certFile;
    std::string keyFile;
  };

  explicit LocalHttpServer(Handler handler = {}, const Tls* tls = nullptr)
      : handler_(std::move(handler)) {
    if (tls)
      server_ = std::make_unique<httplib::SSLServer>(tls->certFile.c_str(), tls->keyFile.c_str());
    else
      server_ = std::make_unique<httplib::Server>();
    if (!server_->is_valid()) throw std::runtime_error("test server could not be made");
    scheme_ = tls ? "https" : "http";
    auto record = [this](const httplib::Request& req, httplib::Response& res) {
      {
        std::lock_guard<std::mutex> lock(m_);
        received_.push_back({req.method, req.path, req.body, req.headers});
        ++inFlight_;
        maxInFlight_ = std::max(maxInFlight_, inFlight_);
      }
      if (handler_) handler_(req, res);
      std::lock_guard<std::mutex> lock(m_);
      --inFlight_;
    };
    server_->set_keep_alive_timeout(1);
    server_->Get(".*", record);
    server_->Post(".*", record);
    server_->Put(".*", record);
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0) throw std::runtime_error("test server could not bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }

  ~LocalHttpServer() {
    Release();
    server_->stop();
    if (thread_.joinable()) thread_.join();
  }

  LocalHttpServer(const LocalHttpServer&) = delete;
  LocalHttpServer& operator=(const LocalHttpServer&) = delete;

  int port() const { return port_; }
  std::string Url(const std::string& path = "/ev") const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
  }

  std::vector<Received> received() const {
    std::lock_guard<std::mutex> lock(m_);
    return received_;
  }
  size_t count() const {
    std::lock_guard<std::mutex> lock(m_);
    return received_.size();
  }
  // The most requests that were being answered at the same time.
  int maxInFlight() const {
    std::lock_guard<std::mutex> lock(m_);
    return maxInFlight_;
  }

  // For a handler that must not answer: blocks until Release (or the server's
  // end).
  void HoldUntilReleased() {
    std::unique_lock<std::mutex> lock(m_);
    cv_.wait_for(lock, std::chrono::seconds(30), [this] { return released_; });
  }
  void Release() {
    {
      std::lock_guard<std::mutex> lock(m_);
      released_ = true;
    }
    cv_.notify_all();
  }

private:
  Handler handler_;
  std::unique_ptr<httplib::Server> server_;
  std::string scheme_;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex m_;
  std::condition_variable cv_;
  std::vector<Received> received_;
  int inFlight_ = 0;
  int maxInFlight_ = 0;
  bool released_ = false;
};

// Runs frames of 1/60 s, giving the network a moment between them, until `done`
// holds or `wallSeconds` of real time have passed. Returns whether `done`
// holds.
inline bool PumpUntil(platform::Engine& engine, const std::function<bool()>& done,
                      double wallSeconds = 10) {
  auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(wallSeconds);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    engine.Frame(1.0f / 60);
    std::this_thread::sleep_for(std::chrono::microseconds(500));
  }
  return true;
}

// A self-signed certificate for 127.0.0.1 made with the openssl command line.
inline LocalHttpServer::Tls MakeSelfSignedCertificate(const std::filesystem::path& dir) {
  LocalHttpServer::Tls tls{(dir / "cert.pem").string(), (dir / "key.pem").string()};
  std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 "
                        "-nodes -days 1 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 "
                        "-keyout '" +
                        tls.keyFile + "' -out '" + tls.certFile + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("openssl could not make a test certificate");
  return tls;
}

} // namespace testsupport
