// What a request made to hurt the collector costs it: each case against the collector program,
// with the most memory the process held by the end of the case.
#include "CollectorProcess.h"
#include "CollectorTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

namespace collector {
namespace {

using testing::KitHeaders;
using testing::Program;
using testing::ReadRows;
using testing::StartedPort;
using testing::TempFolder;

// Far above what the collector needs when it bounds its input (some ten megabytes), far below
// what the unbounded cases took (one to four gigabytes).
constexpr long kMostPeakRssKb = 256 * 1024;

const std::string kKitHeaderLines = "Content-Type: application/json\r\n"
                                    "X-Device-Type: android\r\n"
                                    "X-App-Version: 1.0.0\r\n"
                                    "X-App-Key: test-key\r\n"
                                    "User-Agent: com.example.fruitmerge-android-1.0.0\r\n";

struct Answer {
  int status = -1; // -1: none came
  std::string body;
};

int Connect(int port, const char* from = "127.0.0.1") {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in source{};
  source.sin_family = AF_INET;
  inet_pton(AF_INET, from, &source.sin_addr);
  bind(fd, reinterpret_cast<sockaddr*>(&source), sizeof source);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  timeval timeout{20, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Sends the request's bytes as they are and reads the answer until the collector closes.
Answer Exchange(int port, const std::string& request, const char* from = "127.0.0.1") {
  Answer answer;
  const int fd = Connect(port, from);
  if (fd < 0) {
    return answer;
  }
  // The collector may answer and close before the whole body is sent: that is its answer too.
  for (std::size_t sent = 0; sent < request.size();) {
    const ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) {
      break;
    }
    sent += static_cast<std::size_t>(n);
  }
  std::string text;
  char chunk[4096];
  ssize_t n = 0;
  while ((n = recv(fd, chunk, sizeof chunk, 0)) > 0) {
    text.append(chunk, static_cast<std::size_t>(n));
  }
  close(fd);
  if (text.size() >= 12 && text.compare(0, 5, "HTTP/") == 0) {
    answer.status = std::stoi(text.substr(9, 3));
    if (const auto end = text.find("\r\n\r\n"); end != std::string::npos) {
      answer.body = text.substr(end + 4);
    }
  }
  return answer;
}

std::string Post(const std::string& body, const std::string& extraHeaders = "",
                 const std::string& host = "127.0.0.1") {
  return "POST /ev HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n" + kKitHeaderLines +
         extraHeaders + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A valid gzip stream of kTimes MiB of zero bytes in about kTimes kB. Each MiB is compressed
// after a full flush, so its compressed block is the same every time and is written kTimes
// times; the trailer's check sum is combined from that of one MiB.
std::string GzipBomb(int kTimes) {
  constexpr std::size_t kMiB = 1u << 20;
  const std::vector<unsigned char> zeros(kMiB, 0);
  z_stream stream{};
  deflateInit2(&stream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
  std::vector<unsigned char> out(2 * kMiB);
  auto deflateOnce = [&](const unsigned char* data, std::size_t size, int flush) {
    stream.next_in = const_cast<unsigned char*>(data);
    stream.avail_in = static_cast<uInt>(size);
    stream.next_out = out.data();
    stream.avail_out = static_cast<uInt>(out.size());
    deflate(&stream, flush);
    return std::string(reinterpret_cast<char*>(out.data()), out.size() - stream.avail_out);
  };
  const std::string first = deflateOnce(zeros.data(), kMiB, Z_FULL_FLUSH);
  const std::string block = deflateOnce(zeros.data(), kMiB, Z_FULL_FLUSH);
  std::string end = deflateOnce(nullptr, 0, Z_FINISH);
  deflateEnd(&stream);
  const uLong oneCrc = crc32(0, zeros.data(), static_cast<uInt>(kMiB));
  uLong crc = oneCrc;
  for (int i = 1; i < kTimes; ++i) {
    crc = crc32_combine(crc, oneCrc, static_cast<z_off_t>(kMiB));
  }
  // The trailer: the check sum and the size modulo 2^32, little-endian.
  const std::uint64_t size = static_cast<std::uint64_t>(kTimes) * kMiB;
  for (int i = 0; i < 4; ++i) {
    end[end.size() - 8 + i] = static_cast<char>((crc >> (8 * i)) & 0xff);
    end[end.size() - 4 + i] = static_cast<char>((size >> (8 * i)) & 0xff);
  }
  std::string bomb = first;
  bomb.reserve(first.size() + block.size() * (kTimes - 2) + end.size());
  for (int i = 2; i < kTimes; ++i) {
    bomb += block;
  }
  return bomb + end;
}

std::string ValidBatch() { return R"({"events":[{"event_type":"app_ids","value":""}]})"; }

// One cause of harm per case: what is sent, the answer expected, and the reason in its body.
struct HostileCase {
  const char* name;
  std::function<std::vector<Answer>(int port)> send;
  int status;
  const char* reason;
};

std::vector<HostileCase> Cases() {
  auto brackets = [](std::size_t size) { return std::string(size, '['); };
  return {
      {"gzip body of 2 MB that inflates to 2 GiB",
       [](int port) {
         return std::vector{Exchange(port, Post(GzipBomb(2048), "Content-Encoding: gzip\r\n"))};
       },
       413, "body inflates to more than 8388608 bytes"},
      {"gzip body of 4 MB that inflates to 4 GiB",
       [](int port) {
         return std::vector{Exchange(port, Post(GzipBomb(4096), "Content-Encoding: gzip\r\n"))};
       },
       413, "body is longer than 4194304 bytes"},
      {"15 MB body of [",
       [brackets](int port) { return std::vector{Exchange(port, Post(brackets(15u << 20)))}; }, 413,
       "body is longer than 4194304 bytes"},
      {"four 15 MB bodies of [ at once",
       [brackets](int port) {
         std::vector<std::future<Answer>> running;
         for (int i = 0; i < 4; ++i) {
           running.push_back(std::async(std::launch::async, [&, port] {
             return Exchange(port, Post(brackets(15u << 20)));
           }));
         }
         std::vector<Answer> answers;
         for (auto& answer : running) {
           answers.push_back(answer.get());
         }
         return answers;
       },
       413, "body is longer than 4194304 bytes"},
      {"9 MB body in chunks, no length given",
       [](int port) {
         const std::string chunk(1u << 20, ' ');
         std::string body;
         for (int i = 0; i < 9; ++i) {
           body += "100000\r\n" + chunk + "\r\n";
         }
         body += "0\r\n\r\n";
         return std::vector{Exchange(port, "POST /ev HTTP/1.1\r\nHost: 127.0.0.1\r\n" +
                                               kKitHeaderLines +
                                               "Transfer-Encoding: chunked\r\n\r\n" + body)};
       },
       413, "body is longer than 4194304 bytes"},
      {"3 MB body of [ (within the size bound)",
       [brackets](int port) { return std::vector{Exchange(port, Post(brackets(3u << 20)))}; }, 400,
       "body nests deeper than 8 levels"},
      {"3 MB body of one event with 300 000 fields",
       [](int port) {
         std::string body = R"({"events":[{"event_type":"a","value":"")";
         for (int i = 0; i < 300000; ++i) {
           body += ",\"f" + std::to_string(i) + "\":1";
         }
         return std::vector{Exchange(port, Post(body + "}]}"))};
       },
       400, "body holds more than 200000 values"},
      {"local_ts_millis 1e400",
       [](int port) {
         return std::vector{Exchange(
             port, Post(R"({"events":[{"event_type":"a","value":"","local_ts_millis":1e400}]})"))};
       },
       400, "number overflow parsing '1e400'"},
  };
}

class HostileInputTest : public ::testing::TestWithParam<std::size_t> {};

TEST_P(HostileInputTest, IsRefusedWithBoundedMemoryAndTheCollectorAnswersOnAfter) {
  const HostileCase hostile = Cases()[GetParam()];
  TempFolder folder;
  Program program({"--port", "0", "--db", folder.File("events.db"), "--max-seconds", "120"});
  const int port = StartedPort(program);
  ASSERT_GT(port, 0);
  for (const Answer& answer : hostile.send(port)) {
    EXPECT_EQ(answer.status, hostile.status) << hostile.name << ": " << answer.body;
    EXPECT_NE(answer.body.find(hostile.reason), std::string::npos)
        << hostile.name << ": " << answer.body;
  }
  const long peakKb = program.PeakRssKb();
  std::cout << "[ memory ] " << hostile.name << ": peak RSS " << peakKb / 1024 << " MiB\n";
  RecordProperty("peak_rss_kb", static_cast<int>(peakKb));
  EXPECT_GT(peakKb, 0);
  EXPECT_LT(peakKb, kMostPeakRssKb) << hostile.name;
  EXPECT_EQ(Exchange(port, Post(ValidBatch())).status, 200) << "after " << hostile.name;
  EXPECT_EQ(ReadRows(folder.File("events.db")).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileInputTest, ::testing::Range<std::size_t>(0, Cases().size()),
                         [](const ::testing::TestParamInfo<std::size_t>& param) {
                           std::string name;
                           for (const char c : std::string(Cases()[param.param].name)) {
                             if (std::isalnum(static_cast<unsigned char>(c))) name += c;
                           }
                           return name;
                         });

TEST(MalformedBatchTest, EachIsRefusedWithItsReasonAndNothingIsStored) {
  TempFolder folder;
  Program program({"--port", "0", "--db", folder.File("events.db"), "--max-seconds", "60"});
  const int port = StartedPort(program);
  ASSERT_GT(port, 0);
  const std::string e = R"({"events":[{"event_type":"a","value":"")";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "body is not JSON (at byte 1)"},
      {"not json", "body is not JSON (at byte 2)"},
      {R"({"events":[)", "body is not JSON"},
      {"{\"events\":[{\"event_type\":\"\xff\",\"value\":\"\"}]}", "body is not JSON"},
      {"[]", "body is not a JSON object"},
      {"{}", R"(body has no "events" array)"},
      {R"({"events":{}})", R"(body has no "events" array)"},
      {R"({"events":[],"more":1})", R"(body has keys besides "events")"},
      {R"({"events":[1]})", "event 0: not an object"},
      {R"({"events":[{"value":""}]})", R"(event 0: no "event_type")"},
      {R"({"events":[{"event_type":"a"}]})", R"(event 0: no "value")"},
      {R"({"events":[{"event_type":1,"value":""}]})", R"(event 0: "event_type" is not a string)"},
      {e + R"(,"x":{"y":1}}]})", R"(event 0: "x" is not a string, boolean or integer)"},
      {e + R"(,"x":1.5}]})", R"(event 0: "x" is not a string, boolean or integer)"},
      {e + R"(,"x":1e400}]})", "body is not a batch: number overflow parsing '1e400'"},
      {e + R"(,"local_ts_millis":18446744073709551615}]})",
       R"(event 0: "local_ts_millis" is not a 64-bit integer)"},
      {e + R"(,"local_ts_millis":-9223372036854775809}]})",
       R"(event 0: "local_ts_millis" is not a string, boolean or integer)"},
      {e + R"(,"online":"yes"}]})", R"(event 0: "online" is not a boolean)"},
      {e + R"(,"installation_id":5}]})", R"(event 0: "installation_id" is not a string)"},
      {R"({"events":[{"event_type":"a","value":""},{"event_type":"b"}]})",
       R"(event 1: no "value")"},
  };
  for (const auto& [body, reason] : cases) {
    const Answer answer = Exchange(port, Post(body));
    EXPECT_EQ(answer.status, 400) << body;
    EXPECT_EQ(answer.body.substr(0, reason.size()), reason) << body << " -> " << answer.body;
  }
  const Answer noLength =
      Exchange(port, "POST /ev HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                         kKitHeaderLines + "\r\n");
  EXPECT_EQ(noLength.status, 411);
  EXPECT_EQ(ReadRows(folder.File("events.db")).size(), 0u);
  EXPECT_EQ(Exchange(port, Post(ValidBatch())).status, 200);
}

TEST(HostCheckTest, AForeignHostIsRefusedOnEveryRouteUnlessNamed) {
  TempFolder folder;
  Program program({"--port", "0", "--db", folder.File("events.db"), "--max-seconds", "60", "--host",
                   "playtest.example.org"});
  const int port = StartedPort(program);
  ASSERT_GT(port, 0);
  auto get = [&](const std::string& path, const std::string& host) {
    return Exchange(port,
                    "GET " + path + " HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n")
        .status;
  };
  // A page rebound to 127.0.0.1 sends its own name, with or without a port.
  for (const std::string host : {"attacker.example", "attacker.example:8765", "127.0.0.1.nip.io",
                                 "", "playtest.example.org.attacker.example"}) {
    EXPECT_EQ(Exchange(port, Post(ValidBatch(), "", host)).status, 403) << host;
    EXPECT_EQ(Exchange(port, "OPTIONS /ev HTTP/1.1\r\nHost: " + host +
                                 "\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n\r\n")
                  .status,
              403)
        << host;
    for (const std::string path : {"/", "/api/summary", "/vendor/chart.js", "/nothing"}) {
      EXPECT_EQ(get(path, host), 403) << host << path;
    }
  }
  EXPECT_EQ(ReadRows(folder.File("events.db")).size(), 0u);
  for (const std::string host : {"127.0.0.1", "localhost:1234", "[::1]:80", "playtest.example.org",
                                 "PlayTest.Example.org:443"}) {
    EXPECT_EQ(Exchange(port, Post(ValidBatch(), "", host)).status, 200) << host;
    EXPECT_EQ(get("/api/head", host), 200) << host;
  }
  EXPECT_EQ(ReadRows(folder.File("events.db")).size(), 5u);
}

TEST(SlowClientTest, HalfOpenConnectionsAreCutAndOthersAnsweredMeanwhile) {
  TempFolder folder;
  Program program({"--port", "0", "--db", folder.File("events.db"), "--max-seconds", "60",
                   "--request-seconds", "3"});
  const int port = StartedPort(program);
  ASSERT_GT(port, 0);
  // 300 connections from one address, each sending a header line every 2 s and never ending.
  std::vector<int> slow;
  for (int i = 0; i < 300; ++i) {
    const int fd = Connect(port);
    ASSERT_GE(fd, 0);
    const std::string start = "POST /ev HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    slow.push_back(fd);
  }
  std::atomic<bool> dripping{true};
  std::thread drip([&] {
    for (int round = 0; round < 4 && dripping; ++round) {
      std::this_thread::sleep_for(std::chrono::seconds(2));
      for (const int fd : slow) {
        send(fd, "X-Slow: 1\r\n", 11, MSG_NOSIGNAL | MSG_DONTWAIT);
      }
    }
  });
  // Meanwhile a device and a dashboard on other addresses are answered at once.
  for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(Exchange(port, Post(ValidBatch()), from).status, 200) << from;
    EXPECT_EQ(Exchange(port,
                       "GET /api/head HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n",
                       from)
                  .status,
              200)
        << from;
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2)) << from;
  }
  // Every slow connection ends: refused at once past eight, cut at its deadline otherwise.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(8);
  int ended = 0;
  int refused = 0;
  for (const int fd : slow) {
    std::string got;
    char chunk[512];
    while (std::chrono::steady_clock::now() < deadline) {
      pollfd ready{fd, POLLIN, 0};
      if (poll(&ready, 1, 100) <= 0) {
        continue;
      }
      const ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n <= 0) {
        ++ended;
        break;
      }
      got.append(chunk, static_cast<std::size_t>(n));
    }
    refused += got.rfind("HTTP/1.1 503", 0) == 0 ? 1 : 0;
  }
  dripping = false;
  drip.join();
  for (const int fd : slow) {
    close(fd);
  }
  EXPECT_EQ(ended, 300);
  EXPECT_GE(refused, 300 - 8);
  std::cout << "[ memory ] 300 slow connections: peak RSS " << program.PeakRssKb() / 1024
            << " MiB\n";
  EXPECT_LT(program.PeakRssKb(), kMostPeakRssKb);
}

TEST(EscapedKeyTest, AnAppKeyIsMaskedHoweverItsNameIsWritten) {
  TempFolder folder;
  Program program({"--port", "0", "--db", folder.File("events.db"), "--max-seconds", "60"});
  const int port = StartedPort(program);
  ASSERT_GT(port, 0);
  // In the value's own JSON and beside it, the name spelled with an escape.
  const std::string body =
      R"({"events":[{"event_type":"app_ids","value":"{\"app\\u005fkey\":\"proto-secret-WXYZ\"}",)"
      R"("\u0061pp_key":"proto-secret-WXYZ"}]})";
  EXPECT_EQ(Exchange(port, Post(body)).status, 200);
  const auto rows = ReadRows(folder.File("events.db"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value.find("proto-secret"), std::string::npos) << rows[0].value;
  EXPECT_EQ(rows[0].raw.find("proto-secret"), std::string::npos) << rows[0].raw;
  const Answer page =
      Exchange(port, "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(page.body.find("proto-secret"), std::string::npos) << page.body;
  EXPECT_NE(page.body.find("****WXYZ"), std::string::npos) << page.body;
}

} // namespace
} // namespace collector
