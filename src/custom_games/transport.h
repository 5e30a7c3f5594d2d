// The live transport of one custom game, registered in the game router under the game's id. It
// keeps its own copy of the game's latest saved definition (replaced on every change, so an
// action reads the definition current when it starts) and its own cancellation token, a child of
// the application's, cancelled when the game is removed.
#pragma once

#include "async/cancellation_token.h"
#include "custom_games/records.h"
#include "orchestrator/game_router.h"

#include <memory>
#include <shared_mutex>
#include <string>

namespace trovalen::custom_games {

// The text of an action still running when its game is removed.
inline constexpr std::string_view kGameRemovedText = "action annulée (jeu personnalisé supprimé)";

class CustomGameTransport final : public orchestrator::GameBridge {
 public:
  CustomGameTransport(CustomGame game, async::CancellationToken app_token);

  // The definition the next action reads.
  [[nodiscard]] std::shared_ptr<const CustomGame> snapshot() const;
  void replace_snapshot(CustomGame game);
  [[nodiscard]] const async::CancellationToken& token() const { return token_; }

  boost::asio::awaitable<orchestrator::DispatchOutcome> dispatch(const orchestrator::BridgeCall& call) override;
  std::string game_id() const override { return id_; }
  orchestrator::Reachability reachable() const override { return orchestrator::Reachability::Unknown; }
  void on_zeza_generation(std::uint64_t) override {}
  // Ends the game's work in progress: its token is cancelled.
  void shutdown() override;

 private:
  std::string id_;
  async::CancellationToken token_;
  mutable std::shared_mutex snapshot_mutex_;
  std::shared_ptr<const CustomGame> snapshot_;
};

}  // namespace trovalen::custom_games
