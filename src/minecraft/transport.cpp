#include "minecraft/transport.h"

#include "base/logging.h"
#include "base/text.h"
#include "bridges/rcon_client.h"
#include "catalog/catalog_store.h"
#include "minecraft/link.h"

#include <fmt/format.h>

#include <array>
#include <mutex>
#include <vector>

namespace trovalen::minecraft {
namespace {

constexpr auto transport_log = logging::logger<"trovalen_app::minecraft">;

using orchestrator::BridgeCall;
using orchestrator::DispatchOutcome;

// What the server writes back, in its own words, when it ran nothing.
constexpr std::array<std::string_view, 6> kRefusalPhrases = {
    "unknown or incomplete command",  "unknown command",  "no player was found", "no entity was found",
    "incorrect argument for command", "could not spread",
};

std::string problem_or_default(const std::string& problem) {
  return trim_white_space(problem).empty() ? std::string(kNotConfiguredText) : problem;
}

}  // namespace

std::optional<std::string> check_minecraft_reply(const std::string& reply) {
  const std::string lowered = to_lower_unicode(reply);
  for (std::string_view phrase : kRefusalPhrases) {
    if (lowered.find(phrase) != std::string::npos) return std::string(first_chars(trim_white_space(reply), 120));
  }
  return std::nullopt;
}

MinecraftTransport::MinecraftTransport(const async::CancellationToken& app_token)
    : host_(bridges::new_sequence_host(
          bridges::SequenceHostConfig{std::string(kMinecraftGameId), "trop d'actions Minecraft en cours, réessayez",
                                      "serveur Minecraft", std::string(kMinecraftRemovedText), check_minecraft_reply},
          app_token)),
      health_(std::make_shared<bridges::ServerBackoff>()),
      snapshot_(std::make_shared<const MinecraftSnapshot>()) {}

std::string MinecraftTransport::game_id() const { return std::string(kMinecraftGameId); }

void MinecraftTransport::on_zeza_generation(std::uint64_t generation) {
  bridges::reset_zeza_cancellation(*host_, generation);
}

void MinecraftTransport::shutdown() { host_->close(); }

std::shared_ptr<const MinecraftSnapshot> MinecraftTransport::snapshot() const {
  std::shared_lock lock(snapshot_mutex_);
  return snapshot_;
}

void MinecraftTransport::publish(MinecraftSnapshot next) {
  auto published = std::make_shared<const MinecraftSnapshot>(std::move(next));
  std::unique_lock lock(snapshot_mutex_);
  // A new client is a new server or new settings: the old failures say nothing about it.
  if (published->client != snapshot_->client) health_->clear();
  snapshot_.swap(published);
}

boost::asio::awaitable<std::optional<std::string>> MinecraftTransport::check_ready() {
  const auto current = snapshot();
  if (current->client) co_return std::nullopt;
  co_return problem_or_default(current->problem);
}

boost::asio::awaitable<DispatchOutcome> MinecraftTransport::dispatch(const BridgeCall& call) {
  async::CancellationToken token = bridges::cancel_token_for_job(*host_, call);
  if (token.is_cancelled()) {
    co_return DispatchOutcome{call.dispatch_id, host_->cancellation_message(), false, DispatchStatus::Rejected};
  }
  const std::shared_ptr<const MinecraftSnapshot> current = snapshot();
  if (!current->client) {
    co_return DispatchOutcome{call.dispatch_id, problem_or_default(current->problem), false, DispatchStatus::NotReady};
  }
  const auto action = current->actions.find(call.action_id);
  if (action == current->actions.end()) {
    co_return DispatchOutcome{call.dispatch_id, fmt::format("Action Minecraft inconnue : {}", call.action_id), false,
                              DispatchStatus::Unsupported};
  }
  const bridges::CommandValues values = bridges::rcon_placeholder_values(call, current->player);
  std::vector<std::string> rendered;
  rendered.reserve(action->second.commands.size());
  for (const std::string& command : action->second.commands) {
    auto line = bridges::render_rcon_command(command, bridges::minecraft_rules(), values);
    if (!line) co_return DispatchOutcome{call.dispatch_id, line.error(), false, DispatchStatus::Rejected};
    rendered.push_back(std::move(*line));
  }
  bridges::CommandSequenceInput input{std::chrono::milliseconds(action->second.delay_ms),
                                      host_,
                                      call,
                                      std::move(token),
                                      current->client,
                                      health_,
                                      std::move(rendered),
                                      bridges::uses_quantite(action->second.commands)};
  co_return co_await bridges::run_command_sequence(std::move(input));
}

catalog::GameCatalog minecraft_catalog(const MinecraftActions& actions) {
  catalog::GameCatalog entry;
  entry.game = std::string(kMinecraftGameId);
  entry.label = "Minecraft";
  entry.transport = catalog::GameTransport::none;
  for (const MinecraftAction& action : actions) {
    catalog::ActionDef def;
    def.id = action.id;
    def.label = action.name;
    def.category = "Actions Minecraft";
    entry.actions.push_back(std::move(def));
  }
  return entry;
}

void refresh_minecraft_game(const MinecraftLink& link, MinecraftTransport& transport, catalog::CatalogStore* catalog) {
  // One lock after the other, never both.
  const MinecraftConfig settings = link.config.snapshot();
  const MinecraftActions actions = link.actions.snapshot();
  if (catalog) {
    if (auto registered = catalog->register_catalog_game(minecraft_catalog(actions)); !registered) {
      transport_log().error("catalogue Minecraft refusé : {}", registered.error());
    }
  }
  MinecraftSnapshot next;
  if (auto client = link.client(settings)) {
    next.client = std::move(*client);
  } else {
    next.problem = std::move(client.error());
  }
  if (settings.player && is_valid_player_name(*settings.player)) next.player = *settings.player;
  // A later action of the same id replaces an earlier one.
  for (const MinecraftAction& action : actions) next.actions.insert_or_assign(action.id, action);
  transport.publish(std::move(next));
}

}  // namespace trovalen::minecraft
