// The transport of a catalogue game driven over RCON: each action's command lines filled from the
// job, sent on a connection of its own to the server on 127.0.0.1 with the password from the
// game's install folder, repeated by the quantity, and, for an action with pauses, finished by a
// background task that reports through `sequence_result`.
#pragma once

#include "bridges/command_sequence.h"
#include "bridges/rcon_protocol.h"
#include "catalog/records.h"
#include "orchestrator/game_router.h"

#include <boost/asio/any_io_executor.hpp>

#include <atomic>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace trovalen::bridges {

// Where a game is installed, by game id; blocking, run on the blocking pool when one is set.
using InstallLookup = std::function<std::optional<std::filesystem::path>(const std::string& game)>;

struct RconBridgeTimings {
  RconTimeout step = std::chrono::seconds(2);  // connecting, each packet written or read
  Duration repetition_window = std::chrono::seconds(10);
  Duration max_sequence = std::chrono::seconds(600);
  Duration backoff_period = std::chrono::seconds(5);
};

// One line of an action: a pause, or a command template.
struct RconLine {
  bool is_pause = false;
  Duration pause{};
  std::string text;
};

struct RconPlan {
  catalog::ActionDef action;
  std::vector<RconLine> lines;
  bool uses_quantity = false;
  bool timed = false;
};

class RconBridge final : public orchestrator::GameBridge, public std::enable_shared_from_this<RconBridge> {
 public:
  RconBridge(std::string game_id, std::string password_file, std::uint16_t port, std::map<std::string, RconPlan> plans,
             RconBridgeTimings timings);

  boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) override;
  std::string game_id() const override { return game_id_; }
  orchestrator::Reachability reachable() const override { return backoff_->reachability(); }
  void on_zeza_generation(std::uint64_t generation) override;
  // A running timed sequence of the game goes on.
  void shutdown() override {}

  // Set by the start-up before the bridge is shared.
  void set_root_token(const async::CancellationToken& root);
  void set_install_lookup(InstallLookup lookup) { install_lookup_ = std::move(lookup); }
  void set_emitter(EmitterHandle emitter) { emitter_ = std::move(emitter); }
  void set_blocking_pool(boost::asio::any_io_executor pool) { blocking_pool_ = std::move(pool); }

 private:
  std::string game_id_;
  std::string password_file_;
  std::uint16_t port_;
  std::map<std::string, RconPlan> plans_;
  RconBridgeTimings timings_;
  std::shared_ptr<ServerBackoff> backoff_;
  std::shared_ptr<std::atomic<bool>> sequence_running_ = std::make_shared<std::atomic<bool>>(false);
  InstallLookup install_lookup_;
  EmitterHandle emitter_;
  std::optional<boost::asio::any_io_executor> blocking_pool_;
  // The cancellation tree: its host token under the application's, the live's under it. The
  // game's removal stops nothing here: a running timed sequence goes on.
  std::shared_ptr<SequenceHost> host_;
};

// Builds the bridge of an "rcon" catalogue: the catalogue valid, an endpoint with a port and a
// password file, each command list read into pauses and templates. An English error otherwise.
[[nodiscard]] std::expected<std::shared_ptr<RconBridge>, std::string> rcon_transport_from_catalog(
    const catalog::GameCatalog& catalog, RconBridgeTimings timings = {});

// A viewer's or gift's name for a command line: letters and digits of any script, "-", "." and
// "_", at most 32; the default when nothing stays.
[[nodiscard]] std::string clean_rcon_name(std::string_view text, std::string_view fallback);
// A text parameter for a command line: the same characters and ":", at most 64.
[[nodiscard]] std::string clean_rcon_text(std::string_view text);

}  // namespace trovalen::bridges
