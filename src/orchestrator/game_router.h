// The game router: for every game id, the bridge that carries actions to that game, and the one
// interface that every game transport implements.
#pragma once

#include "orchestrator/dispatch_records.h"

#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

namespace trovalen::orchestrator {

// What a bridge last saw of its game's mod or server; the mods list shows it as true, false or
// null.
enum class Reachability : std::uint8_t {
  Unreachable = 0,
  Reachable = 1,
  Unknown = 2,  // not yet known, or not applicable (key input, overlays, custom games)
};

// One game's transport (web hook, RCON, key input, Minecraft, custom game, overlay launch).
// Shared by reference counting; a route keeps its bridge alive while a call runs.
//
// The same interface is also described as `ActionTransport`, whose operations map onto these:
// dispatch(DispatchJob) -> dispatch(BridgeCall) (the job's fields arrive in the call: event
// facts in `event_context`, quantity in `count`, live generation in `generation`);
// game_id -> game_id; reachability -> reachable; set_zeza_generation -> on_zeza_generation;
// close -> shutdown; readiness -> check_ready; `DispatchOutcome` {id, message, ok, status} is
// the same record.
class GameBridge {
 public:
  virtual ~GameBridge() = default;

  // Performs one action and answers its outcome; every failure of the game or of the link is
  // reported inside the outcome. `call` stays valid until the answer.
  virtual boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) = 0;
  virtual std::string game_id() const = 0;
  virtual Reachability reachable() const = 0;
  // A new live generation: work tied to the earlier live ends.
  virtual void on_zeza_generation(std::uint64_t generation) = 0;
  // Stops the bridge's work in progress; the router never calls it.
  virtual void shutdown() = 0;
  // A refusal text when the game cannot be driven now; none by default.
  virtual boost::asio::awaitable<std::optional<std::string>> check_ready();
};

// The mods' readiness test (a companion program or a server that is not running): a refusal
// text, or none when the game may be driven (always so for games the mods do not manage).
class ModReadinessCheck {
 public:
  virtual ~ModReadinessCheck() = default;
  virtual boost::asio::awaitable<std::optional<std::string>> check(std::string game_id) = 0;
};

struct GameRouterOptions {
  // The ids of the built-in game catalogue: no dynamic route may take them, whether or not a
  // static bridge was made for the game.
  std::vector<std::string> reserved_ids;
  std::shared_ptr<ModReadinessCheck> readiness_hook;  // none: static routes are never tested
  std::shared_ptr<LastDispatches> last_dispatches;    // none: a new empty table
  // The catalogue games' bridges, each made the static route of its game id.
  std::vector<std::shared_ptr<GameBridge>> static_bridges;
};

// One per application. Static routes are filled while the router is built and only read
// afterwards; dynamic routes and the readiness set each sit behind their own read/write lock,
// never held together nor while a bridge runs.
class GameRouter {
 public:
  explicit GameRouter(GameRouterOptions options = {});

  // Adds a catalogue game's bridge under its own game id (a second bridge for one id replaces
  // the first). Only while the router is built, before it is shared.
  void insert_static_route(std::shared_ptr<GameBridge> bridge);

  // Adds or replaces the dynamic route of `game_id`; false (the bridge released) for a reserved
  // id or one of a static route. `readiness_via_hook`: the game is tested by the readiness hook
  // like a catalogue game instead of by its bridge.
  bool register_game_transport(const std::string& game_id, std::shared_ptr<GameBridge> bridge, bool readiness_via_hook);

  // Removes the dynamic route of `game_id` and shuts its bridge down; false when there was none.
  bool unregister_game_transport(const std::string& game_id);

  // The dynamic route of `game_id`, if any.
  [[nodiscard]] std::shared_ptr<GameBridge> lookup_game_transport(const std::string& game_id) const;
  // The static route of `game_id`, if any.
  [[nodiscard]] std::shared_ptr<GameBridge> static_route(const std::string& game_id) const;
  // Whether a dynamic route is tested by the readiness hook.
  [[nodiscard]] bool in_readiness_set(const std::string& game_id) const;

  // The bridges of every route, static first: for announcing a new live generation.
  [[nodiscard]] std::vector<std::shared_ptr<GameBridge>> all_bridges() const;

  const std::string& run_id() const { return run_id_; }
  const std::shared_ptr<ModReadinessCheck>& readiness_hook() const { return readiness_hook_; }
  LastDispatches& last_dispatches() const { return *last_dispatches_; }
  const std::shared_ptr<LastDispatches>& last_dispatches_handle() const { return last_dispatches_; }

 private:
  std::string run_id_;
  std::map<std::string, std::shared_ptr<GameBridge>> static_routes_;
  std::shared_ptr<LastDispatches> last_dispatches_;
  std::set<std::string> reserved_ids_;
  std::shared_ptr<ModReadinessCheck> readiness_hook_;

  mutable std::shared_mutex routes_mutex_;
  std::map<std::string, std::shared_ptr<GameBridge>> dynamic_routes_;
  mutable std::shared_mutex readiness_mutex_;
  std::set<std::string> readiness_set_;
};

}  // namespace trovalen::orchestrator
