// What the game packs' tests share: an installer over a throw-away games root reaching the local
// fake of the game-pack service, its published statuses, a live the test turns on and off, the
// signing keys, and the catalogue entries and index texts of collaborators' games.
#pragma once

#include "async/runtime.h"
#include "fakes/fake_pack_service.h"
#include "fakes/minisign_signer.h"
#include "fakes/temp_dir.h"
#include "fakes/zip_builder.h"
#include "game_packs/installer.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/serialize.hpp>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace trovalen::game_packs::packs_testing {

using namespace std::chrono_literals;
using trovalen::testing::FakePackService;
using trovalen::testing::MinisignSigner;

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A small pack whose check file is "jeu/main.js".
inline std::string pack_archive(std::string_view marker = "v1") {
  return trovalen::testing::make_zip({{"jeu/", ""},
                                      {"jeu/main.js", "console.log('" + std::string(marker) + "');"},
                                      {"jeu/donnees.bin", std::string(70'000, 'd')}});
}

// Whether a text may name a file of the tests' folders.
inline bool is_safe_name(std::string_view text) {
  return !text.empty() && text.find_first_of("/\\\n") == std::string_view::npos && text != "." && text != "..";
}

// A collaborator game's catalogue entry as its index carries it.
inline boost::json::object collab_catalog(std::string_view game, std::string_view label = "Jeu des amis") {
  return {{"game", game},
          {"label", label},
          {"transport", "webhook"},
          {"endpoint", {{"base_url", "http://127.0.0.1:18999"}}},
          {"install_check_path", "jeu/main.js"},
          {"launch_relative_path", "jeu/Jeu.exe"},
          {"description", "Un jeu d'un ami."},
          {"actions",
           boost::json::array{
               {{"id", "saut"}, {"label", "Sauter"}, {"category", "Mouvements"}, {"request", {{"path", "/saut"}}}}}}};
}

inline boost::json::object collab_entry(std::string_view game, std::string_view author = "Ami") {
  return {{"game", game},
          {"auteur", author},
          {"version", "1.0"},
          {"carte", "cartes/" + std::string(game) + ".webp"},
          {"catalog", collab_catalog(game)}};
}

inline std::string index_text(const boost::json::array& games, std::uint64_t version = 1) {
  return boost::json::serialize(boost::json::object{{"format", 1}, {"version", version}, {"jeux", games}});
}

class PacksFixture : public ::testing::Test {
 protected:
  GamePackConfig config() {
    GamePackConfig c;
    c.root = root;
    c.base_url = service.games_url();
    c.pack_key = pack_signer.public_key_text();
    c.collab_keys = {collab_first.public_key_text(), collab_second.public_key_text()};
    c.live_probe = [this] { return live.load(); };
    c.timings.live_wait = 50ms;
    c.timings.chunk_wait = 2s;
    c.timings.retry_step = 5ms;
    c.client = game_pack_config(root, {}).client;
    service.configure_client(c.client);
    c.loopback_peers_for_testing = true;
    return c;
  }

  std::shared_ptr<GamePackInstaller> make_installer(GamePackConfig c) {
    auto built = GamePackInstaller::build(std::move(c), runtime.blocking_pool());
    EXPECT_TRUE(built) << built.error();
    (*built)->status_emitter.set([this](const GamePackStatus& status) {
      std::lock_guard lock(mutex);
      published.push_back(status);
    });
    return *built;
  }
  std::shared_ptr<GamePackInstaller> make_installer() { return make_installer(config()); }

  std::vector<GamePackStatus> statuses() const {
    std::lock_guard lock(mutex);
    return published;
  }
  std::vector<GamePackPhase> phases() const {
    std::vector<GamePackPhase> out;
    for (const GamePackStatus& s : statuses()) {
      if (out.empty() || out.back() != s.phase) out.push_back(s.phase);
    }
    return out;
  }
  void clear_statuses() {
    std::lock_guard lock(mutex);
    published.clear();
  }

  template <class T>
  T run(boost::asio::awaitable<T> op) {
    return runtime.run_blocking(std::move(op));
  }

  async::Runtime runtime{{.io_threads = 1, .blocking_threads = 3}};
  trovalen::testing::TempDir dir;
  std::filesystem::path root = dir / "jeux";
  FakePackService service;
  MinisignSigner pack_signer;
  MinisignSigner collab_first;
  MinisignSigner collab_second;
  std::atomic<bool> live{false};
  mutable std::mutex mutex;
  std::vector<GamePackStatus> published;
};

}  // namespace trovalen::game_packs::packs_testing
