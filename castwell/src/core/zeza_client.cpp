#include "core/zeza_client.h"

#include "base/json.h"
#include "base/logging.h"
#include "base/text.h"
#include "core/internal/blocking_pool.h"
#include "core/protocol.h"
#include "core/zeza_client_websocket.h"
#include "net/http_clients.h"

#include <boost/asio/execution_context.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/json.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <limits>
#include <optional>

namespace castwell {

namespace asio = boost::asio;
namespace bjson = boost::json;
namespace p = protocol;

namespace {

constexpr auto log = trovalen::logging::logger<"castwell::core::zeza_client">;

}  // namespace

// ----- errors and states -------------------------------------------------------------------------

std::string_view client_error_message(ClientError error) noexcept {
  static constexpr std::array<std::string_view, 27> kMessages = {
      "Room ID field is missing, contact developer",
      "User field is missing",
      "User data field is missing",
      "Zeza data field is missing",
      "Error parsing JSON",
      "User message field is missing",
      "Params error",
      "User status field is missing",
      "Zeza status field is missing",
      "Title field is missing",
      "User count field is missing",
      "Stats field is missing",
      "Like count is missing",
      "Total user field is missing",
      "Zeza room field is missing",
      "Start time field is missing",
      "User not found",
      "Zeza stream for host is not online!, current status HostOffline",
      "Invalid host in WebSocket URL",
      "Failed to connect to WebSocket",
      "Unable to read push frame",
      "Unable to read webcast response",
      "Unable to send ack packet",
      "HTTP request failed",
      "URL signing failed",
      "Header was not received",
      "Unable to parse bytes to Push Frame!",
  };
  const auto index = static_cast<std::size_t>(error);
  return index < kMessages.size() ? kMessages[index] : std::string_view("Unknown error");
}

std::string_view client_state_text(ClientState state) noexcept {
  switch (state) {
    case ClientState::Connecting: return "CONNECTING";
    case ClientState::Connected: return "CONNECTED";
    case ClientState::Disconnected: return "DISCONNECTED";
  }
  return "DISCONNECTED";
}

std::string_view host_status_text(HostStatus status) noexcept {
  switch (status) {
    case HostStatus::HostNotFound: return "HostNotFound";
    case HostStatus::HostOnline: return "HostOnline";
    case HostStatus::HostOffline: return "HostOffline";
  }
  return "HostNotFound";
}

// ----- stop record -------------------------------------------------------------------------------

namespace internal {

void StopRecord::stop() {
  std::function<void()> close_connection;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    close_connection = close_connection_;
  }
  if (close_connection) {
    close_connection();
  }
}

bool StopRecord::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

bool StopRecord::attach(std::function<void()> close_connection) {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    return false;
  }
  close_connection_ = std::move(close_connection);
  return true;
}

void StopRecord::detach() {
  std::function<void()> released;
  std::lock_guard lock(mutex_);
  released = std::move(close_connection_);
  close_connection_ = nullptr;
}

}  // namespace internal

void ClientCloser::close() const { record_->stop(); }

bool ClientCloser::closed() const { return record_->stopped(); }

// ----- the client --------------------------------------------------------------------------------

ZezaClient::ZezaClient(ClientSettings settings, std::vector<WebcastEventHandler> handlers)
    : settings_(std::move(settings)),
      handlers_(std::move(handlers)),
      stop_(std::make_shared<internal::StopRecord>()),
      state_(std::make_unique<StateCell>()) {}

ClientState ZezaClient::state() const {
  std::lock_guard lock(state_->mutex);
  return state_->value;
}

ZezaClient build_zeza_client(ClientSettings settings, std::vector<WebcastEventHandler> handlers) {
  return ZezaClient(std::move(settings), std::move(handlers));
}

void set_state(ZezaClient& client, ClientState state) {
  std::lock_guard lock(client.state_->mutex);
  client.state_->value = state;
  log().info("Castwell: {}", client_state_text(state));
}

std::optional<WebcastResponse> parse_webcast_response(std::string_view bytes) {
  return wire::decode<WebcastResponse>(bytes);
}

// ----- look-up answers ---------------------------------------------------------------------------

namespace {

const bjson::object* object_at(const bjson::value* value) { return value != nullptr ? value->if_object() : nullptr; }

using trovalen::json::member;

const bjson::string* text_at(const bjson::value* value) { return value != nullptr ? value->if_string() : nullptr; }

}  // namespace

std::expected<UserInfo, ClientError> parse_user_info(std::string text) {
  auto parsed = trovalen::json::parse_strict(text);
  if (!parsed) {
    return std::unexpected(ClientError::JsonParseFailed);
  }
  const bjson::object* root = parsed->if_object();
  const bjson::string* message = text_at(member(root, p::kJsonMessage));
  if (message == nullptr) {
    return std::unexpected(ClientError::UserMessageFieldMissing);
  }
  if (*message == p::kMessageUserNotFound) {
    return std::unexpected(ClientError::UserNotFound);
  }
  if (*message == p::kMessageParamsError) {
    return std::unexpected(ClientError::ParamsError);
  }
  const bjson::object* data = object_at(member(root, p::kJsonData));
  if (data == nullptr) {
    return std::unexpected(ClientError::UserDataFieldMissing);
  }
  const bjson::object* user = object_at(member(data, p::kJsonUser));
  if (user == nullptr) {
    return std::unexpected(ClientError::UserFieldMissing);
  }
  const bjson::string* room_id = text_at(member(user, p::kJsonRoomId));
  if (room_id == nullptr) {
    return std::unexpected(ClientError::RoomIdMissing);
  }
  const auto status = trovalen::json::whole_int64(member(user, p::kJsonStatus));
  if (!status) {
    return std::unexpected(ClientError::UserStatusFieldMissing);
  }
  const bjson::object* room = object_at(member(data, p::kJsonZezaRoom));
  if (room == nullptr) {
    return std::unexpected(ClientError::ZezaRoomFieldMissing);
  }
  const auto start_time = trovalen::json::whole_int64(member(room, p::kJsonStartTime));
  if (!start_time) {
    return std::unexpected(ClientError::StartTimeFieldMissing);
  }
  UserInfo info;
  info.room_id = std::string(room_id->data(), room_id->size());
  info.status = *status == p::kUserStatusOffline ? UserZezaStatus::Offline
                : *status == p::kUserStatus3     ? UserZezaStatus::Status3
                : *status == p::kUserStatusZeza  ? UserZezaStatus::Zeza
                                                 : UserZezaStatus::Other;
  info.start_time = *start_time;
  info.raw = std::move(text);
  return info;
}

std::expected<RoomInfo, ClientError> parse_room_info(std::string text) {
  auto parsed = trovalen::json::parse_strict(text);
  if (!parsed) {
    return std::unexpected(ClientError::JsonParseFailed);
  }
  const bjson::object* data = object_at(member(parsed->if_object(), p::kJsonData));
  if (data == nullptr) {
    return std::unexpected(ClientError::ZezaDataFieldMissing);
  }
  const auto status = trovalen::json::whole_int64(member(data, p::kJsonStatus));
  if (!status) {
    return std::unexpected(ClientError::ZezaStatusFieldMissing);
  }
  const bjson::string* title = text_at(member(data, p::kJsonTitle));
  if (title == nullptr) {
    return std::unexpected(ClientError::TitleFieldMissing);
  }
  const auto user_count = trovalen::json::whole_int64(member(data, p::kJsonUserCount));
  if (!user_count) {
    return std::unexpected(ClientError::UserCountFieldMissing);
  }
  const bjson::object* stats = object_at(member(data, p::kJsonStats));
  if (stats == nullptr) {
    return std::unexpected(ClientError::StatsFieldMissing);
  }
  const auto like_count = trovalen::json::whole_int64(member(stats, p::kJsonLikeCount));
  if (!like_count) {
    return std::unexpected(ClientError::LikeCountMissing);
  }
  const auto total_user = trovalen::json::whole_int64(member(stats, p::kJsonTotalUser));
  if (!total_user) {
    return std::unexpected(ClientError::TotalUserFieldMissing);
  }
  RoomInfo info;
  info.title = std::string(title->data(), title->size());
  info.user_count = *user_count;
  info.like_count = *like_count;
  info.total_user = *total_user;
  info.status = *status == p::kRoomStatusOnline    ? HostStatus::HostOnline
                : *status == p::kRoomStatusOffline ? HostStatus::HostOffline
                                                   : HostStatus::HostNotFound;
  info.raw = std::move(text);
  return info;
}

// ----- HTTP --------------------------------------------------------------------------------------

namespace {

bool is_loopback_host(const boost::urls::url_view& url) {
  if (url.host_type() == boost::urls::host_type::ipv4) {
    return url.host_ipv4_address() == boost::urls::ipv4_address::loopback();
  }
  if (url.host_type() == boost::urls::host_type::ipv6) {
    return url.host_ipv6_address() == boost::urls::ipv6_address::loopback();
  }
  return false;
}

bool in_host_family(const boost::urls::url_view& url) {
  if (url.host_type() != boost::urls::host_type::name) {
    return false;
  }
  const std::string_view written = url.encoded_host();
  if (written.find('%') != std::string_view::npos) {
    return false;
  }
  const std::string host = trovalen::ascii_lower(written);
  return std::ranges::any_of(p::kHostFamilies, [&](std::string_view domain) {
    return host.size() > domain.size() + 1 && host.ends_with(domain) && host[host.size() - domain.size() - 1] == '.';
  });
}

// No port, or the secure scheme's own (443, however it is written).
bool has_default_secure_port(const boost::urls::url_view& url) {
  if (!url.has_port()) {
    return true;
  }
  std::string_view digits = url.port();
  while (digits.size() > 1 && digits.front() == '0') {
    digits.remove_prefix(1);
  }
  return digits.empty() || digits == "443";
}

bool is_allowed_remote(const boost::urls::url_view& url, boost::urls::scheme secure, boost::urls::scheme plain,
                       const NetworkSettings& network) {
  if (network.loopback_test_mode && is_loopback_host(url) && !url.has_userinfo() &&
      (url.scheme_id() == secure || url.scheme_id() == plain)) {
    return true;
  }
  return url.scheme_id() == secure && in_host_family(url) && has_default_secure_port(url) && !url.has_userinfo();
}

// The library's blocking pool for callers that give none: one small pool per execution context,
// ended when that context shuts down. A transfer's job posts its completion into the caller's
// context and then releases its work on it, so its pool must be joined before the context goes; a
// pool for the whole process was never joined and raced with the destruction of that io_context.
class LibraryPool : public asio::execution_context::service {
 public:
  using key_type = LibraryPool;

  explicit LibraryPool(asio::execution_context& context) : service(context) {}

  asio::any_io_executor executor() { return pool_->get_executor(); }

 private:
  // Runs while the context's other services still stand: a running transfer finishes and hands
  // its completion to the context, and the jobs that have not started are dropped here, before
  // the io objects their coroutines hold lose their services.
  void shutdown() override { pool_.reset(); }

  std::optional<asio::thread_pool> pool_{std::in_place, 2};
};

constexpr int kMaxRedirects = 10;

// Redirects stay on the platform's hosts over https (or on 127.0.0.1 in the loopback test mode).
trovalen::net::RedirectRule redirect_rule(const NetworkSettings& network) {
  return [network_copy = network](
             const std::string& target,
             const std::vector<std::string>& visited) -> std::expected<void, trovalen::net::RedirectRefusal> {
    if (visited.size() > kMaxRedirects) {
      return std::unexpected(trovalen::net::RedirectRefusal::too_many("too many redirects"));
    }
    auto parsed = boost::urls::parse_absolute_uri(target);
    if (!parsed || !is_allowed_remote(*parsed, boost::urls::scheme::https, boost::urls::scheme::http, network_copy)) {
      return std::unexpected(trovalen::net::RedirectRefusal::target("redirect refused"));
    }
    return {};
  };
}

std::expected<trovalen::net::HttpClient, trovalen::net::HttpError> http_client_for(std::chrono::milliseconds timeout,
                                                                                   const NetworkSettings& network) {
  trovalen::net::HttpClientOptions options;
  options.connect_timeout = timeout;
  options.total_timeout = timeout;
  options.redirects = trovalen::net::RedirectPolicy::rule(redirect_rule(network));
  options.schemes = trovalen::net::AllowedSchemes::https_only;
  options.tls = trovalen::net::build_http_client();
  // The look-ups of the webcast client trust the operating system's store, like its WebSocket.
  options.tls->system_trust_store = true;
  options.loopback_test_mode = network.loopback_test_mode;
  options.extra_root_pem_for_testing = network.extra_root_pem_for_testing;
  return trovalen::net::HttpClient::create(std::move(options));
}

// A response whose headers arrived; its body may have failed part way.
struct Fetched {
  trovalen::net::HttpResponse response;
  bool body_complete = true;  // false: the body failed, `response.body` holds what was read
};

// Sends a prepared request on a client of its own; nothing when it is refused, fails in transport
// or runs out of time before its headers arrived.
asio::awaitable<std::optional<Fetched>> perform(const WebcastRequest& request, const NetworkSettings& network) {
  http::PreparedRequest prepared = http::build_http_request(request);
  if (prepared.error) {
    co_return std::nullopt;
  }
  auto client = http_client_for(prepared.timeout, network);
  if (!client) {
    co_return std::nullopt;
  }
  const asio::any_io_executor caller = co_await asio::this_coro::executor;
  asio::any_io_executor pool = internal::blocking_pool_of(network, caller);
  auto result = co_await client->async_perform(std::move(prepared.request), std::move(pool));
  if (result) {
    co_return Fetched{std::move(*result), true};
  }
  trovalen::net::HttpError& error = result.error();
  if (!error.partial_body) {
    if (network.on_transfer_failure) network.on_transfer_failure(error);
    co_return std::nullopt;
  }
  Fetched fetched;
  fetched.response.status = error.status;
  fetched.response.headers = std::move(error.headers);
  fetched.response.body = std::move(*error.partial_body);
  fetched.body_complete = false;
  co_return fetched;
}

bool is_visible_ascii_or_tab(std::string_view text) {
  return std::ranges::all_of(text, [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte == '\t' || (byte >= 32 && byte <= 126);
  });
}

}  // namespace

asio::any_io_executor internal::blocking_pool_of(const NetworkSettings& network, const asio::any_io_executor& caller) {
  if (network.blocking_pool) {
    return *network.blocking_pool;
  }
  return asio::use_service<LibraryPool>(asio::query(caller, asio::execution::context)).executor();
}

asio::awaitable<std::optional<std::string>> send_request(WebcastRequest request, NetworkSettings network) {
  auto fetched = co_await perform(request, network);
  if (!fetched || fetched->response.status < 200 || fetched->response.status > 299) {
    co_return std::nullopt;
  }
  // A body that failed part way ends where it failed; one that failed before its first byte gives
  // nothing.
  if (!fetched->body_complete && fetched->response.body.empty()) {
    co_return std::nullopt;
  }
  co_return trovalen::utf8_lossy(fetched->response.body);
}

// ----- connecting --------------------------------------------------------------------------------

namespace {

// Signs the room's fetch address through the signing service: the signed address, checked.
asio::awaitable<std::expected<std::string, ClientError>> sign_fetch_address(const ClientSettings& settings,
                                                                            const std::string& room_id) {
  const NetworkSettings& network = settings.network;
  const std::string fetch_address = request_from_settings(settings)
                                        .with_url(network.webcast_api_base + std::string(p::kFetchPath))
                                        .with_param(p::kRoomIdKey, room_id)
                                        .full_url();
  WebcastRequest sign_request = request_from_settings(settings);
  sign_request.with_url(network.sign_endpoint)
      .with_param(p::kSignClientKey, p::kSignClientName)
      .with_param(p::kSignUucKey, p::kSignUucValue)
      .with_param(p::kSignUrlKey, fetch_address)
      .with_param(p::kSignApiKeyKey, settings.sign_api_key.reveal());
  auto answer = co_await send_request(std::move(sign_request), network);
  if (!answer) {
    co_return std::unexpected(ClientError::UrlSigningFailed);
  }
  auto parsed = trovalen::json::parse_strict(*answer);
  const bjson::object* root = parsed ? parsed->if_object() : nullptr;
  const bjson::string* signed_url = text_at(member(root, p::kJsonSignedUrl));
  if (signed_url == nullptr || text_at(member(root, p::kJsonSignUserAgent)) == nullptr) {
    co_return std::unexpected(ClientError::UrlSigningFailed);
  }
  // The signed address gets the platform's cookies back: it must be https on the platform's hosts.
  std::string signed_text(signed_url->data(), signed_url->size());
  auto signed_parsed = boost::urls::parse_absolute_uri(signed_text);
  if (!signed_parsed ||
      !is_allowed_remote(*signed_parsed, boost::urls::scheme::https, boost::urls::scheme::http, network)) {
    log().warn("Signed URL refused: not an https address on the platform's hosts");
    co_return std::unexpected(ClientError::UrlSigningFailed);
  }
  co_return signed_text;
}

// Fetches the first answer from the signed address and builds the WebSocket address from it.
asio::awaitable<std::expected<ConnectionData, ClientError>> fetch_first_answer(const ClientSettings& settings,
                                                                               const std::string& room_id,
                                                                               std::string signed_url) {
  const NetworkSettings& network = settings.network;
  WebcastRequest first_fetch;
  first_fetch.url = std::move(signed_url);
  first_fetch.timeout = settings.timeout;
  auto fetched = co_await perform(first_fetch, network);
  if (!fetched) {
    co_return std::unexpected(ClientError::HttpRequestFailed);
  }
  const auto cookie = fetched->response.headers.get(p::kSetCookieHeader);
  if (!cookie || !is_visible_ascii_or_tab(*cookie)) {
    co_return std::unexpected(ClientError::HeaderNotReceived);
  }
  // The answer came but its body could not be read whole: a push frame that cannot be parsed.
  if (!fetched->body_complete) {
    co_return std::unexpected(ClientError::PushFrameParseFailed);
  }
  auto first = parse_webcast_response(fetched->response.body);
  if (!first) {
    co_return std::unexpected(ClientError::PushFrameParseFailed);
  }

  WebcastRequest socket = request_from_settings(settings);
  socket.with_url(first->socket_url)
      .with_param(p::kRoomIdKey, room_id)
      .with_param(p::kCursorKey, first->cursor)
      .with_param(p::kRespContentTypeKey, p::kRespContentTypeValue)
      .with_param(p::kInternalExtKey, first->internal_ext);
  for (const auto& [name, value] : first->socket_params) {
    socket.with_param(name, value);
  }
  const std::string address_text = socket.full_url();
  auto address = boost::urls::parse_absolute_uri(address_text);
  if (!address) {
    co_return std::unexpected(ClientError::InvalidWebSocketHost);
  }
  // The cookies go to this server: only wss on the platform's hosts.
  if (!is_allowed_remote(*address, boost::urls::scheme::wss, boost::urls::scheme::ws, network)) {
    log().warn("WebSocket server refused: not a wss address on the platform's hosts");
    co_return std::unexpected(ClientError::InvalidWebSocketHost);
  }
  ConnectionData data;
  data.cookies = *cookie;
  data.websocket_url = boost::urls::url(*address);
  data.timeout = settings.timeout;
  co_return data;
}

// The owner closed the client while it was connecting: nothing more goes out (a signing request
// spends the streamer's quota), and the run ends as a refused connection.
std::unexpected<ClientError> cancelled_connect(ZezaClient& client) {
  set_state(client, ClientState::Disconnected);
  return std::unexpected(ClientError::WebSocketConnectFailed);
}

}  // namespace

asio::awaitable<std::expected<void, ClientError>> connect_zeza(ZezaClient client) {
  if (client.state() != ClientState::Disconnected) {
    log().warn("Client already connected!");
    co_return std::expected<void, ClientError>();
  }
  set_state(client, ClientState::Connecting);
  log().info("Getting live user information's");
  const internal::StopRecord& stop = client.stop_record();
  if (stop.stopped()) {
    co_return cancelled_connect(client);
  }

  const ClientSettings& settings = client.settings();
  WebcastRequest user_request = request_from_settings(settings);
  user_request.with_url(fmt::format("{}/{}", settings.network.site_root, p::kUserLookupPath))
      .with_param(p::kUniqueIdKey, settings.unique_id)
      .with_param(p::kSourceTypeKey, p::kSourceTypeValue);
  auto user_answer = co_await send_request(std::move(user_request), settings.network);
  if (!user_answer) {
    co_return std::unexpected(ClientError::HttpRequestFailed);
  }
  auto user = parse_user_info(std::move(*user_answer));
  if (!user) {
    co_return std::unexpected(user.error());
  }
  if (user->status == UserZezaStatus::Offline || user->room_id.empty()) {
    set_state(client, ClientState::Disconnected);
    co_return std::unexpected(ClientError::HostNotOnline);
  }

  log().info("Getting live room information's");
  if (stop.stopped()) {
    co_return cancelled_connect(client);
  }
  WebcastRequest room_request = request_from_settings(settings);
  room_request.with_url(settings.network.webcast_api_base + std::string(p::kRoomInfoPath))
      .with_param(p::kRoomIdKey, user->room_id);
  auto room_answer = co_await send_request(std::move(room_request), settings.network);
  if (!room_answer) {
    co_return std::unexpected(ClientError::HttpRequestFailed);
  }
  auto room = parse_room_info(std::move(*room_answer));
  if (!room) {
    co_return std::unexpected(room.error());
  }
  client.room_.room_info_json = std::move(room->raw);
  if (room->status != HostStatus::HostOnline) {
    log().error("Zeza stream for host is not online!, current status {}", host_status_text(room->status));
    set_state(client, ClientState::Disconnected);
    co_return std::unexpected(ClientError::HostNotOnline);
  }
  log().info("Getting live connections information's");
  if (stop.stopped()) {
    co_return cancelled_connect(client);
  }

  std::expected<ConnectionData, ClientError> data;
  if (settings.signer) {
    data = co_await (*settings.signer)(user->room_id);
    // Whatever signed it, the cookies go to this server: only wss on the platform's hosts.
    if (data &&
        !is_allowed_remote(data->websocket_url, boost::urls::scheme::wss, boost::urls::scheme::ws, settings.network)) {
      log().warn("WebSocket server refused: not a wss address on the platform's hosts");
      data = std::unexpected(ClientError::InvalidWebSocketHost);
    }
  } else {
    auto signed_url = co_await sign_fetch_address(settings, user->room_id);
    if (!signed_url) {
      co_return std::unexpected(signed_url.error());
    }
    if (stop.stopped()) {
      co_return cancelled_connect(client);
    }
    data = co_await fetch_first_answer(settings, user->room_id, std::move(*signed_url));
  }
  if (!data) {
    co_return std::unexpected(data.error());
  }
  if (stop.stopped()) {
    co_return cancelled_connect(client);
  }

  auto shared = std::make_shared<ZezaClient>(std::move(client));
  auto running = std::make_shared<std::atomic<bool>>(false);
  auto connected = co_await connect_websocket(std::move(*data), running, shared);
  if (!connected) {
    set_state(*shared, ClientState::Disconnected);
    co_return std::unexpected(connected.error());
  }
  co_return std::expected<void, ClientError>();
}

}  // namespace castwell
