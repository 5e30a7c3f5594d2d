// Which scene is active, as the live history records it: the scene's name, its id and a text
// naming its game, or "Aucune scène" with neither id nor game. Read over the scene store.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::presets {

class SceneStore;

// The name given when no scene is active.
inline constexpr std::string_view kNoActiveSceneName = "Aucune scène";

// The active-scene descriptor; two descriptors differ when any field does (texts byte for byte).
struct ActiveScene {
  std::string name;
  std::optional<std::string> id;
  std::optional<std::string> game;  // the game's name for people, else its id
  friend bool operator==(const ActiveScene&, const ActiveScene&) = default;
};

// Reads the active scene from the store (a short read under its lock).
class ActiveSceneSource {
 public:
  // The name of a game for people (the start-up table of game names, else the game's catalogue
  // entry); none: the game id stands for it.
  using GameLabel = std::function<std::optional<std::string>(std::string_view game)>;

  explicit ActiveSceneSource(std::shared_ptr<const SceneStore> store, GameLabel game_label = {});

  [[nodiscard]] ActiveScene active_scene() const;

 private:
  std::shared_ptr<const SceneStore> store_;
  GameLabel game_label_;
};

}  // namespace trovalen::presets
