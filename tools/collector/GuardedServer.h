#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>

namespace collector {

// What one client may cost the server before it is cut off.
struct ConnectionLimits {
  // A request must arrive whole (its line, headers and body) within this time of its first byte
  // being awaited; a client that sends a header line every few seconds is cut off here.
  std::chrono::milliseconds requestTime{20000};
  // Open connections from one address; more are answered 503 at once and closed.
  int perClient = 8;
  // Bytes one request may send on the wire, headers included; the connection ends past it.
  std::size_t requestBytes = 8u << 20;
  // Workers: each open connection takes one while its request arrives.
  int threads = 64;
};

// The HTTP server with its reads bounded per request rather than per read call, and with the
// connections of one client counted: slow or many connections of one client cannot keep the
// workers from answering others. The request's deadline and byte budget are set again for each
// request of a kept-alive connection.
class GuardedServer : public httplib::Server {
public:
  explicit GuardedServer(ConnectionLimits limits);

  // Binds as bind_to_port does, then widens the listen queue, which the library keeps at 5.
  bool BindTo(const std::string& host, int port);
  int BindToAnyPort(const std::string& host);

private:
  bool process_and_close_socket(socket_t sock) override;
  bool AdmitClient(const std::string& address);
  void LeaveClient(const std::string& address);
  bool Widen(bool bound);

  ConnectionLimits limits_;
  std::mutex clientsMutex_;
  std::map<std::string, int> clients_;
};

} // namespace collector
