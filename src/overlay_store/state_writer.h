// Writes the overlay state files (goals, jars, games, word boards) that the live changes in
// memory: each store whose changed mark is set, in that order, every store attempted whatever
// happened to the ones before. A saver task writes them at most once per interval after a change,
// and at every interval while a battle or an auction clock runs; the exit writes them twice more.
#pragma once

#include "async/cancellation_token.h"
#include "async/change_channel.h"
#include "overlay_store/games_store.h"
#include "overlay_store/goals.h"
#include "overlay_store/jar_state.h"
#include "overlay_store/word_boards.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace trovalen {
class Clock;
struct StartupContext;
}  // namespace trovalen

namespace trovalen::overlay_store {

// The place of each state file in a write.
enum class StateFileOrder : std::uint8_t { goals, jars, games, word_boards };

class OverlayStateFiles {
 public:
  using SaveResult = std::expected<void, std::string>;
  using Save = std::function<SaveResult(std::uint64_t now_ms)>;

  // The signal the stores notify after each change; the saver waits on it.
  const async::ChangeSignal& changes() const { return changes_; }

  // Adds a store's save at its place. `rewrite_anyway` tells when the store must be written at
  // every interval even without a change. Called at start-up, before the saver runs.
  void add(StateFileOrder order, Save save, std::function<bool()> rewrite_anyway = {});

  // Saves every store in order; the first failure, later ones dropped.
  [[nodiscard]] SaveResult serialize(std::uint64_t now_ms) const;

  // Whether some store must be written at every interval now.
  [[nodiscard]] bool rewrite_due() const;

 private:
  struct Entry {
    StateFileOrder order;
    Save save;
    std::function<bool()> rewrite_anyway;
  };
  std::vector<Entry> entries_;  // by order, then as added
  async::ChangeSignal changes_;
};

// The state files' writer run by the saver and the exit.
[[nodiscard]] inline OverlayStateFiles::SaveResult serialize_overlay_state_files(const OverlayStateFiles& files,
                                                                                 std::uint64_t now_ms) {
  return files.serialize(now_ms);
}

// Adds the saves of the jars and of the games (rewritten while a battle or auction clock runs).
void add_jars_and_games(OverlayStateFiles& files, std::shared_ptr<JarsStore> jars, std::shared_ptr<GamesStore> games);

// Waits for a change (or, while a store asks to be rewritten, for the interval), lets further
// changes gather for `interval`, then writes on the blocking pool; a failure is logged. Ends with
// the token.
boost::asio::awaitable<void> overlay_state_saver_task(std::shared_ptr<OverlayStateFiles> files,
                                                      std::shared_ptr<Clock> clock, async::CancellationToken token,
                                                      boost::asio::any_io_executor blocking,
                                                      std::chrono::milliseconds interval);

// The state files read at start-up, with their writer.
struct OverlayStateStores {
  std::shared_ptr<GoalsStore> goals;
  std::shared_ptr<JarsStore> jars;
  std::shared_ptr<GamesStore> games;
  std::shared_ptr<WordBoardStore> word_boards;
  std::shared_ptr<OverlayStateFiles> files;
};

// The start-up step of the state files: the goals (read before into `files`' change signal, the
// saved styles coming between them and the jars), then the jars, the games and the word boards read (their notices
// among the start-up warnings), every save added to the writer in the file order and to both save passes of the exit,
// and the saver started on the runtime.
OverlayStateStores setup_overlay_state_files(StartupContext& ctx, std::shared_ptr<OverlayStateFiles> files,
                                             std::shared_ptr<GoalsStore> goals,
                                             std::chrono::milliseconds save_interval = std::chrono::seconds(1));

}  // namespace trovalen::overlay_store
