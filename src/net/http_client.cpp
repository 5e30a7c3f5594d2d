#include "net/http_client.h"

#include "base/files.h"
#include "base/text.h"
#include "net/http_clients.h"
#include "net/network_stop.h"
#include "net/url_parts.h"

#include <arpa/inet.h>
#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <curl/curl.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <system_error>

namespace trovalen::net {

namespace asio = boost::asio;

// ---------------------------------------------------------------------------------------------
// Headers

HttpHeaders::HttpHeaders(std::initializer_list<std::pair<std::string, std::string>> fields) : fields_(fields) {}

void HttpHeaders::add(std::string name, std::string value) { fields_.emplace_back(std::move(name), std::move(value)); }

void HttpHeaders::set(std::string name, std::string value) {
  remove(name);
  add(std::move(name), std::move(value));
}

void HttpHeaders::remove(std::string_view name) {
  std::erase_if(fields_, [&](const auto& field) { return ascii_iequals(field.first, name); });
}

std::optional<std::string> HttpHeaders::get(std::string_view name) const {
  for (const auto& [key, value] : fields_) {
    if (ascii_iequals(key, name)) {
      return value;
    }
  }
  return std::nullopt;
}

std::vector<std::string> HttpHeaders::get_all(std::string_view name) const {
  std::vector<std::string> values;
  for (const auto& [key, value] : fields_) {
    if (ascii_iequals(key, name)) {
      values.push_back(value);
    }
  }
  return values;
}

bool HttpHeaders::contains(std::string_view name) const { return get(name).has_value(); }

// ---------------------------------------------------------------------------------------------
// libcurl handles

namespace {

// libcurl's process-wide set-up, done once.
CURLcode global_init() {
  static const CURLcode code = curl_global_init(CURL_GLOBAL_DEFAULT);
  return code;
}

// One transfer slot: an easy handle run through its own multi handle, so that the transfer can
// be watched for cancellation between short waits. The multi handle keeps the idle connections.
struct Session {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;

  Session() : multi(curl_multi_init()), easy(curl_easy_init()) {}
  ~Session() {
    if (easy != nullptr) {
      curl_easy_cleanup(easy);
    }
    if (multi != nullptr) {
      curl_multi_cleanup(multi);
    }
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  [[nodiscard]] bool valid() const { return multi != nullptr && easy != nullptr; }
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

void slist_append(Slist& list, const std::string& line) {
  curl_slist* next = curl_slist_append(list.get(), line.c_str());
  if (next != nullptr) {
    list.release();
    list.reset(next);
  }
}

constexpr std::size_t kIdleSessions = 8;
// How long a transfer waits for activity before it looks at its cancellation flag again.
constexpr int kCancelPollMs = 25;

HttpError make_error(HttpErrorKind kind, std::string message) {
  return HttpError{kind, std::move(message), 0, {}, std::nullopt, false, false, false};
}

bool is_redirect_status(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) {
    return {};
  }
  const auto last = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(first, last - first + 1));
}

}  // namespace

namespace {

// What one exchange (one request and its response, no redirects) collects while it runs.
struct Exchange {
  CURL* easy = nullptr;
  const CancelFlag* cancel = nullptr;
  std::optional<std::uint64_t> cap;
  std::optional<std::uint64_t> error_cap;            // the cap of a body whose status is not 2xx
  const std::filesystem::path* part_path = nullptr;  // where a 2xx body goes, if anywhere
  const BodyPieceFn* on_piece = nullptr;             // told about each piece of a 2xx body
  const AddressCheck* check_address = nullptr;       // asked before each connection
  const BodySink* sink = nullptr;                    // takes a 2xx body instead of `body`
  bool sink_stopped = false;
  bool head_given = false;
  bool stalled = false;
  std::chrono::steady_clock::time_point last_activity = std::chrono::steady_clock::now();
  std::optional<std::string> address_refusal;
  bool success_status = false;
  std::optional<std::uint64_t> announced;

  Slist header_list;
  Slist resolve_list;
  Slist connect_to_list;

  std::vector<std::pair<std::string, std::string>> fields;
  std::string body;
  std::uint64_t received = 0;
  bool too_large = false;
  bool cut_at_cap = false;  // keep the part of the body that fits the cap, then stop
  bool cut = false;
  bool cancelled = false;
  bool status_known = false;
  bool headers_done = false;  // the final response's header block arrived whole
  bool to_file = false;
  std::FILE* file = nullptr;
  bool file_failed = false;
  std::string file_error;
  char error_buffer[CURL_ERROR_SIZE] = {};

  Exchange() = default;
  Exchange(const Exchange&) = delete;
  Exchange& operator=(const Exchange&) = delete;
  ~Exchange() {
    if (file != nullptr) {
      std::fclose(file);
    }
  }
};

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const std::string_view line(data, size * count);
  exchange.last_activity = std::chrono::steady_clock::now();
  if (line.starts_with("HTTP/")) {
    // A new status line (after an interim 1xx response): only the last response's fields count.
    exchange.fields.clear();
    exchange.headers_done = false;
  } else if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.headers_done = status >= 200;
  } else if (!line.empty() && (line.front() == ' ' || line.front() == '\t')) {
    // An obsolete folded continuation line.
    if (!exchange.fields.empty()) {
      exchange.fields.back().second += ' ' + trim(line);
    }
  } else if (const auto colon = line.find(':'); colon != std::string_view::npos) {
    exchange.fields.emplace_back(trim(line.substr(0, colon)), trim(line.substr(colon + 1)));
  }
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto& exchange = *static_cast<Exchange*>(user);
  const size_t length = size * count;
  if (exchange.cancel != nullptr && exchange.cancel->is_cancelled()) {
    exchange.cancelled = true;
    return CURL_WRITEFUNC_ERROR;
  }
  exchange.received += length;
  exchange.last_activity = std::chrono::steady_clock::now();
  if (!exchange.status_known) {
    exchange.status_known = true;
    long status = 0;
    curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
    exchange.success_status = status >= 200 && status < 300;
    exchange.to_file = exchange.part_path != nullptr && exchange.success_status;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(exchange.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) == CURLE_OK &&
        announced >= 0) {
      exchange.announced = static_cast<std::uint64_t>(announced);
    }
    // An error page has its own, smaller cap.
    if (!exchange.success_status && exchange.error_cap) {
      exchange.cap = exchange.cap ? std::min(*exchange.cap, *exchange.error_cap) : *exchange.error_cap;
    }
  }
  if (exchange.cap && exchange.received > *exchange.cap) {
    if (exchange.cut_at_cap && exchange.part_path == nullptr) {
      exchange.body.append(data, length - static_cast<size_t>(exchange.received - *exchange.cap));
      exchange.cut = true;
      return CURL_WRITEFUNC_ERROR;
    }
    exchange.too_large = true;
    return CURL_WRITEFUNC_ERROR;
  }
  if (exchange.sink != nullptr && exchange.success_status) {
    if (!exchange.head_given) {
      exchange.head_given = true;
      if (exchange.sink->on_head) {
        HttpHeaders headers;
        for (const auto& [name, value] : exchange.fields) headers.add(name, value);
        long status = 0;
        curl_easy_getinfo(exchange.easy, CURLINFO_RESPONSE_CODE, &status);
        if (!exchange.sink->on_head(static_cast<int>(status), headers)) {
          exchange.sink_stopped = true;
          return CURL_WRITEFUNC_ERROR;
        }
      }
    }
    const bool go_on = exchange.sink->on_piece(std::string_view(data, length));
    exchange.last_activity = std::chrono::steady_clock::now();
    if (!go_on) {
      exchange.sink_stopped = true;
      return CURL_WRITEFUNC_ERROR;
    }
    return length;
  }
  if (exchange.to_file) {
    if (exchange.file == nullptr) {
      exchange.file = files::open_stream(*exchange.part_path, "wb");
      if (exchange.file == nullptr) {
        exchange.file_failed = true;
        exchange.file_error = files::cause_text(std::error_code(errno, std::generic_category()));
        return CURL_WRITEFUNC_ERROR;
      }
    }
    if (std::fwrite(data, 1, length, exchange.file) != length) {
      exchange.file_failed = true;
      exchange.file_error = files::cause_text(std::error_code(errno, std::generic_category()));
      return CURL_WRITEFUNC_ERROR;
    }
  } else {
    exchange.body.append(data, length);
  }
  if (exchange.success_status && exchange.on_piece != nullptr && *exchange.on_piece) {
    (*exchange.on_piece)(length, exchange.announced);
  }
  return length;
}

// Opens the socket of one connection attempt once the request's address check let its address
// through.
curl_socket_t on_open_socket(void* user, curlsocktype purpose, curl_sockaddr* address) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (purpose == CURLSOCKTYPE_IPCXN && exchange.check_address != nullptr && *exchange.check_address) {
    char text[INET6_ADDRSTRLEN] = {};
    const void* raw = nullptr;
    if (address->family == AF_INET) {
      raw = &reinterpret_cast<const sockaddr_in*>(&address->addr)->sin_addr;
    } else if (address->family == AF_INET6) {
      raw = &reinterpret_cast<const sockaddr_in6*>(&address->addr)->sin6_addr;
    }
    std::optional<std::string> refusal;
    if (raw == nullptr || inet_ntop(address->family, raw, text, sizeof text) == nullptr) {
      refusal = std::string("adresse de connexion illisible");
    } else {
      refusal = (*exchange.check_address)(text);
    }
    if (refusal) {
      exchange.address_refusal = std::move(refusal);
      return CURL_SOCKET_BAD;
    }
  }
  return ::socket(address->family, address->socktype, address->protocol);
}

int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& exchange = *static_cast<Exchange*>(user);
  if (exchange.cancel != nullptr && exchange.cancel->is_cancelled()) {
    exchange.cancelled = true;
    return 1;
  }
  return 0;
}

// Adds the operating system's trust store to a TLS set-up (OpenSSL's default verify paths).
CURLcode use_system_trust_store(CURL*, void* ssl_ctx, void*) {
  return SSL_CTX_set_default_verify_paths(static_cast<SSL_CTX*>(ssl_ctx)) == 1 ? CURLE_OK : CURLE_SSL_CACERT_BADFILE;
}

HttpErrorKind kind_of(CURLcode code) {
  switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return HttpErrorKind::timeout;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT: return HttpErrorKind::connect;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_ISSUER_ERROR:
    case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
    case CURLE_SSL_INVALIDCERTSTATUS:
    case CURLE_SSL_ENGINE_NOTFOUND:
    case CURLE_SSL_ENGINE_SETFAILED:
    case CURLE_SSL_ENGINE_INITFAILED:
    case CURLE_SSL_CRL_BADFILE:
    case CURLE_SSL_SHUTDOWN_FAILED:
    case CURLE_SSL_CLIENTCERT: return HttpErrorKind::tls;
    case CURLE_FILESIZE_EXCEEDED: return HttpErrorKind::too_large;
    case CURLE_ABORTED_BY_CALLBACK: return HttpErrorKind::cancelled;
    case CURLE_UNSUPPORTED_PROTOCOL: return HttpErrorKind::scheme_refused;
    default: return HttpErrorKind::other;
  }
}

bool is_loopback_literal(const std::string& host) { return host == "127.0.0.1" || host == "[::1]"; }

// Refuses an address whose scheme the client does not allow; nothing is sent for it.
std::optional<HttpError> check_scheme(const HttpClientOptions& options, const std::string& url) {
  const auto parts = parse_url(url);
  if (!parts) {
    return make_error(HttpErrorKind::other, fmt::format("adresse invalide : {}", url));
  }
  if (parts->scheme == "https") {
    return std::nullopt;
  }
  if (parts->scheme == "http") {
    if (options.schemes == AllowedSchemes::http_and_https) {
      return std::nullopt;
    }
    if (options.loopback_test_mode && is_loopback_literal(parts->host)) {
      return std::nullopt;
    }
  }
  return make_error(HttpErrorKind::scheme_refused, fmt::format("schéma d'adresse refusé : {}", parts->scheme));
}

// Whether a redirect from `from` to `to` leaves the origin (scheme, host and port).
bool crosses_origin(const std::string& from, const std::string& to) {
  const auto a = parse_url(from);
  const auto b = parse_url(to);
  return !a || !b || a->scheme != b->scheme || a->host != b->host || a->port != b->port;
}

// The current request of a redirect chain. The body is the request's own (a large post is held
// once); a redirect that turns the request into a GET drops it.
struct Hop {
  std::string method;
  std::string url;
  HttpHeaders headers;
  std::string_view body;
};

HttpHeaders merged_headers(const HttpHeaders& defaults, const HttpHeaders& request) {
  HttpHeaders merged = defaults;
  for (const auto& [name, value] : request.fields()) {
    merged.remove(name);
  }
  for (const auto& [name, value] : request.fields()) {
    merged.add(name, value);
  }
  return merged;
}

// Runs one exchange to its end, looking at the cancellation flag and at the server's silence
// between short waits.
CURLcode transfer(Session& session, Exchange& exchange, const CancelFlag* cancel, const CancelFlag& abandoned,
                  std::chrono::milliseconds idle_timeout) {
  CURL* easy = exchange.easy;
  CURLcode code = CURLE_OK;
  bool finished = false;
  if (curl_multi_add_handle(session.multi, easy) != CURLM_OK) {
    return CURLE_FAILED_INIT;
  }
  for (;;) {
    int running = 0;
    const CURLMcode multi_code = curl_multi_perform(session.multi, &running);
    if (multi_code != CURLM_OK) {
      code = CURLE_FAILED_INIT;
      break;
    }
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(session.multi, &queued)) {
      if (message->msg == CURLMSG_DONE && message->easy_handle == easy) {
        code = message->data.result;
        finished = true;
      }
    }
    if (finished || running == 0) {
      break;
    }
    if ((cancel != nullptr && cancel->is_cancelled()) || abandoned.is_cancelled()) {
      exchange.cancelled = true;
      code = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    if (idle_timeout.count() > 0 && std::chrono::steady_clock::now() - exchange.last_activity > idle_timeout) {
      exchange.stalled = true;
      code = CURLE_OPERATION_TIMEDOUT;
      break;
    }
    curl_multi_poll(session.multi, nullptr, 0, kCancelPollMs, nullptr);
  }
  curl_multi_remove_handle(session.multi, easy);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);

  return code;
}

// The body cap of one request: the smaller of the client's and the request's own.
std::optional<std::uint64_t> request_cap(const HttpClientOptions& options, const HttpRequest& request) {
  if (!request.max_response_bytes) return options.max_response_bytes;
  if (!options.max_response_bytes) return request.max_response_bytes;
  return std::min(*options.max_response_bytes, *request.max_response_bytes);
}

// What is left of the whole request's time-out (0 when there is none), or the time-out itself
// once nothing is left.
std::expected<std::chrono::milliseconds, HttpError> time_left(const HttpClientOptions& options,
                                                              const HttpRequest& request,
                                                              std::chrono::steady_clock::time_point started) {
  std::chrono::milliseconds total = options.total_timeout;
  if (request.total_timeout.count() > 0 && (total.count() <= 0 || request.total_timeout < total)) {
    total = request.total_timeout;
  }
  if (total.count() <= 0) {
    return std::chrono::milliseconds{0};
  }
  const auto remaining =
      total - std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
  if (remaining.count() <= 0) {
    return std::unexpected(make_error(HttpErrorKind::timeout, "délai de la requête dépassé"));
  }
  return remaining;
}

// Closes the body's part file, if one was opened; whether everything written reached it.
bool close_part_file(Exchange& exchange) {
  if (exchange.file == nullptr) {
    return true;
  }
  const bool ok = std::fclose(exchange.file) == 0;
  exchange.file = nullptr;
  return ok;
}

// Closes and removes the body's part file: a failed or redirected exchange leaves none.
void discard_part_file(Exchange& exchange) {
  close_part_file(exchange);
  if (exchange.part_path != nullptr) {
    std::error_code ignored;
    std::filesystem::remove(*exchange.part_path, ignored);
  }
}

// The response's header fields, taken out of the exchange.
HttpHeaders take_headers(Exchange& exchange) {
  HttpHeaders headers;
  for (auto& [name, value] : exchange.fields) {
    headers.add(std::move(name), std::move(value));
  }
  return headers;
}

// The Location of a redirect response that the client's policy follows; none for any other.
std::optional<std::string> followed_location(const HttpClientOptions& options, long status,
                                             const HttpHeaders& headers) {
  if (std::holds_alternative<RedirectPolicy::None>(options.redirects.get()) || !is_redirect_status(status)) {
    return std::nullopt;
  }
  auto location = headers.get("Location");
  if (!location || location->empty()) {
    return std::nullopt;
  }
  return location;
}

// The failure of an exchange that libcurl ended with `code` (its part file already discarded).
HttpError transfer_error(const HttpClientOptions& options, Exchange& exchange, CURLcode code, long status) {
  if (exchange.cancelled) {
    return make_error(HttpErrorKind::cancelled, "requête annulée");
  }
  if (exchange.sink_stopped) {
    HttpError error = make_error(HttpErrorKind::stopped, "transfert arrêté");
    error.status = static_cast<int>(status);
    error.connected = true;
    return error;
  }
  if (exchange.stalled) {
    HttpError error = make_error(HttpErrorKind::timeout, "le serveur ne répond plus");
    error.stalled = true;
    error.connected = exchange.headers_done;
    return error;
  }
  if (exchange.too_large || code == CURLE_FILESIZE_EXCEEDED) {
    HttpError error = make_error(HttpErrorKind::too_large,
                                 fmt::format("réponse trop volumineuse (plus de {} octets)", exchange.cap.value_or(0)));
    error.status = static_cast<int>(status);
    error.headers = take_headers(exchange);
    return error;
  }
  if (exchange.file_failed) {
    return make_error(HttpErrorKind::other,
                      fmt::format("écriture de {} impossible : {}", exchange.part_path->string(), exchange.file_error));
  }
  std::string message =
      exchange.error_buffer[0] != '\0' ? std::string(exchange.error_buffer) : std::string(curl_easy_strerror(code));
  HttpError error = make_error(kind_of(code), std::move(message));
  curl_off_t connect_us = 0;
  error.connected =
      curl_easy_getinfo(exchange.easy, CURLINFO_CONNECT_TIME_T, &connect_us) == CURLE_OK && connect_us > 0;
  if (exchange.address_refusal && !error.connected) {
    error.kind = HttpErrorKind::connect;
    error.message = *exchange.address_refusal;
    error.address_refused = true;
  } else {
    error.connection_refused = code == CURLE_COULDNT_CONNECT;
  }
  // The headers arrived and the body failed: a caller may still use what was read, unless this
  // response was a redirect that would have been followed.
  if (exchange.headers_done && exchange.part_path == nullptr) {
    HttpHeaders headers = take_headers(exchange);
    if (!followed_location(options, status, headers)) {
      error.status = static_cast<int>(status);
      error.headers = std::move(headers);
      error.partial_body = std::move(exchange.body);
    }
  }
  return error;
}

// The redirect policy's refusal of a target, or none when it may be followed.
std::optional<HttpError> refuse_redirect(const HttpClientOptions& options, const std::string& target,
                                         const std::vector<std::string>& visited, int redirects) {
  if (const auto* limit = std::get_if<RedirectPolicy::Follow>(&options.redirects.get())) {
    if (redirects >= limit->max) {
      return make_error(HttpErrorKind::too_many_redirects, "trop de redirections");
    }
  } else if (const auto* rule = std::get_if<RedirectRule>(&options.redirects.get())) {
    if (auto decision = (*rule)(target, visited); !decision) {
      const bool too_many = decision.error().reason == RedirectRefusal::Reason::too_many;
      return make_error(too_many ? HttpErrorKind::too_many_redirects : HttpErrorKind::redirect_refused,
                        std::move(decision.error().message));
    }
  }
  return check_scheme(options, target);
}

// The request a followed redirect makes: 303 turns every method but HEAD into GET; 301 and 302
// turn POST into GET, as browsers do; 307 and 308 keep the method and the body. Credentials
// never travel to another origin.
void redirect_hop(Hop& hop, long status, const std::string& target) {
  const bool to_get = (status == 303 && hop.method != "GET" && hop.method != "HEAD") ||
                      ((status == 301 || status == 302) && hop.method == "POST");
  if (to_get) {
    hop.method = "GET";
    hop.body = {};
    hop.headers.remove("Content-Type");
    hop.headers.remove("Content-Length");
  }
  if (crosses_origin(hop.url, target)) {
    hop.headers.remove("Authorization");
    hop.headers.remove("Cookie");
  }
  hop.url = target;
}

// The final response of a request from `url`; a 2xx body bound for `file` moves from its part
// file to `file`.
HttpResult finish_response(Exchange& exchange, HttpHeaders headers, long status, const std::string& url,
                           const std::filesystem::path* file) {
  HttpResponse response;
  response.status = static_cast<int>(status);
  response.headers = std::move(headers);
  response.final_url = url;
  response.cut = exchange.cut;
  if (!exchange.to_file && (file == nullptr || status < 200 || status >= 300)) {
    response.body = std::move(exchange.body);
    return response;
  }
  const std::filesystem::path& part_path = *exchange.part_path;
  if (exchange.file == nullptr) {
    // An empty body still gives a (empty) file.
    exchange.file = files::open_stream(part_path, "wb");
    if (exchange.file == nullptr) {
      return std::unexpected(make_error(
          HttpErrorKind::other, fmt::format("écriture de {} impossible : {}", part_path.string(),
                                            files::cause_text(std::error_code(errno, std::generic_category())))));
    }
  }
  if (!close_part_file(exchange)) {
    discard_part_file(exchange);
    return std::unexpected(
        make_error(HttpErrorKind::other, fmt::format("écriture de {} impossible", part_path.string())));
  }
  std::error_code error;
  std::filesystem::rename(part_path, *file, error);
  if (error) {
    discard_part_file(exchange);
    return std::unexpected(make_error(HttpErrorKind::other, fmt::format("renommage de {} impossible : {}",
                                                                        part_path.string(), files::cause_text(error))));
  }
  return response;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The client

struct HttpClient::Impl {
  HttpClientOptions options;
  std::string root_pems;  // the trust anchors handed to libcurl, test anchor included

  std::mutex pool_mutex;
  std::vector<std::unique_ptr<Session>> idle;

  std::unique_ptr<Session> acquire() {
    {
      std::lock_guard lock(pool_mutex);
      if (!idle.empty()) {
        auto session = std::move(idle.back());
        idle.pop_back();
        return session;
      }
    }
    return std::make_unique<Session>();
  }

  void release(std::unique_ptr<Session> session) {
    if (options.no_connection_reuse) {
      return;
    }
    std::lock_guard lock(pool_mutex);
    if (idle.size() < kIdleSessions) {
      idle.push_back(std::move(session));
    }
  }

  HttpResult run(const HttpRequest& request, const std::filesystem::path* file, const CancelFlag* cancel);
  void configure(CURL* easy, const Hop& hop, std::chrono::milliseconds remaining, Exchange& exchange) const;
};

void HttpClient::Impl::configure(CURL* easy, const Hop& hop, std::chrono::milliseconds remaining,
                                 Exchange& exchange) const {
  curl_easy_reset(easy);
  curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  // A transfer given up while its name is looked up leaves libcurl's resolver thread behind
  // instead of joining it: the system's look-up cannot be stopped, and may take many seconds.
  curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, exchange.error_buffer);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  const bool plain_allowed = options.schemes == AllowedSchemes::http_and_https || options.loopback_test_mode;
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, plain_allowed ? "http,https" : "https");

  // Method and body.
  const bool has_body = !hop.body.empty() || hop.method == "POST" || hop.method == "PUT" || hop.method == "PATCH";
  if (hop.method == "GET") {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  } else if (hop.method == "HEAD") {
    curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
  } else {
    if (has_body) {
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(hop.body.size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body.empty() ? "" : hop.body.data());
    }
    if (hop.method != "POST") {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
    }
  }

  // Headers.
  Slist& header_list = exchange.header_list;
  for (const auto& [name, value] : hop.headers.fields()) {
    // libcurl sends "Name;" as a field with an empty value ("Name:" would remove it).
    slist_append(header_list, value.empty() ? name + ";" : name + ": " + value);
  }
  if (has_body && !hop.headers.contains("Expect")) {
    // libcurl would otherwise ask a large body's server for a "100 Continue" first and, from a
    // server that does not answer it, wait a whole second before sending the body anyway.
    slist_append(header_list, "Expect:");
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, header_list.get());
  if (!options.user_agent.empty()) {
    curl_easy_setopt(easy, CURLOPT_USERAGENT, options.user_agent.c_str());
  }
  if (options.no_proxy) {
    curl_easy_setopt(easy, CURLOPT_PROXY, "");
  }

  // Name resolution overrides, for the port this address uses.
  Slist& resolve_list = exchange.resolve_list;
  Slist& connect_to_list = exchange.connect_to_list;
  if (const auto parts = parse_url(hop.url)) {
    for (const auto& entry : options.host_overrides) {
      if (ascii_lower(entry.host) != parts->host || entry.addresses.empty()) {
        continue;
      }
      auto literal = [](const std::string& address) {
        return address.find(':') != std::string::npos && !address.starts_with('[') ? "[" + address + "]" : address;
      };
      if (entry.port) {
        slist_append(connect_to_list, fmt::format("{}:{}:{}:{}", parts->host, parts->port,
                                                  literal(entry.addresses.front()), *entry.port));
        continue;
      }
      std::string addresses;
      for (const auto& address : entry.addresses) {
        if (!addresses.empty()) {
          addresses += ',';
        }
        addresses += literal(address);
      }
      slist_append(resolve_list, fmt::format("{}:{}:{}", parts->host, parts->port, addresses));
    }
  }
  if (resolve_list) {
    curl_easy_setopt(easy, CURLOPT_RESOLVE, resolve_list.get());
  }
  if (connect_to_list) {
    curl_easy_setopt(easy, CURLOPT_CONNECT_TO, connect_to_list.get());
  }

  // Time-outs.
  if (options.connect_timeout.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(options.connect_timeout.count()));
  }
  if (remaining.count() > 0) {
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(remaining.count()));
  }

  // Connections.
  if (options.no_connection_reuse) {
    curl_easy_setopt(easy, CURLOPT_FRESH_CONNECT, 1L);
    curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  }
  const TlsConfig& tls = *options.tls;
  if (options.http1_only || tls.alpn_http11_only) {
    // Over TLS this also makes ALPN offer "http/1.1" alone.
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  }

  // TLS: only the carried trust anchors (the system store is never consulted), or only the system
  // store for the clients that ask for it.
  const long tls_versions =
      tls.tls12_minimum ? (static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3))
                        : static_cast<long>(CURL_SSLVERSION_DEFAULT);
  curl_easy_setopt(easy, CURLOPT_SSLVERSION, tls_versions);
  if (!tls.tls13_ciphers.empty()) {
    curl_easy_setopt(easy, CURLOPT_TLS13_CIPHERS, tls.tls13_ciphers.c_str());
  }
  if (!tls.tls12_ciphers.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_CIPHER_LIST, tls.tls12_ciphers.c_str());
  }
  if (!tls.groups.empty()) {
    curl_easy_setopt(easy, CURLOPT_SSL_EC_CURVES, tls.groups.c_str());
  }
  curl_easy_setopt(easy, CURLOPT_CAINFO, nullptr);
  curl_easy_setopt(easy, CURLOPT_CAPATH, nullptr);
  if (!root_pems.empty()) {
    // libcurl only reads the blob; it lives as long as the client.
    curl_blob roots{const_cast<char*>(root_pems.data()), root_pems.size(), CURL_BLOB_NOCOPY};
    curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &roots);
  }
  if (tls.system_trust_store) {
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, use_system_trust_store);
  }
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);

  // Response handling.
  if (exchange.cap && !options.cut_body_at_cap) {
    // libcurl reads 0 as no limit: an empty budget is held by the body callback alone.
    curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(*exchange.cap));
  }
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &exchange);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, on_progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &exchange);
  if (exchange.check_address != nullptr && *exchange.check_address) {
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
    curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &exchange);
  }
}

HttpResult HttpClient::Impl::run(const HttpRequest& request, const std::filesystem::path* file,
                                 const CancelFlag* cancel) {
  const auto started = std::chrono::steady_clock::now();
  std::filesystem::path part_path;
  if (file != nullptr) {
    part_path = *file;
    part_path += ".part";
  }

  Hop hop{request.method.empty() ? std::string("GET") : request.method, request.url,
          merged_headers(options.default_headers, request.headers), request.body};
  std::vector<std::string> visited{request.url};
  int redirects = 0;

  // The transfer slot goes back to the pool whatever the outcome: libcurl closes the
  // connection of an aborted transfer itself.
  struct Lease {
    Impl& owner;
    std::unique_ptr<Session> session;
    ~Lease() {
      if (session && session->valid()) {
        owner.release(std::move(session));
      }
    }
  } lease{*this, acquire()};
  Session* session = lease.session.get();
  if (!session->valid()) {
    return std::unexpected(make_error(HttpErrorKind::other, "initialisation de libcurl impossible"));
  }
  CURL* easy = session->easy;

  // The program's stop gives the request up wherever it is (a look-up, a handshake, a silent peer).
  const auto abandoned = std::make_shared<CancelFlag>();
  const auto parts = parse_url(request.url);
  const NetworkWork stop_entry(fmt::format("requête vers {}", parts ? parts->host : request.url),
                               [abandoned] { abandoned->cancel(); });

  for (;;) {
    if ((cancel != nullptr && cancel->is_cancelled()) || abandoned->is_cancelled()) {
      return std::unexpected(make_error(HttpErrorKind::cancelled, "requête annulée"));
    }
    if (auto refused = check_scheme(options, hop.url)) {
      return std::unexpected(std::move(*refused));
    }
    const auto remaining = time_left(options, request, started);
    if (!remaining) {
      return std::unexpected(remaining.error());
    }

    Exchange exchange;
    exchange.easy = easy;
    exchange.cancel = cancel;
    exchange.cap = request_cap(options, request);
    exchange.error_cap = request.max_error_response_bytes;
    exchange.cut_at_cap = options.cut_body_at_cap;
    exchange.part_path = file != nullptr ? &part_path : nullptr;
    exchange.on_piece = &request.on_body_piece;
    exchange.check_address = &request.check_address;
    exchange.sink = request.body_sink ? &request.body_sink : nullptr;

    configure(easy, hop, *remaining, exchange);
    const CURLcode code = transfer(*session, exchange, cancel, *abandoned, request.idle_timeout);

    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);

    if (code != CURLE_OK && !exchange.cut) {
      discard_part_file(exchange);
      return std::unexpected(transfer_error(options, exchange, code, status));
    }

    HttpHeaders headers = take_headers(exchange);
    if (const auto location = followed_location(options, status, headers)) {
      discard_part_file(exchange);
      const auto target = resolve_url(hop.url, *location);
      if (!target) {
        return std::unexpected(make_error(HttpErrorKind::other, fmt::format("redirection invalide : {}", *location)));
      }
      if (auto refused = refuse_redirect(options, *target, visited, redirects)) {
        return std::unexpected(std::move(*refused));
      }
      redirect_hop(hop, status, *target);
      visited.push_back(*target);
      ++redirects;
      continue;
    }
    return finish_response(exchange, std::move(headers), status, hop.url, file);
  }
}

std::expected<HttpClient, HttpError> HttpClient::create(HttpClientOptions options) {
  if (const CURLcode code = global_init(); code != CURLE_OK) {
    return std::unexpected(make_error(HttpErrorKind::other, curl_easy_strerror(code)));
  }
  const curl_version_info_data* version = curl_version_info(CURLVERSION_NOW);
  if (version == nullptr || version->version_num < 0x075500 || (version->features & CURL_VERSION_SSL) == 0) {
    // CURLOPT_PROTOCOLS_STR and the TLS options used here need libcurl 7.85 with TLS.
    return std::unexpected(make_error(HttpErrorKind::other, "libcurl 7.85 avec TLS requis"));
  }
  if (!options.tls) {
    options.tls = build_http_client();
  }
  auto impl = std::make_shared<Impl>();
  // With the system store the carried anchors are left out; a test anchor is added either way.
  impl->root_pems = options.tls->system_trust_store ? std::string() : options.tls->root_pems;
  if (!options.extra_root_pem_for_testing.empty()) {
    impl->root_pems += '\n';
    impl->root_pems += options.extra_root_pem_for_testing;
  }
  impl->options = std::move(options);
  return HttpClient(std::move(impl));
}

HttpResult HttpClient::perform(const HttpRequest& request, const CancelFlag* cancel) const {
  return impl_->run(request, nullptr, cancel);
}

HttpResult HttpClient::perform_to_file(const HttpRequest& request, const std::filesystem::path& path,
                                       const CancelFlag* cancel) const {
  return impl_->run(request, &path, cancel);
}

const HttpClientOptions& HttpClient::options() const { return impl_->options; }

// ---------------------------------------------------------------------------------------------
// Asynchronous wrappers

namespace {

// Runs `job(cancel_flag)` on `pool` and completes on the awaiting coroutine's executor. A
// cancellation of the awaiting operation raises the flag, which the transfer notices promptly.
// Plain functions, not coroutines: GCC 12 miscompiles init-captures of coroutine parameters.
struct RunOnPool {
  template <typename Handler, typename Job>
  void operator()(Handler handler, asio::any_io_executor pool, Job job) const {
    auto flag = std::make_shared<CancelFlag>();
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) {
      slot.assign([flag](asio::cancellation_type) { flag->cancel(); });
    }
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    asio::post(pool, [flag, job = std::move(job), handler = std::move(handler), work = std::move(work)]() mutable {
      HttpResult result = job(flag.get());
      auto executor = work.get_executor();
      asio::dispatch(executor, [handler = std::move(handler), result = std::move(result)]() mutable {
        auto slot = asio::get_associated_cancellation_slot(handler);
        if (slot.is_connected()) {
          slot.clear();
        }
        std::move(handler)(std::move(result));
      });
    });
  }
};

struct PerformJob {
  std::shared_ptr<HttpClient::Impl> impl;
  HttpRequest request;
  std::optional<std::filesystem::path> path;
  HttpResult operator()(const CancelFlag* cancel) const { return impl->run(request, path ? &*path : nullptr, cancel); }
};

}  // namespace

asio::awaitable<HttpResult> HttpClient::async_perform(HttpRequest request, asio::any_io_executor pool) const {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(HttpResult)>(
      RunOnPool{}, asio::use_awaitable, std::move(pool), PerformJob{impl_, std::move(request), std::nullopt});
}

asio::awaitable<HttpResult> HttpClient::async_perform_to_file(HttpRequest request, std::filesystem::path path,
                                                              asio::any_io_executor pool) const {
  return asio::async_initiate<const asio::use_awaitable_t<>&, void(HttpResult)>(
      RunOnPool{}, asio::use_awaitable, std::move(pool), PerformJob{impl_, std::move(request), std::move(path)});
}

}  // namespace trovalen::net
