#include "sharing/client.h"

#include "base/json.h"
#include "base/text.h"
#include "net/http_clients.h"

#include <boost/json/object.hpp>
#include <fmt/format.h>

namespace trovalen::sharing {
namespace {

namespace asio = boost::asio;

constexpr std::size_t kErrorChars = 200;

std::string sibling_url(std::string_view base, std::string_view folder, std::string_view path) {
  while (base.ends_with('/')) base.remove_suffix(1);
  while (base.ends_with("partages")) base.remove_suffix(std::string_view("partages").size());
  std::string out(base);
  out += folder;
  out += path;
  return out;
}

// The character set a content type names ("text/html; charset=ISO-8859-1"), lower case.
std::string charset_of(std::string_view content_type) {
  const std::string lower = ascii_lower(content_type);
  const auto at = lower.find("charset=");
  if (at == std::string::npos) return {};
  std::string_view value = std::string_view(lower).substr(at + 8);
  if (const auto end = value.find(';'); end != std::string_view::npos) value = value.substr(0, end);
  value = trim_white_space(value);
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
  return std::string(value);
}

// The body as text: Latin-1 when the reply names it, else UTF-8 with bad bytes replaced.
std::string body_text(const ShareReply& reply) {
  const std::string_view body = std::string_view(reply.body).substr(0, kMaxErrorBytes);
  const std::string charset = charset_of(reply.content_type);
  if (charset == "iso-8859-1" || charset == "latin1" || charset == "latin-1" || charset == "us-ascii") {
    std::string out;
    for (unsigned char c : body) append_utf8(out, c);
    return out;
  }
  return utf8_lossy(body);
}

}  // namespace

net::HttpClientOptions share_client_options() {
  net::HttpClientOptions options = net::app_client_options(net::kMakerUserAgent, std::chrono::seconds(30),
                                                           std::chrono::seconds(30), net::RedirectPolicy::none());
  options.http1_only = true;
  return options;
}

ShareServer::ShareServer(std::optional<net::HttpClient> client, ShareServerOptions options, asio::any_io_executor pool)
    : client_(std::move(client)), options_(std::move(options)), pool_(std::move(pool)) {}

asio::awaitable<std::expected<ShareReply, std::string>> ShareServer::perform(net::HttpRequest request,
                                                                             RequestLimits limits) {
  if (!client_) co_return std::unexpected(std::string(kUnreachable));
  request.max_response_bytes = limits.max_bytes;
  // An error page is read only for its message.
  request.max_error_response_bytes = kMaxErrorBytes;
  request.total_timeout = options_.request_timeout + limits.extra_time;
  net::HttpResult result = co_await client_->async_perform(std::move(request), pool_);
  if (result) {
    ShareReply reply{.status = result->status,
                     .content_type = result->headers.get("Content-Type").value_or(""),
                     .body = std::move(result->body)};
    co_return reply;
  }
  // A status line came back and the body then failed (cut, stalled, over its cap): the server
  // answered, its body is what cannot be read.
  net::HttpError& error = result.error();
  if (error.status != 0 || error.partial_body) {
    ShareReply reply{.status = error.status,
                     .content_type = error.headers.get("Content-Type").value_or(""),
                     .body = error.partial_body.value_or(""),
                     .complete = false,
                     .too_large = error.kind == net::HttpErrorKind::too_large};
    co_return reply;
  }
  co_return std::unexpected(std::string(kUnreachable));
}

asio::awaitable<std::expected<ShareReply, std::string>> ShareServer::request(std::string path, RequestLimits limits) {
  co_return co_await get_url(options_.base + path, limits);
}

asio::awaitable<std::expected<ShareReply, std::string>> ShareServer::get_url(std::string url, RequestLimits limits) {
  net::HttpRequest request;
  request.method = "GET";
  request.url = std::move(url);
  co_return co_await perform(std::move(request), limits);
}

asio::awaitable<std::expected<ShareReply, std::string>> ShareServer::post_url(std::string url, std::string body,
                                                                              RequestLimits limits) {
  net::HttpRequest request;
  request.method = "POST";
  request.url = std::move(url);
  request.headers.set("Content-Type", "application/json");
  if (limits.extra_time.count() == 0) limits.extra_time = upload_time(body.size(), options_.upload_time_per_128k);
  request.body = std::move(body);
  co_return co_await perform(std::move(request), limits);
}

asio::awaitable<std::expected<boost::json::value, std::string>> ShareServer::post(std::string path,
                                                                                  const boost::json::value& body) {
  auto reply =
      co_await post_url(options_.base + path, json::to_compact(body), {.extra_time = std::chrono::milliseconds(0)});
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) co_return std::unexpected(share_server_error(*reply));
  if (!reply->complete) co_return std::unexpected(std::string(kUnreadable));
  auto parsed = json::parse_strict(reply->body, {.max_depth = kServerJsonDepth});
  if (!parsed) co_return std::unexpected(std::string(kUnreadable));
  co_return std::move(*parsed);
}

asio::awaitable<std::expected<ShareInfo, std::string>> ShareServer::post_info(std::string path, std::string body) {
  auto reply = co_await post_url(options_.base + path, std::move(body));
  if (!reply) co_return std::unexpected(std::move(reply.error()));
  if (!reply->ok()) co_return std::unexpected(share_server_error(*reply));
  if (!reply->complete) co_return std::unexpected(std::string(kUnreadable));
  auto info = read_server_record<ShareInfo>(reply->body);
  if (!info) co_return std::unexpected(std::string(kUnreadable));
  co_return std::move(*info);
}

std::string share_server_error(const ShareReply& reply) {
  const std::string text = body_text(reply);
  if (auto parsed = json::parse_strict(text, {.max_depth = kServerJsonDepth}); parsed && parsed->is_object()) {
    if (const auto* error = parsed->as_object().if_contains("error"); error && error->is_string()) {
      std::string cleaned = sanitize_text(std::string_view(error->as_string()), kErrorChars);
      if (!cleaned.empty()) return cleaned;
    }
  }
  if (reply.status == 503) return std::string(kNotOpenYet);
  return fmt::format("Le serveur des overlays partagés a répondu {}.", reply.status);
}

std::string scenes_url(std::string_view base, std::string_view path) { return sibling_url(base, "scenes/", path); }
std::string library_url(std::string_view base, std::string_view path) {
  return sibling_url(base, "bibliotheque/", path);
}

std::chrono::milliseconds upload_time(std::uint64_t body_bytes, std::chrono::milliseconds per_128k) {
  const std::uint64_t blocks = (body_bytes + (128u << 10) - 1) / (128u << 10);
  return per_128k * static_cast<std::int64_t>(blocks);
}

}  // namespace trovalen::sharing
