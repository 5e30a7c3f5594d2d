// One small HTTP client over libcurl: redirects decided by our own policy, time-outs, a response
// size cap enforced while reading, cancellation, and errors as values.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace trovalen::net {

// An ordered list of header fields; names compare without regard to letter case.
class HttpHeaders {
 public:
  HttpHeaders() = default;
  HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields);

  // Appends a field (a name may appear several times).
  void add(std::string name, std::string value);
  // Replaces every field of that name with one.
  void set(std::string name, std::string value);
  void remove(std::string_view name);

  // The first value of that name.
  [[nodiscard]] std::optional<std::string> get(std::string_view name) const;
  [[nodiscard]] std::vector<std::string> get_all(std::string_view name) const;
  [[nodiscard]] bool contains(std::string_view name) const;

  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& fields() const { return fields_; }
  [[nodiscard]] bool empty() const { return fields_.empty(); }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;
};

// Told about each piece of a 2xx response body as it arrives, on the thread running the
// transfer: the piece's length and the body length the response announced (none when unknown).
// It must not throw.
using BodyPieceFn = std::function<void(std::uint64_t piece_bytes, std::optional<std::uint64_t> announced_bytes)>;

// Asked for each address a connection is about to be opened to (numeric IPv4 or IPv6 text, after
// name resolution): a refusal text stops that connection before anything is sent. Called on the
// thread running the transfer; it must not throw.
using AddressCheck = std::function<std::optional<std::string>(const std::string& numeric_address)>;

// Takes a 2xx body piece by piece, in place of the response (which then holds no body), for a
// caller that writes it where it wants (a download resumed into its own file). Both run on the
// thread running the transfer and must not throw; either may wait (a paced download), which
// holds the transfer meanwhile; false from either stops the transfer (kind `stopped`).
struct BodySink {
  // The status and header fields of the response, before the first piece of its body.
  std::function<bool(int status, const HttpHeaders& headers)> on_head;
  std::function<bool(std::string_view piece)> on_piece;

  explicit operator bool() const { return static_cast<bool>(on_piece); }
};

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  HttpHeaders headers;  // replace the client's default headers of the same name
  std::string body;
  BodyPieceFn on_body_piece;   // optional
  AddressCheck check_address;  // optional
  // A cap of this request's own, below the client's (a budget shared by several requests); the
  // smaller of the two applies.
  std::optional<std::uint64_t> max_response_bytes;
  // A cap of its own for a body whose status is not 2xx (an error page, read only for its
  // message), checked while it arrives like the body cap; the smaller of the two applies. Absent:
  // an error body has the same cap as any body.
  std::optional<std::uint64_t> max_error_response_bytes;
  BodySink body_sink;  // optional
  // The longest silence of the server (no byte of header or body) once the request started;
  // 0: none. A longer one fails the request with kind timeout and `stalled`.
  std::chrono::milliseconds idle_timeout{0};
  // This request's own whole time-out, redirects included (0: none); the smaller of it and the
  // client's applies.
  std::chrono::milliseconds total_timeout{0};
};

struct HttpResponse {
  int status = 0;
  HttpHeaders headers;
  std::string body;       // empty for perform_to_file when the body went to the file
  std::string final_url;  // the address that gave this response, after redirects
  bool cut = false;       // the body stopped at the client's cap (cut_body_at_cap)
};

enum class HttpErrorKind {
  timeout,             // connect or whole-request time-out
  connect,             // name resolution or connection failed
  tls,                 // handshake or certificate check failed
  too_large,           // the response passed the size cap
  redirect_refused,    // the redirect policy refused a target
  too_many_redirects,  // more redirects than the policy follows
  scheme_refused,      // an address whose scheme the client does not allow (nothing was sent)
  cancelled,
  stopped,  // the request's body sink stopped the transfer
  other,
};

struct HttpError {
  HttpErrorKind kind = HttpErrorKind::other;
  std::string message;
  // For a response too large to read, or whose body failed part way: the status and headers the
  // server answered with before its body, so that a caller can still act on them (a rate limit's
  // wait, a refused key).
  int status = 0;
  HttpHeaders headers;
  // For a response whose headers arrived whole and whose body then failed (the connection ended
  // early, a time-out, a transport error): the part of the body read until then (perhaps empty).
  // Absent for every other failure.
  std::optional<std::string> partial_body;
  // Whether a connection to the server was made before the failure (a time-out after it is the
  // server's silence, one before it an unreachable server).
  bool connected = false;
  // The request's address check refused every address tried (kind connect; the message is the
  // refusal).
  bool address_refused = false;
  // For kind connect: the name was resolved but no connection could be opened to its addresses
  // (refused, unreachable); false when the name did not resolve or the address check refused.
  bool connection_refused = false;
  // For kind timeout: the server fell silent for longer than the request's idle time-out.
  bool stalled = false;
};

using HttpResult = std::expected<HttpResponse, HttpError>;

// Why a redirect rule refused a redirect, with its text: the target itself (the request fails
// with redirect_refused), or a chain grown too long (too_many_redirects).
struct RedirectRefusal {
  enum class Reason { target_refused, too_many };
  Reason reason = Reason::target_refused;
  std::string message;

  static RedirectRefusal target(std::string message) { return {Reason::target_refused, std::move(message)}; }
  static RedirectRefusal too_many(std::string message) { return {Reason::too_many, std::move(message)}; }
  friend bool operator==(const RedirectRefusal&, const RedirectRefusal&) = default;
};

// Decides one redirect: `target` is the absolute address, `visited` the addresses already
// visited in this request, the requested address first. A refusal stops the request.
using RedirectRule = std::function<std::expected<void, RedirectRefusal>(const std::string& target,
                                                                        const std::vector<std::string>& visited)>;

// What a client does with a redirect response.
class RedirectPolicy {
 public:
  // Redirect responses are returned as they are.
  static RedirectPolicy none() { return RedirectPolicy(None{}); }
  // Follows up to `max` redirects per request; one more fails with too_many_redirects.
  static RedirectPolicy follow(int max) { return RedirectPolicy(Follow{max}); }
  // Asks `rule` for each redirect.
  static RedirectPolicy rule(RedirectRule rule) { return RedirectPolicy(std::move(rule)); }

  struct None {};
  struct Follow {
    int max = 0;
  };
  using Variant = std::variant<None, Follow, RedirectRule>;
  [[nodiscard]] const Variant& get() const { return policy_; }

 private:
  explicit RedirectPolicy(Variant policy) : policy_(std::move(policy)) {}
  Variant policy_;
};

enum class AllowedSchemes { https_only, http_and_https };

// A host name answered without the system resolver: the addresses are tried in order, each with
// the port of the request's address. With `port`, the connection goes to the first address on
// that port instead (the request keeps its own address, for the Host header and TLS names).
struct HostOverride {
  std::string host;                    // compared without regard to letter case
  std::vector<std::string> addresses;  // literal IPv4 or IPv6 addresses
  std::optional<int> port;
};

// The complete TLS set-up of a client (see build_http_client for the one most clients use).
struct TlsConfig {
  std::string tls13_ciphers;  // OpenSSL names, in order of preference
  std::string tls12_ciphers;  // OpenSSL names, in order of preference
  std::string groups;         // key-exchange groups, in order
  std::string root_pems;      // the trust anchors (concatenated PEM); nothing else is trusted
  // Trust the operating system's store instead (on Linux OpenSSL's default verify paths), for the
  // clients whose protocol asks for it; root_pems is then ignored.
  bool system_trust_store = false;
  bool tls12_minimum = true;  // TLS 1.2 and 1.3 only
  bool alpn_http11_only = true;
};

struct HttpClientOptions {
  std::string user_agent;
  HttpHeaders default_headers;
  std::chrono::milliseconds connect_timeout{0};  // name resolution, TCP and TLS set-up; 0 = libcurl's default
  std::chrono::milliseconds total_timeout{0};    // whole request including redirects; 0 = none
  RedirectPolicy redirects = RedirectPolicy::none();
  AllowedSchemes schemes = AllowedSchemes::https_only;
  bool http1_only = false;
  bool no_connection_reuse = false;
  std::vector<HostOverride> host_overrides;
  std::optional<std::uint64_t> max_response_bytes;
  // A body longer than max_response_bytes is cut there and the response returned with what fits
  // (`cut` set; the rest is not read), instead of failing with too_large.
  bool cut_body_at_cap = false;
  std::optional<TlsConfig> tls;  // none = build_http_client()
  // Connect directly even when the environment names a proxy.
  bool no_proxy = false;

  // Test hooks, never set by the shipped program: a further trust anchor (PEM), and plain http
  // allowed to 127.0.0.1 and [::1] even for an https-only client.
  std::string extra_root_pem_for_testing;
  bool loopback_test_mode = false;
};

// A cancellation request that a transfer checks while it runs.
class CancelFlag {
 public:
  void cancel() noexcept { cancelled_.store(true, std::memory_order_release); }
  [[nodiscard]] bool is_cancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

 private:
  std::atomic<bool> cancelled_{false};
};

// A shareable client: copies share the configuration and the idle connections.
class HttpClient {
 public:
  // Fails when libcurl cannot be set up or lacks what the options need.
  [[nodiscard]] static std::expected<HttpClient, HttpError> create(HttpClientOptions options);

  // Runs a request to the end, blocking the calling thread.
  [[nodiscard]] HttpResult perform(const HttpRequest& request, const CancelFlag* cancel = nullptr) const;

  // Like perform, but a 2xx body is written to "<path>.part" (size cap enforced while writing)
  // and renamed to `path` once complete; on any failure no file is left. Other statuses keep
  // their body in memory and create no file.
  [[nodiscard]] HttpResult perform_to_file(const HttpRequest& request, const std::filesystem::path& path,
                                           const CancelFlag* cancel = nullptr) const;

  // perform or perform_to_file on the blocking pool `pool`, resuming on the caller's executor.
  // Cancelling the awaiting operation cancels the transfer.
  boost::asio::awaitable<HttpResult> async_perform(HttpRequest request, boost::asio::any_io_executor pool) const;
  boost::asio::awaitable<HttpResult> async_perform_to_file(HttpRequest request, std::filesystem::path path,
                                                           boost::asio::any_io_executor pool) const;

  [[nodiscard]] const HttpClientOptions& options() const;

  struct Impl;

 private:
  explicit HttpClient(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
  std::shared_ptr<Impl> impl_;
};

}  // namespace trovalen::net
