#include <gtest/gtest.h>

#include "platform/net/Url.h"

using platform::Url;

namespace {

TEST(UrlTest, PartsAndLoopback) {
  struct Case {
    const char* text;
    const char* scheme;
    const char* host;
    int port;
    bool loopback;
    const char* origin;
  };
  const Case cases[] = {
      {"https://events.example.com/ev", "https", "events.example.com", 443, false,
       "https://events.example.com:443"},
      {"HTTP://127.0.0.1:8765/ev", "http", "127.0.0.1", 8765, true, "http://127.0.0.1:8765"},
      {"http://127.200.3.4/ev", "http", "127.200.3.4", 80, true, "http://127.200.3.4:80"},
      {"http://128.0.0.1/ev", "http", "128.0.0.1", 80, false, "http://128.0.0.1:80"},
      {"http://[::1]:9000/ev", "http", "::1", 9000, true, "http://[::1]:9000"},
      {"http://[::2]/ev", "http", "::2", 80, false, "http://[::2]:80"},
      {"http://LocalHost/ev", "http", "localhost", 80, true, "http://localhost:80"},
      {"http://localhost.example.com/ev", "http", "localhost.example.com", 80, false,
       "http://localhost.example.com:80"},
      {"https://user:secret@h.example/ev?key=1#x", "https", "h.example", 443, false,
       "https://h.example:443"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    auto url = Url::Parse(c.text);
    ASSERT_TRUE(url.has_value());
    EXPECT_EQ(url->scheme, c.scheme);
    EXPECT_EQ(url->host, c.host);
    EXPECT_EQ(url->port, c.port);
    EXPECT_EQ(url->IsLoopback(), c.loopback);
    EXPECT_EQ(url->Origin(), c.origin);
  }
}

TEST(UrlTest, TextsThatAreNoAbsoluteUrl) {
  for (const char* text : {"", "not a url", "/ev", "http://", "://x"}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(Url::Parse(text).has_value());
  }
}

} // namespace
