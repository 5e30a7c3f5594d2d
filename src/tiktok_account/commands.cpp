#include "tiktok_account/commands.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "commands/command_table.h"
#include "platform/random.h"
#include "tiktok_account/account.h"
#include "tiktok_account/client.h"

#include <boost/json/object.hpp>
#include <openssl/sha.h>

#include <cctype>
#include <memory>
#include <span>

namespace trovalen {

using commands::CommandContext;
using commands::CommandError;
using commands::CommandTable;
using commands::Json;

namespace asio = boost::asio;

namespace {

constexpr std::size_t kServiceMessageMaxChars = 200;

constexpr auto tiktok_account_commands_log = logging::logger<"trovalen_app::tiktok_account">;

using Store = std::shared_ptr<TiktokAccountStore>;

const Store& account_store(const Store& store) {
  if (!store) throw CommandError("Compte TikTok indisponible.");
  return store;
}

// The page token of a login: the SHA-256 of the key's text, in lower-case hexadecimal.
std::string challenge_of(const std::string& key) {
  std::array<std::uint8_t, SHA256_DIGEST_LENGTH> digest{};
  SHA256(reinterpret_cast<const unsigned char*>(key.data()), key.size(), digest.data());
  return digest_hex(digest);
}

// What the streamer compares with the browser page: the challenge's first six characters.
std::string login_code(std::string_view challenge) {
  std::string code;
  for (std::size_t i = 0; i < 6; ++i) {
    if (i == 3) code.push_back('-');
    code.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(challenge[i]))));
  }
  return code;
}

Json poll_status(std::string_view status) { return boost::json::object{{"status", status}}; }

Json poll_error(std::string_view message) { return boost::json::object{{"status", "error"}, {"message", message}}; }

std::string refusal_message(const boost::json::object* answer) {
  const Json* message = answer ? answer->if_contains("message") : nullptr;
  if (message && message->is_string()) {
    const auto& text = message->get_string();
    std::string clean(trim_white_space(sanitize_text({text.data(), text.size()}, kServiceMessageMaxChars)));
    if (!clean.empty()) return clean;
  }
  return "La connexion avec TikTok a échoué.";
}

asio::awaitable<Json> account_status(Store given) {
  auto store = account_store(given);
  auto enabled = co_await store->link_client().service_enabled();
  bool on = false;
  if (enabled) {
    on = *enabled;
  } else {
    tiktok_account_commands_log().info("statut de la connexion TikTok indisponible : {}", enabled.error());
  }
  co_return boost::json::object{{"enabled", on}, {"account", json::to_json(store->account())}};
}

asio::awaitable<Json> login_start(CommandContext& ctx, Store given, RandomBytes random) {
  auto store = account_store(given);
  auto bytes = random();
  if (!bytes) throw CommandError("générateur aléatoire indisponible : " + bytes.error());
  std::string key = digest_hex(*bytes);
  std::string challenge = challenge_of(key);
  std::string address = store->service_base() + "login?s=" + challenge;

  auto open = [store, address] { return store->opener().open_login_page(address); };
  auto opened = co_await async::spawn_blocking(ctx.blocking, std::move(open));
  if (!opened) throw CommandError(opened.error());

  store->set_pending_login(std::move(key));
  co_return boost::json::object{{"url", address}, {"code", login_code(challenge)}};
}

asio::awaitable<Json> login_poll(CommandContext& ctx, Store given) {
  auto store = account_store(given);
  PollStart start = store->begin_poll(kLoginMaxAge);
  if (start.kind == PollStart::Kind::idle) co_return poll_status("idle");
  if (start.kind == PollStart::Kind::expired) co_return poll_status("expired");
  const std::string& key = start.key;

  // The request runs without any lock; from here on only the poll whose key is still the
  // pending one may end the login or link an account.
  auto reply = co_await store->link_client().fetch_login_result(key);
  if (!reply) {
    tiktok_account_commands_log().info("résultat de la connexion TikTok : {}", reply.error());
    co_return poll_status(store->is_pending_login(key) ? "pending" : "idle");
  }
  if (!store->is_pending_login(key)) co_return poll_status("idle");

  const boost::json::object* answer = reply->if_object();
  const Json* status_value = answer ? answer->if_contains("status") : nullptr;
  std::string_view status;
  if (status_value && status_value->is_string()) status = status_value->get_string();

  if (status == "pending") co_return poll_status("pending");
  if (status == "ok") {
    const Json* account_value = answer->if_contains("account");
    auto account = account_value ? account_from_json(*account_value, store->now_ms()) : std::nullopt;
    if (!account) {
      store->take_pending_login(key);
      co_return poll_error("Réponse de connexion invalide.");
    }
    if (!store->take_pending_login(key)) co_return poll_status("idle");
    auto save = [store, linked = *account] { return store->save_account(linked); };
    auto saved = co_await async::spawn_blocking(ctx.blocking, std::move(save));
    if (!saved) co_return poll_error(saved.error());
    co_return boost::json::object{{"status", "ok"}, {"account", json::to_json(*account)}};
  }
  store->take_pending_login(key);
  if (status == "disabled") co_return poll_error("La connexion avec TikTok n'est pas encore disponible.");
  co_return poll_error(refusal_message(answer));
}

asio::awaitable<Json> logout(CommandContext& ctx, Store given) {
  auto store = account_store(given);
  store->clear_pending_login();
  auto remove = [store] { return store->remove_account_files(); };
  auto removed = co_await async::spawn_blocking(ctx.blocking, std::move(remove));
  if (!removed) throw CommandError("Impossible d'effacer le compte TikTok : " + removed.error());
  store->forget_account();
  co_return nullptr;
}

}  // namespace

std::expected<std::array<std::uint8_t, 32>, std::string> os_random_bytes() {
  std::array<std::uint8_t, 32> bytes{};
  if (auto filled = platform::fill_random_bytes(std::as_writable_bytes(std::span(bytes))); !filled) {
    return std::unexpected(std::move(filled.error().detail));
  }
  return bytes;
}

void register_account_commands(CommandTable& table, Store store, RandomBytes random) {
  table.add("tiktok_account_status",
            [store](CommandContext&, const boost::json::object&) { return account_status(store); });
  table.add("tiktok_login_start", [store, random = std::move(random)](CommandContext& ctx, const boost::json::object&) {
    return login_start(ctx, store, random);
  });
  table.add("tiktok_login_poll",
            [store](CommandContext& ctx, const boost::json::object&) { return login_poll(ctx, store); });
  table.add("tiktok_login_cancel", [store](CommandContext&, const boost::json::object&) -> asio::awaitable<Json> {
    account_store(store)->clear_pending_login();
    co_return nullptr;
  });
  table.add("tiktok_logout", [store](CommandContext& ctx, const boost::json::object&) { return logout(ctx, store); });
}

}  // namespace trovalen
