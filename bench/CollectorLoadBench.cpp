// Many devices posting to collector processes on 127.0.0.1 for a bounded time, as playtesters'
// kits do through a load balancer: each device sends batches under an Idempotency-Key, 30 % of
// posts are cut off before their answer (the device then sends the batch again, maybe to another
// collector), and a 503 is waited out and sent again. Measured in one run on three stores:
// SQLite alone (one collector, its file), PostgreSQL with one collector, PostgreSQL with three.
// Each run ends with the store checked: every acknowledged event there once, none twice.
//   CollectorLoadBench [--seconds S] [--devices N] [--events-per-batch K] [--senders T]
#include "tools/collector/SqlDatabase.h"
#include "tools/collector/tests/CollectorProcess.h"
#include "tools/collector/tests/PostgresServer.h"

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using collector::testing::PostgresServer;
using collector::testing::Program;
using collector::testing::StartedPort;
using Clock = std::chrono::steady_clock;

struct Settings {
  double seconds = 10;
  int devices = 400;
  int eventsPerBatch = 20;
  int senders = 48; // devices sending at one time
  double cutShare = 0.3;
};

// The answer's status; 0 when the post was cut off on purpose, -1 when none came.
int PostOnce(int port, const std::string& request, bool cut) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{30, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  const bool sent = send(fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                    static_cast<ssize_t>(request.size());
  if (cut || !sent) {
    // Gone before the answer, as a phone that loses its network: a reset, no goodbye.
    linger abort{1, 0};
    setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    close(fd);
    return sent ? 0 : -1;
  }
  char head[16] = {};
  std::size_t got = 0;
  while (got < 12) {
    const ssize_t n = recv(fd, head + got, 12 - got, 0);
    if (n <= 0) {
      break;
    }
    got += static_cast<std::size_t>(n);
  }
  close(fd);
  return got >= 12 ? std::atoi(head + 9) : -1;
}

std::string Request(const std::string& key, const std::string& body) {
  return "POST /ev HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n"
         "Content-Type: application/json\r\nX-Device-Type: android\r\nX-App-Version: 1.0.0\r\n"
         "X-App-Key: bench-key\r\nUser-Agent: com.example.fruitmerge-android-1.0.0\r\n"
         "Idempotency-Key: " +
         key + "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Each event carries a text no other event has, so the store can be checked for doubles.
std::string Batch(const std::string& key, int installation, int events) {
  std::string body = R"({"events":[)";
  for (int i = 0; i < events; ++i) {
    body += (i == 0 ? "" : ",");
    body += R"({"event_type":"level_score_change","value":"{\"level_score\":)" + std::to_string(i) +
            R"(}","installation_id":"device-)" + std::to_string(installation) +
            R"(","local_ts_millis":)" + std::to_string(1700000000000LL + i) +
            R"(,"online":true,"vendor_id":"android-vendor-id","event_id":")" + key + "-" +
            std::to_string(i) + "\"}";
  }
  return body + "]}";
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Fields after the process name of /proc/PID/stat, from the state on.
std::vector<std::string> StatFields(pid_t pid) {
  const std::string text = ReadAll("/proc/" + std::to_string(pid) + "/stat");
  const auto close = text.rfind(')');
  std::vector<std::string> fields;
  if (close == std::string::npos) {
    return fields;
  }
  std::istringstream in(text.substr(close + 2));
  for (std::string field; in >> field;) {
    fields.push_back(field);
  }
  return fields;
}

// CPU seconds a process has used (user and system).
double CpuSeconds(pid_t pid) {
  const auto fields = StatFields(pid);
  if (fields.size() < 13) {
    return 0;
  }
  return (std::stod(fields[11]) + std::stod(fields[12])) /
         static_cast<double>(sysconf(_SC_CLK_TCK));
}

// The PostgreSQL server and its workers, the server's children.
double ServerCpu(pid_t server) {
  double sum = CpuSeconds(server);
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const auto fields = StatFields(std::stoi(name));
    if (fields.size() > 1 && std::stoi(fields[1]) == server) {
      sum += CpuSeconds(std::stoi(name));
    }
  }
  return sum;
}

// Commits with a flush to the disk that the temporary folder's disk takes a second: 4 KB
// written and flushed, one after the other, as a database's commit does.
double FlushesPerSecond(const std::string& folder) {
  const std::string file = folder + "/flush-probe";
  const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const std::string block(4096, 'x');
  const auto start = Clock::now();
  int flushes = 0;
  while (fd >= 0 && Clock::now() - start < std::chrono::seconds(2)) {
    if (pwrite(fd, block.data(), block.size(), 0) < 0) {
      break;
    }
    fdatasync(fd);
    ++flushes;
  }
  close(fd);
  std::filesystem::remove(file);
  return flushes / std::chrono::duration<double>(Clock::now() - start).count();
}

struct Outcome {
  double seconds = 0;
  std::int64_t batches = 0; // acknowledged
  std::int64_t events = 0;  // in acknowledged batches
  std::int64_t posts = 0, cut = 0, unavailable = 0, other = 0;
  double collectorCpu = 0, databaseCpu = 0, senderCpu = 0;
  std::int64_t stored = 0, distinct = 0;
  bool complete = true; // every batch begun was acknowledged before the time ran out
};

Outcome Run(const Settings& settings, const std::string& db, int collectors, pid_t server) {
  std::vector<std::unique_ptr<Program>> programs;
  std::vector<int> ports;
  for (int i = 0; i < collectors; ++i) {
    // All devices come from 127.0.0.1 here, as through a load balancer.
    programs.push_back(std::make_unique<Program>(
        std::vector<std::string>{"--port", "0", "--db", db, "--max-seconds", "600",
                                 "--client-connections", "10000", "--db-connections", "8"}));
    ports.push_back(StartedPort(*programs.back()));
    if (ports.back() <= 0) {
      throw std::runtime_error("a collector did not start");
    }
  }
  // The collectors print a line per batch: their output is read so that they never wait on it.
  std::atomic<bool> draining{true};
  std::vector<std::thread> drains;
  for (auto& program : programs) {
    drains.emplace_back([&draining, p = program.get()] {
      while (draining) {
        p->ReadLine(std::chrono::milliseconds(100));
      }
    });
  }
  double collectorCpu = 0;
  for (auto& p : programs) {
    collectorCpu -= CpuSeconds(p->pid());
  }
  const double databaseCpu = server > 0 ? ServerCpu(server) : 0;
  const double senderCpu = CpuSeconds(getpid());

  Outcome outcome;
  std::mutex mutex;
  const auto start = Clock::now();
  const auto stopNew = start + std::chrono::duration<double>(settings.seconds);
  const auto giveUp = stopNew + std::chrono::seconds(30);
  std::atomic<int> nextBatch{0};
  std::vector<std::thread> senders;
  for (int s = 0; s < settings.senders; ++s) {
    senders.emplace_back([&, s] {
      std::mt19937 random(static_cast<unsigned>(s) * 7919u + 1);
      std::uniform_real_distribution<double> share(0, 1);
      Outcome mine;
      while (Clock::now() < stopNew) {
        const int number = nextBatch++;
        const int installation = number % settings.devices;
        const std::string key =
            "device-" + std::to_string(installation) + "-batch-" + std::to_string(number);
        const std::string request = Request(key, Batch(key, installation, settings.eventsPerBatch));
        // Sent until acknowledged, each time to a collector picked at random.
        while (true) {
          if (Clock::now() > giveUp) {
            mine.complete = false;
            break;
          }
          const int port = ports[random() % ports.size()];
          const int status = PostOnce(port, request, share(random) < settings.cutShare);
          ++mine.posts;
          if (status == 200) {
            ++mine.batches;
            mine.events += settings.eventsPerBatch;
            break;
          }
          if (status == 0) {
            ++mine.cut;
            continue;
          }
          ++(status == 503 ? mine.unavailable : mine.other);
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
      }
      std::lock_guard lock(mutex);
      outcome.batches += mine.batches;
      outcome.events += mine.events;
      outcome.posts += mine.posts;
      outcome.cut += mine.cut;
      outcome.unavailable += mine.unavailable;
      outcome.other += mine.other;
      outcome.complete = outcome.complete && mine.complete;
    });
  }
  for (auto& sender : senders) {
    sender.join();
  }
  outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
  for (auto& p : programs) {
    collectorCpu += CpuSeconds(p->pid());
  }
  outcome.collectorCpu = collectorCpu;
  outcome.databaseCpu = server > 0 ? ServerCpu(server) - databaseCpu : 0;
  outcome.senderCpu = CpuSeconds(getpid()) - senderCpu;
  draining = false;
  for (auto& drain : drains) {
    drain.join();
  }
  for (auto& p : programs) {
    p->Signal(SIGTERM);
    p->WaitForExit(std::chrono::seconds(30));
  }
  // A cut post may have been stored before its answer was lost; its repeat must not be again.
  auto store = collector::OpenDatabase(db, true);
  collector::SqlQuery count(*store, "SELECT COUNT(*), COUNT(DISTINCT raw) FROM events");
  count.Step();
  outcome.stored = count.Int(0);
  outcome.distinct = count.Int(1);
  return outcome;
}

void Print(const char* name, const Outcome& o, double cores) {
  std::printf("%-25s %7.0f events/s %6.0f batches/s | posts %lld: cut %lld, 503 %lld, other %lld"
              " | lost %lld, twice %lld | CPU cores: collectors %.2f, PostgreSQL %.2f, devices %.2f"
              " (of %.0f)%s\n",
              name, static_cast<double>(o.events) / o.seconds,
              static_cast<double>(o.batches) / o.seconds, static_cast<long long>(o.posts),
              static_cast<long long>(o.cut), static_cast<long long>(o.unavailable),
              static_cast<long long>(o.other), static_cast<long long>(o.events - o.distinct),
              static_cast<long long>(o.stored - o.distinct), o.collectorCpu / o.seconds,
              o.databaseCpu / o.seconds, o.senderCpu / o.seconds, cores,
              o.complete ? "" : " | some batches never acknowledged");
  std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--seconds") {
      settings.seconds = std::atof(argv[i + 1]);
    } else if (option == "--devices") {
      settings.devices = std::atoi(argv[i + 1]);
    } else if (option == "--events-per-batch") {
      settings.eventsPerBatch = std::atoi(argv[i + 1]);
    } else if (option == "--senders") {
      settings.senders = std::atoi(argv[i + 1]);
    }
  }
  if (const auto missing = PostgresServer::Missing()) {
    std::fprintf(stderr, "CollectorLoadBench: %s\n", missing->c_str());
    return 1;
  }
  const double cores = static_cast<double>(std::thread::hardware_concurrency());
  const std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("fruitmerge-load-" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::printf("%d installations, %d posting at once, %d events a batch, %.0f s a store, %.0f %% "
              "of posts cut before their answer; this disk takes %.0f flushes a second\n",
              settings.devices, settings.senders, settings.eventsPerBatch, settings.seconds,
              settings.cutShare * 100, FlushesPerSecond(folder.string()));
  bool clean = true;
  auto check = [&](const Outcome& o) {
    clean = clean && o.complete && o.events == o.distinct && o.stored == o.distinct;
  };
  {
    const Outcome o = Run(settings, (folder / "events.db").string(), 1, 0);
    Print("SQLite, 1 collector", o, cores);
    check(o);
  }
  {
    // As a team's server runs: each commit waits for its flush to the disk.
    PostgresServer server(true);
    // A connection's server process is a child of the server's first process.
    pid_t root = 0;
    {
      PGconn* conn = PQconnectdb(server.Url().c_str());
      PGresult* result = PQexec(conn, "SELECT pg_backend_pid()");
      const pid_t pid = std::atoi(PQgetvalue(result, 0, 0));
      const auto fields = StatFields(pid);
      root = fields.size() > 1 ? std::stoi(fields[1]) : 0;
      PQclear(result);
      PQfinish(conn);
    }
    for (const int collectors : {1, 3}) {
      const std::string url = server.CreateDatabase("load" + std::to_string(collectors));
      const Outcome o = Run(settings, url, collectors, root);
      Print(collectors == 1 ? "PostgreSQL, 1 collector" : "PostgreSQL, 3 collectors", o, cores);
      check(o);
    }
  }
  std::filesystem::remove_all(folder);
  std::printf("%s\n", clean ? "every acknowledged event stored once, none lost, none twice"
                            : "FAILED: an event was lost, stored twice or never acknowledged");
  return clean ? 0 : 1;
}
