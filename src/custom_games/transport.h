// The live transport of one custom game, registered in the game router under the game's id. It
// keeps its own copy of the game's latest saved definition (replaced on every change, so an
// action reads the definition current when it starts), its cancellation tree (the game's, and
// the current live's under it), and the console link built from the game's RCON settings.
#pragma once

#include "async/cancellation_token.h"
#include "bridges/command_sequence.h"
#include "bridges/key_input.h"
#include "bridges/rcon_client.h"
#include "custom_games/records.h"
#include "custom_games/webhook_delivery.h"
#include "orchestrator/game_router.h"

#include <boost/asio/any_io_executor.hpp>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

namespace trovalen::custom_games {

// The text of an action still running when its game is removed.
inline constexpr std::string_view kGameRemovedText = "action annulée (jeu personnalisé supprimé)";

// What every custom game's transport shares, supplied by start-up.
struct TransportServices {
  std::shared_ptr<bridges::KeySender> keys;                   // none: key actions are refused
  std::optional<boost::asio::any_io_executor> blocking_pool;  // none: presses on the calling thread
  bridges::ServertapFactory servertap;                        // none: ServerTap links fail plainly
  std::shared_ptr<WebhookSender> webhooks;                    // none: "webhooks indisponibles"
  // Reports the end of work that outlived its dispatch (console commands after a pause, web
  // hooks whose answer came late) as sequence_result; none: only logged.
  bridges::EmitterHandle emitter;
  // Whether a program of that executable name runs: none when the list of processes cannot be
  // had. Blocking (run on `blocking_pool`); none: a game's readiness is never asked.
  std::function<std::optional<bool>(const std::string& exe)> process_running;
  // How long the repetitions of one key or web-hook action may go on.
  std::chrono::milliseconds time_limit{10000};
  // The web hooks' waits (their time limit is `time_limit`).
  WebhookTimings webhook_timings;
  // How often a key action waiting behind another run looks at the key lock again.
  std::chrono::milliseconds key_lock_retry{20};
};

// A console link and its fail-fast record, as the RCON actions and the test share them.
struct CustomGameLink {
  std::shared_ptr<bridges::CommandSender> sender;
  std::shared_ptr<bridges::ServerBackoff> backoff;
};

// How many times a job's "repetitions" parameter asks for an action: 1 to 100000 (0 and anything
// that is not a whole number count as 1).
[[nodiscard]] std::uint32_t action_repetitions(const boost::json::value& params);

// How one run of presses ended, with the presses sent.
struct KeyRunOutcome {
  enum class End : std::uint8_t { completed, time_limit, not_foreground, cancelled, failed };
  End end = End::completed;
  std::uint32_t done = 0;
  std::string error;  // the failure's text
};

struct KeyRun {
  std::string keys;  // the key-press notation
  std::chrono::milliseconds hold{0};
  std::uint32_t presses = 1;
  std::chrono::milliseconds time_limit{10000};
  std::string exe;  // the game's program: every press first checks that it is in front
  std::shared_ptr<bridges::KeySender> sender;
  async::CancellationToken token;
};

// Presses one run on the calling thread; the caller holds the process-wide key lock.
[[nodiscard]] KeyRunOutcome run_key_presses(const KeyRun& run);

class CustomGameTransport final : public orchestrator::GameBridge {
 public:
  CustomGameTransport(CustomGame game, const async::CancellationToken& app_token,
                      std::shared_ptr<const TransportServices> services = nullptr);

  // The definition the next action reads.
  [[nodiscard]] std::shared_ptr<const CustomGame> snapshot() const;
  void replace_snapshot(CustomGame game);
  [[nodiscard]] const async::CancellationToken& token() const { return host_->host_token; }

  boost::asio::awaitable<orchestrator::DispatchOutcome> dispatch(const orchestrator::BridgeCall& call) override;
  std::string game_id() const override { return id_; }
  orchestrator::Reachability reachable() const override { return orchestrator::Reachability::Unknown; }
  void on_zeza_generation(std::uint64_t generation) override;
  // Ends the game's work in progress (every token of the game is cancelled) and lets its console
  // link go: nothing of the game keeps running or holds a connection afterwards.
  void shutdown() override;
  // "<name> n'est pas lancé (<exe>)" while the game's executable does not run; none when the game
  // names no executable or the processes cannot be listed.
  boost::asio::awaitable<std::optional<std::string>> check_ready() override;

  // The console link for the game's current RCON settings (kept while they do not change), or
  // why there is none.
  [[nodiscard]] std::expected<CustomGameLink, std::string> link();

 private:
  boost::asio::awaitable<orchestrator::DispatchOutcome> run_key(const orchestrator::BridgeCall& call,
                                                                const CustomGame& game, const KeyAction& action,
                                                                async::CancellationToken token);
  boost::asio::awaitable<orchestrator::DispatchOutcome> run_webhook(const orchestrator::BridgeCall& call,
                                                                    const CustomGame& game, const WebhookAction& action,
                                                                    async::CancellationToken token);
  boost::asio::awaitable<orchestrator::DispatchOutcome> run_rcon(const orchestrator::BridgeCall& call,
                                                                 const RconAction& action,
                                                                 async::CancellationToken token);

  std::string id_;
  std::shared_ptr<const TransportServices> services_;
  std::shared_ptr<bridges::SequenceHost> host_;
  async::Semaphore webhook_places_{32};  // deliveries of the game's web hooks in flight
  mutable std::shared_mutex snapshot_mutex_;
  std::shared_ptr<const CustomGame> snapshot_;
  std::mutex link_mutex_;
  std::optional<RconSettings> link_settings_;
  CustomGameLink link_;
};

}  // namespace trovalen::custom_games
