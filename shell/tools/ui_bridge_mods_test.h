// The test bridge's mods (test-only, never shipped): a small catalogue of mod-capable games that
// no built-in catalogue carries, registered as run-time games, their folders in the bridge's
// home, the mods server on a local fake over TLS signed by a test key, a scripted installer that
// writes the mod's files, a scripted program runner whose game server is a stand-in ended by
// "stop" over RCON, and that server's RCON on a local fake.
//
// The games: "mod-test" (« Jeu moddé », installed by the mods server's signed package, version
// 1.2.0 published at start), "serveur-test" (« Serveur RCON », its mod already installed, a game
// server driven over RCON with the password "mot-de-passe") and "maison-test" (« Jeu maison »,
// one of the maker's own games, found only in a folder the streamer picks).
#pragma once

#include "app/app_state.h"
#include "async/cancellation_token.h"
#include "async/runtime.h"
#include "commands/command_table.h"
#include "fakes/fake_mods_server.h"
#include "fakes/fake_rcon_server.h"

#include <boost/json/object.hpp>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace trovalen {
class TestOverrides;
}

namespace trovalen::ui_bridge {

class BridgeMods {
 public:
  // The games' folders under `home` (kept with it, so that a restarted program finds what an
  // earlier run installed). `system_installer`: the system's installer runner in place of the
  // scripted one (which on Linux refuses every mod installer).
  BridgeMods(const std::filesystem::path& home, bool system_installer);
  ~BridgeMods();
  BridgeMods(const BridgeMods&) = delete;
  BridgeMods& operator=(const BridgeMods&) = delete;

  // The mods' services in place of the system's, before the state is built.
  void set_overrides(TestOverrides& overrides);
  // Registers the test games in the running application: its catalogue store and its mods. The
  // English failure.
  [[nodiscard]] std::expected<void, std::string> register_games(AppState& state);
  // Then routes the registered RCON games' actions through the game router, as a built-in RCON
  // game's.
  [[nodiscard]] std::expected<void, std::string> route_rcon_games(AppState& state, async::Runtime& runtime,
                                                                  const async::CancellationToken& token);
  // What the ready line tells of them: the games' folders.
  [[nodiscard]] boost::json::object ready_info() const;
  // One {"mods": ...} message (see the bridge's header).
  [[nodiscard]] commands::CommandResult handle(const boost::json::value& spec);
  // What the end line tells after the exit sequence: the commands the RCON server received and
  // whether the stand-in server still runs.
  [[nodiscard]] boost::json::object ended() const;

  // What the fakes share (the folders, the fake servers, the stand-in server's state).
  struct Shared;

 private:
  commands::CommandResult publish_package(const boost::json::object& publish);

  std::shared_ptr<Shared> shared_;
  bool system_installer_;
};

}  // namespace trovalen::ui_bridge
