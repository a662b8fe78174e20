/*
 * Takes over each accepted connection on a pool worker and serves its requests within limits of
 * time and bytes. The peer's address is counted first; a client over its share gets a fixed 503,
 * the others a stream that the library reads from and writes to. Before each request the stream is
 * re-armed with a new deadline and budget, and the loop ends on idling, an overrun, a close or a
 * server stop. An admitted connection must give its place back afterwards, as the workers share
 * the counts, which a mutex guards.
 */
#include "tools/collector/GuardedServer.h"

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace collector {

namespace {

using Clock = std::chrono::steady_clock;

// How often a waiting read looks whether the server is stopping.
constexpr std::chrono::milliseconds kStopCheck{100};
constexpr int kListenQueue = 1024;
constexpr std::chrono::seconds kWriteTime{5};

// Numeric flags keep this from asking a name server, which could stall a worker. On failure the
// text is empty and port stays untouched; peers without a readable address therefore share one
// count, under the empty key.
std::string AddressOf(socket_t sock, bool peer, int* port = nullptr) {
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  const int got = peer ? getpeername(sock, reinterpret_cast<sockaddr*>(&address), &length)
                       : getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length);
  if (got != 0) {
    return {};
  }
  char host[NI_MAXHOST] = "";
  char service[NI_MAXSERV] = "";
  if (getnameinfo(reinterpret_cast<sockaddr*>(&address), length, host, sizeof host, service,
                  sizeof service, NI_NUMERICHOST | NI_NUMERICSERV) != 0) {
    return {};
  }
  if (port != nullptr) {
    *port = std::atoi(service);
  }
  return host;
}

// The connection as the library reads it: buffered, each request with a deadline and a byte
// budget of its own, and every wait cut short when the server stops.
class BoundedStream : public httplib::Stream {
public:
  BoundedStream(socket_t sock, const ConnectionLimits& limits, const httplib::Server& server)
      : sock_(sock), limits_(limits), server_(server) {}

  // Waits up to idle for the next request's first byte; then starts its deadline and budget.
  bool AwaitRequest(std::chrono::seconds idle) {
    // Bytes left over from the previous request's last recv already begin the next one, so polling
    // the socket for them could wait in vain.
    if (start_ == end_ && !Poll(POLLIN, Clock::now() + idle)) {
      return false;
    }
    deadline_ = Clock::now() + limits_.requestTime;
    budget_ = limits_.requestBytes;
    return true;
  }

  bool is_readable() const override { return start_ < end_ || Poll(POLLIN, deadline_); }
  // Writing has its own five seconds, apart from the request's deadline, so an answer can still go
  // out after that deadline has passed.
  bool is_writable() const override { return Poll(POLLOUT, Clock::now() + kWriteTime); }

  // The request did not arrive whole in its time or within its bytes: the client is cut off.
  bool Overrun() const { return overrun_; }

  // Refills only when the buffer is empty, so a call may return less than asked for. recv is
  // capped at the remaining budget: with 5000 bytes left, reads of 4096 and at most 904 bring it
  // to 0, and the next refill fails and marks the overrun.
  ssize_t read(char* ptr, size_t size) override {
    if (start_ == end_) {
      if (budget_ == 0 || !Poll(POLLIN, deadline_)) {
        overrun_ = true;
        return -1;
      }
      const ssize_t n = recv(sock_, buffer_, std::min(sizeof buffer_, budget_), 0);
      if (n <= 0) {
        return n;
      }
      budget_ -= static_cast<std::size_t>(n);
      start_ = 0;
      end_ = static_cast<std::size_t>(n);
    }
    const std::size_t n = std::min(size, end_ - start_);
    std::memcpy(ptr, buffer_ + start_, n);
    start_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) {
      return -1;
    }
    // Without MSG_NOSIGNAL, writing to a connection the peer has closed would raise SIGPIPE and by
    // default end the process.
    return send(sock_, ptr, size, MSG_NOSIGNAL);
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = AddressOf(sock_, true, &port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip = AddressOf(sock_, false, &port);
  }
  socket_t socket() const override { return sock_; }

private:
  // True once the socket is ready for events before the deadline and while the server runs.
  bool Poll(short events, Clock::time_point deadline) const {
    // Waits in slices so a stop is noticed within about 100 ms: a deadline 250 ms away is polled
    // as 100, 100 and 50. An interrupted poll goes round again with the time left recomputed.
    while (server_.is_running()) {
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) {
        return false;
      }
      pollfd fd{sock_, events, 0};
      const int ready = poll(&fd, 1, static_cast<int>(std::min(left, kStopCheck).count()));
      if (ready > 0) {
        return true;
      }
      if (ready < 0 && errno != EINTR) {
        return false;
      }
    }
    return false;
  }

  socket_t sock_;
  const ConnectionLimits& limits_;
  const httplib::Server& server_;
  Clock::time_point deadline_ = Clock::now();
  std::size_t budget_ = 0;
  bool overrun_ = false;
  char buffer_[4096];
  // Unread bytes are those from start_ up to, not including, end_; equal values mean an empty
  // buffer.
  std::size_t start_ = 0;
  std::size_t end_ = 0;
};

} // namespace

GuardedServer::GuardedServer(ConnectionLimits limits) : limits_(limits) {
  const auto threads = static_cast<std::size_t>(std::max(1, limits_.threads));
  // The library calls this when it starts listening and owns the pool it gets. The count is raised
  // to at least 1, as a pool without threads would serve nothing.
  new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

// Calling listen again on a listening socket only changes its queue length. The bind result passes
// through unchanged.
bool GuardedServer::Widen(bool bound) {
  if (bound) {
    ::listen(svr_sock_, kListenQueue);
  }
  return bound;
}

bool GuardedServer::BindTo(const std::string& host, int port) {
  return Widen(bind_to_port(host, port));
}

int GuardedServer::BindToAnyPort(const std::string& host) {
  const int port = bind_to_any_port(host);
  Widen(port > 0);
  return port;
}

bool GuardedServer::AdmitClient(const std::string& address) {
  std::lock_guard lock(clientsMutex_);
  // Looking up an unknown address creates an entry of 0. It is erased again on refusal, which can
  // happen at 0 only when perClient is 0 or less. With perClient 8, the ninth connection finds 8
  // and is refused.
  int& open = clients_[address];
  if (open >= limits_.perClient) {
    if (open == 0) {
      clients_.erase(address);
    }
    return false;
  }
  ++open;
  return true;
}

void GuardedServer::LeaveClient(const std::string& address) {
  std::lock_guard lock(clientsMutex_);
  if (const auto it = clients_.find(address); it != clients_.end() && --it->second <= 0) {
    clients_.erase(it);
  }
}

bool GuardedServer::process_and_close_socket(socket_t sock) {
  const std::string client = AddressOf(sock, true);
  bool served = false;
  if (!AdmitClient(client)) {
    static constexpr char kBusy[] = "HTTP/1.1 503 Service Unavailable\r\n"
                                    "Retry-After: 1\r\n"
                                    "Connection: close\r\n"
                                    "Content-Type: text/plain\r\n"
                                    "Content-Length: 37\r\n\r\n"
                                    "too many connections from one client\n";
    // The body is 37 bytes, as its Content-Length says, and the terminating NUL is left out.
    // MSG_DONTWAIT keeps a client that does not read from holding the worker.
    send(sock, kBusy, sizeof kBusy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
  } else {
    BoundedStream stream(sock, limits_, *this);
    const auto idle = std::chrono::seconds(keep_alive_timeout_sec_);
    for (std::size_t left = keep_alive_max_count_; left > 0 && is_running(); --left) {
      if (!stream.AwaitRequest(idle)) {
        break;
      }
      bool closed = false;
      // On the last permitted request the library is told to close, so the client learns not to
      // send another on this connection.
      served = process_request(stream, left == 1, closed, nullptr);
      // The library answers a request cut short with 400 and would wait for the next one.
      if (!served || closed || stream.Overrun()) {
        break;
      }
    }
    LeaveClient(client);
  }
  shutdown(sock, SHUT_RDWR);
  close(sock);
  return served;
}

} // namespace collector
