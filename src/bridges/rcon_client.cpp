#include "bridges/rcon_client.h"

#include "async/spawn_blocking.h"
#include "base/files.h"
#include "base/text.h"
#include "bridges/internal/utf8.h"
#include "catalog/render.h"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <system_error>

namespace trovalen::bridges {

namespace asio = boost::asio;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

const CommandLineRules& custom_game_rules() {
  static const CommandLineRules rules{
      {"pseudo", "quantite", "cadeau"},
      "RCON",
      "{joueur} n'existe pas pour un jeu personnalisé (variables : {pseudo} {quantite} {cadeau})",
      false};
  return rules;
}

const CommandLineRules& minecraft_rules() {
  static const CommandLineRules rules{{"pseudo", "quantite", "cadeau", "joueur"}, "Minecraft", "", true};
  return rules;
}

std::optional<std::string> command_placeholder_value(const CommandValues& values, std::string_view name) {
  if (name == "quantite") return std::to_string(values.quantite);
  if (name == "pseudo") return values.pseudo;
  if (name == "cadeau") return values.cadeau;
  if (name == "joueur") return values.joueur;
  return std::nullopt;
}

std::size_t char_count(std::string_view text) {
  std::size_t n = 0;
  internal::for_each_code_point(text, [&](char32_t, std::string_view) {
    ++n;
    return true;
  });
  return n;
}

std::expected<void, std::string> build_rcon_command(std::string_view line, const CommandLineRules& rules) {
  if (trim_white_space(line).empty()) return std::unexpected(fmt::format("commande {} vide", rules.label));
  if (rules.refuse_leading_slash && line.starts_with('/')) {
    return std::unexpected(fmt::format("commande {} invalide (/ initial)", rules.label));
  }
  if (has_control_char(line)) return std::unexpected(fmt::format("commande {} invalide (saut de ligne)", rules.label));
  if (char_count(line) > 1000) return std::unexpected(fmt::format("commande {} trop longue", rules.label));
  return {};
}

std::expected<std::string, std::string> render_rcon_command(std::string_view line, const CommandLineRules& rules,
                                                            const CommandValues& values) {
  auto resolve = [&](std::string_view name) {
    if (std::find(rules.placeholders.begin(), rules.placeholders.end(), name) == rules.placeholders.end()) {
      return fmt::format("{{{}}}", name);
    }
    return command_placeholder_value(values, name).value_or("");
  };
  std::string filled = catalog::render_placeholders(line, resolve);
  if (auto checked = build_rcon_command(filled, rules); !checked) return std::unexpected(checked.error());
  return filled;
}

CommandValues rcon_placeholder_values(const BridgeCall& call, std::string player) {
  CommandValues values;
  values.pseudo = sanitize_command_value(call.event_context.nick, "viewer");
  values.cadeau = sanitize_command_value(call.event_context.gift_name.value_or(""), "cadeau");
  values.joueur = std::move(player);
  values.quantite = std::clamp<std::uint32_t>(call.count, 1, 1000000000);
  return values;
}

bool uses_quantite(const std::vector<std::string>& commands) {
  return std::any_of(commands.begin(), commands.end(),
                     [](const std::string& c) { return c.find("{quantite}") != std::string::npos; });
}

std::string sanitize_command_value(std::string_view text, std::string_view fallback) {
  std::string out;
  std::size_t kept = 0;
  for (char c : text) {
    if (kept == 32) break;
    if (c == ' ') c = '_';
    auto u = static_cast<unsigned char>(c);
    if (std::isalnum(u) && u < 0x80) {
      out += c;
      ++kept;
    } else if (c == '-' || c == '.' || c == '_') {
      out += c;
      ++kept;
    }
  }
  return out.empty() ? std::string(fallback) : out;
}

RconClient::RconClient(std::string label, std::string host, std::uint16_t port, std::string password,
                       RconClientTimings timings)
    : label_(std::move(label)), host_(std::move(host)), port_(port), password_(std::move(password)), timings_(timings) {
  // An IPv6 address may be written in brackets.
  while (host_.starts_with('[')) host_.erase(0, 1);
  while (host_.ends_with(']')) host_.pop_back();
}

asio::awaitable<std::expected<tcp::socket, SendError>> RconClient::open() {
  auto connected = co_await connect_rcon(host_, port_, timings_.step, label_);
  if (!connected) co_return std::unexpected(SendError{std::move(connected.error().message), false});
  auto authenticated = co_await rcon_authenticate(*connected, password_, timings_.step);
  if (!authenticated) {
    co_return std::unexpected(
        SendError{authenticated.error().message, authenticated.error().kind == RconFailureKind::Protocol});
  }
  co_return std::move(*connected);
}

asio::awaitable<std::expected<std::string, SendError>> RconClient::send(std::string command) {
  if (trim_white_space(command).empty() || has_control_char(command)) {
    co_return std::unexpected(SendError{fmt::format("commande {} invalide", label_), true});
  }
  if (command.size() > kRconMaxBody)
    co_return std::unexpected(SendError{fmt::format("commande {} trop longue", label_), true});

  auto permit = co_await lock_.acquire();
  // Taken out of the client while it is in use: a send abandoned half-way drops it.
  std::optional<tcp::socket> connection = std::move(kept_);
  kept_.reset();
  bool was_kept = connection.has_value();
  if (!connection) {
    auto opened = co_await open();
    if (!opened) co_return std::unexpected(opened.error());
    connection.emplace(std::move(*opened));
  }
  RunOutcome outcome = co_await rcon_run_command(*connection, command, timings_.step);
  if (outcome.kind == RunOutcome::Kind::NotDelivered && was_kept) {
    // The kept connection died while idle: one new connection, one more try.
    connection.reset();
    auto opened = co_await open();
    if (!opened) co_return std::unexpected(opened.error());
    connection.emplace(std::move(*opened));
    outcome = co_await rcon_run_command(*connection, command, timings_.step);
  }
  if (outcome.kind == RunOutcome::Kind::Replied) {
    if (outcome.reply.complete) kept_ = std::move(connection);
    co_return std::move(outcome.reply.text);
  }
  co_return std::unexpected(SendError{outcome.failure.message, outcome.failure.kind == RconFailureKind::Protocol});
}

std::shared_ptr<RconClient> new_rcon_client(std::string label, std::string host, std::uint16_t port,
                                            std::string password, RconClientTimings timings) {
  return std::make_shared<RconClient>(std::move(label), std::move(host), port, std::move(password), timings);
}

std::shared_ptr<CommandSender> custom_game_sender(const RconSettings& settings, const ServertapFactory& servertap) {
  if (settings.method == RconSettings::Method::servertap) {
    if (!servertap) return std::make_shared<FailingSender>("Client ServerTap indisponible");
    auto client = servertap(settings.host, settings.port, settings.password);
    if (!client) return std::make_shared<FailingSender>(client.error());
    return *client;
  }
  return new_rcon_client("RCON", settings.host, settings.port, settings.password.value_or(""));
}

std::expected<std::string, std::string> read_rcon_password(const fs::path& install_folder,
                                                           std::string_view password_file) {
  auto invalid = [&] {
    return std::unexpected(fmt::format("fichier du mot de passe RCON invalide ({})", password_file));
  };
  auto missing = [&] {
    return std::unexpected(fmt::format("fichier du mot de passe RCON introuvable ({})", password_file));
  };
  auto unreadable = [&] {
    return std::unexpected(fmt::format("fichier du mot de passe RCON illisible ({})", password_file));
  };
  fs::path path = install_folder;
  std::size_t start = 0;
  while (start <= password_file.size()) {
    std::size_t end = password_file.find_first_of("/\\", start);
    if (end == std::string_view::npos) end = password_file.size();
    std::string_view part = password_file.substr(start, end - start);
    start = end + 1;
    if (part.empty() || part == ".") continue;
    if (part == ".." || part.find(':') != std::string_view::npos) return invalid();
    path /= fs::path(std::u8string(part.begin(), part.end()));
  }
  // Links are followed, but only to a file that stays inside the install folder: a link planted
  // there must not make the server's password out of any file of the system. The file is opened
  // once and judged where it is, then read through that opening: a link put on its way after the
  // check leads nowhere else.
  auto file = files::NamedFile::open_within(install_folder, path);
  if (!file) {
    switch (file.error().kind) {
      case files::FileErrorKind::not_found: return missing();
      case files::FileErrorKind::link:
      case files::FileErrorKind::not_regular: return invalid();
      default: return unreadable();
    }
  }
  if (file->size_bytes() > 4096) return invalid();
  auto read = file->prefix(4096);
  if (!read) return unreadable();
  std::string& bytes = read->bytes;
  if (bytes.size() > 4096) return invalid();
  std::string text = utf8_lossy(bytes);
  std::string_view view = text;
  while (view.starts_with("\xEF\xBB\xBF")) view.remove_prefix(3);
  std::size_t newline = view.find('\n');
  std::string_view line = view.substr(0, newline);
  if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
  line = trim_white_space(line);
  if (line.empty()) return std::unexpected(fmt::format("mot de passe RCON vide ({})", password_file));
  return std::string(line);
}

asio::awaitable<std::expected<std::string, std::string>> read_rcon_password_async(
    std::optional<asio::any_io_executor> pool, fs::path install_folder, std::string password_file) {
  if (!pool) co_return read_rcon_password(install_folder, password_file);
  auto work = [folder = std::move(install_folder), file = std::move(password_file)] {
    return read_rcon_password(folder, file);
  };
  co_return co_await async::spawn_blocking(*pool, std::move(work));
}

asio::awaitable<std::expected<std::string, RconFailure>> rcon_exchange(fs::path install_folder,
                                                                       std::string password_file, std::uint16_t port,
                                                                       std::string command, RconExchangeTimings timings,
                                                                       std::optional<asio::any_io_executor> pool) {
  if (command.empty() || has_control_char(command) || command.size() > kRconMaxBody) {
    co_return std::unexpected(RconFailure{"commande RCON invalide", RconFailureKind::Setup});
  }
  auto password = co_await read_rcon_password_async(std::move(pool), std::move(install_folder), password_file);
  if (!password) co_return std::unexpected(RconFailure{std::move(password.error()), RconFailureKind::Setup});
  auto connected = co_await connect_rcon("127.0.0.1", port, timings.step, "RCON");
  if (!connected) co_return std::unexpected(std::move(connected.error()));
  auto authenticated = co_await rcon_authenticate(*connected, *password, timings.step);
  if (!authenticated) co_return std::unexpected(std::move(authenticated.error()));
  RunOutcome outcome = co_await rcon_run_command(*connected, command, timings.step);
  boost::system::error_code ignored;
  connected->close(ignored);
  if (outcome.kind == RunOutcome::Kind::Replied) co_return std::move(outcome.reply.text);
  co_return std::unexpected(std::move(outcome.failure));
}

}  // namespace trovalen::bridges
