// A scriptable local HTTP/1.1 server (plain or TLS) on 127.0.0.1 and/or [::1] for tests: routes
// by method and path, scripted delays, redirects, chunked and huge bodies, and a record of what it
// received (requests, connections, TLS client hellos). Runs on its own thread; handlers run there.
#pragma once

#include "fakes/loopback_port.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::testing {

struct FakeHttpRequest {
  std::string method;
  std::string target;  // as sent: path and query
  std::string path;    // the target without its query
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  unsigned version = 11;       // 10 or 11
  std::size_t connection = 0;  // which accepted connection carried it (1, 2, ...)
  std::string local_address;   // the listener that accepted it: "127.0.0.1" or "::1"

  // The first value of a header (names compared without regard to letter case).
  [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct FakeHttpResponse {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  // When non-zero, a body of that many 'x' bytes generated on the fly instead of `body`.
  std::uint64_t generated_body_bytes = 0;
  bool chunked = false;                       // Transfer-Encoding: chunked instead of Content-Length
  bool no_length = false;                     // neither: the body ends when the connection closes
  std::size_t piece_bytes = 16 * 1024;        // the body goes out in pieces of this size
  std::chrono::milliseconds header_delay{0};  // wait before sending anything
  std::chrono::milliseconds piece_delay{0};   // wait before each body piece
  bool close = false;                         // close the connection after this response
  // When set, the connection ends after this many body bytes, though the headers announced the
  // whole body (a body that fails part way).
  std::optional<std::uint64_t> cut_after_body_bytes;
  // When set, the body stops after this many bytes for `stall`, then goes on (a server that falls
  // silent part way).
  std::optional<std::uint64_t> stall_after_body_bytes;
  std::chrono::milliseconds stall{0};

  static FakeHttpResponse text(std::string body, int status = 200, std::string content_type = "text/plain");
  static FakeHttpResponse redirect(int status, std::string location);
};

using FakeHttpHandler = std::function<FakeHttpResponse(const FakeHttpRequest&)>;

// A throw-away certificate authority and a server certificate it signed.
struct FakeCertificates {
  std::string root_pem;
  std::string leaf_pem;
  std::string leaf_key_pem;

  // A fresh P-256 root and a leaf for these names (DNS names and IP addresses).
  static FakeCertificates generate(const std::vector<std::string>& dns_names = {"localhost"},
                                   const std::vector<std::string>& ip_addresses = {"127.0.0.1", "::1"});
};

enum class FakeTlsVersion { tls1_1, tls1_2, tls1_3 };

struct FakeHttpServerOptions {
  bool ipv4 = true;   // listen on 127.0.0.1
  bool ipv6 = false;  // listen on [::1] (the same port when both)
  bool tls = false;
  // TLS: the certificates to serve; generated (for localhost, 127.0.0.1, ::1 and
  // `extra_dns_names`) when absent.
  std::optional<FakeCertificates> certificates;
  std::vector<std::string> extra_dns_names;
  FakeTlsVersion min_tls_version = FakeTlsVersion::tls1_1;
  FakeTlsVersion max_tls_version = FakeTlsVersion::tls1_3;
};

// What a TLS client offered in its hello, and what was agreed.
struct FakeTlsHandshake {
  std::vector<std::string> offered_versions;  // "TLSv1.3", "TLSv1.2", ...
  std::vector<std::string> offered_ciphers;   // standard (IANA) names, in the client's order
  std::vector<std::string> offered_groups;    // "x25519", "secp256r1", ... in the client's order
  std::vector<std::string> offered_alpn;
  std::string server_name;
  bool completed = false;
  std::string version;  // agreed, when completed
  std::string cipher;   // agreed standard name, when completed
};

class FakeHttpServer {
 public:
  explicit FakeHttpServer(FakeHttpServerOptions options = {});
  ~FakeHttpServer();
  FakeHttpServer(const FakeHttpServer&) = delete;
  FakeHttpServer& operator=(const FakeHttpServer&) = delete;

  // Routes `method` ("*" for any) and `path` ("*" for every path no other route takes) to a
  // handler; unknown routes answer 404.
  void route(std::string method, std::string path, FakeHttpHandler handler);

  [[nodiscard]] std::uint16_t port() const;
  // "http(s)://127.0.0.1:<port><path>" (or [::1] when only IPv6 listens).
  [[nodiscard]] std::string url(std::string_view path = "/") const;
  [[nodiscard]] std::string url_v6(std::string_view path = "/") const;
  // The root certificate the TLS server's certificate chains to.
  [[nodiscard]] const std::string& root_pem() const;

  [[nodiscard]] std::vector<FakeHttpRequest> requests() const;
  [[nodiscard]] std::size_t connection_count() const;
  [[nodiscard]] std::uint64_t body_bytes_sent() const;
  [[nodiscard]] std::vector<FakeTlsHandshake> handshakes() const;
  // Waits until at least `count` requests arrived; false on time-out.
  bool wait_for_requests(std::size_t count, std::chrono::milliseconds timeout) const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A TCP listener on 127.0.0.1 that never accepts and whose backlog is full, so that new
// connection attempts hang (for connect time-outs).
class UnacceptingListener {
 public:
  UnacceptingListener();
  ~UnacceptingListener();
  UnacceptingListener(const UnacceptingListener&) = delete;
  UnacceptingListener& operator=(const UnacceptingListener&) = delete;

  [[nodiscard]] std::uint16_t port() const { return port_; }

 private:
  int listener_ = -1;
  std::vector<int> fillers_;
  std::uint16_t port_ = 0;
};

// A loopback port where nothing listens: a connection to it is refused. Taken outside the
// ephemeral range (`unused_loopback_port`), since tests also hand it to the program as the port its
// overlay server binds.
inline std::uint16_t closed_loopback_port() { return unused_loopback_port(); }

}  // namespace trovalen::testing
