#include "net/url.h"

#include <gtest/gtest.h>

namespace trovalen::net {
namespace {

TEST(Address, PartsTargetAndHostHeader) {
  struct Case {
    std::string_view text;
    std::string_view host;
    int port_in_use;
    std::string_view target;
    std::string_view host_header;
    bool loopback_base;
  };
  const Case cases[] = {
      {"http://localhost:5004", "localhost", 5004, "/", "localhost:5004", true},
      {"http://localhost/", "localhost", 80, "/", "localhost", true},
      // The scheme's default port is dropped from the Host header, written or not.
      {"http://127.0.0.1:80/", "127.0.0.1", 80, "/", "127.0.0.1", true},
      {"HTTP://LocalHost:08123", "localhost", 8123, "/", "localhost:8123", true},
      {"http://localhost:/", "localhost", 80, "/", "localhost", true},
      {"https://example.com:443/a/b?x=1&y=%20", "example.com", 443, "/a/b?x=1&y=%20", "example.com", false},
      {"https://example.com:8443", "example.com", 8443, "/", "example.com:8443", false},
      {"ws://[::1]:9000/live", "[::1]", 9000, "/live", "[::1]:9000", false},
      {"http://localhost:5004/api", "localhost", 5004, "/api", "localhost:5004", false},
      {"http://localhost:5004/?a=1", "localhost", 5004, "/?a=1", "localhost:5004", false},
      {"http://localhost:5004?", "localhost", 5004, "/?", "localhost:5004", false},
      {"http://user@localhost:5004/", "localhost", 5004, "/", "localhost:5004", false},
      {"http://localhost:5004/#top", "localhost", 5004, "/", "localhost:5004", false},
      {"http://192.168.1.2:8123", "192.168.1.2", 8123, "/", "192.168.1.2:8123", false},
      {"http://Mod.Example/", "mod.example", 80, "/", "mod.example", false},
      {"http://localhost:5004@evil.example/", "evil.example", 80, "/", "evil.example", false},
      {"mod://localhost/x", "localhost", 0, "/x", "localhost", false},
  };
  for (const auto& c : cases) {
    auto url = parse_address(c.text);
    ASSERT_TRUE(url.has_value()) << c.text << ": " << url.error();
    EXPECT_EQ(url->host, c.host) << c.text;
    EXPECT_EQ(url->port_in_use, c.port_in_use) << c.text;
    EXPECT_EQ(url->target(), c.target) << c.text;
    EXPECT_EQ(url->host_header(), c.host_header) << c.text;
    EXPECT_EQ(url->is_loopback_base(), c.loopback_base) << c.text;
  }
}

TEST(Address, RefusedAddresses) {
  const std::string_view cases[] = {
      "",
      "localhost:8123",  // read as the scheme "localhost" without a host
      "mailto:someone@example.com",
      "/relative/path",
      "http://localhost:5004/a b",  // a space in the target
      "http://localhost:5004/a\r\nX: 1",
      "http://localhost:5004/\x7F",
      "http://\xC3\xA9t\xC3\xA9.example/",  // a host outside ASCII
      "http://%C3%A9t%C3%A9.example/",      // the same, escaped
      "http://loc%61lhost:5004/",           // escapes hide the real name
      "http://localhost:65536/",
      "http://localhost:0/",
      "http://localhost:12ab/",
      "http://[v1.x]/",
      // Boost 1.81 reads a name that starts like an IPv4 address as that address followed by a
      // path without "/".
      "http://127.0.0.1.evil.example/",
  };
  for (auto text : cases) {
    EXPECT_FALSE(parse_address(text).has_value()) << text;
  }
}

TEST(Address, RequestUrlsStayOnTheMod) {
  // A request URL is "http://127.0.0.1:" + port + rendered path; a path starting with "@" moves
  // the host, one starting with ":" the port.
  struct Case {
    std::string_view path;
    bool stays;
  };
  const Case cases[] = {
      {"/spawn?n=2", true},
      {"@evil.example/x", false},
      {"0/x", false},
      {"/x#frag", false},
  };
  for (const auto& c : cases) {
    auto url = parse_address("http://127.0.0.1:5004" + std::string(c.path));
    bool stays = url.has_value() && url->is_loopback_target(5004);
    EXPECT_EQ(stays, c.stays) << c.path;
  }
}

TEST(Address, SafeRequestTargets) {
  EXPECT_TRUE(is_safe_request_target("/a/b?x=%20&y=~"));
  EXPECT_FALSE(is_safe_request_target(""));
  EXPECT_FALSE(is_safe_request_target("/a b"));
  EXPECT_FALSE(is_safe_request_target("/a\tb"));
  EXPECT_FALSE(is_safe_request_target("/\x7F"));
  EXPECT_FALSE(is_safe_request_target("/caf\xC3\xA9"));
}

}  // namespace
}  // namespace trovalen::net
