// A scene's board in a scene bundle, the file that carries a scene to another installation: on
// export the board settings go along without their key, WIN link or case pictures, each case
// named by its rule's position ("r0", "r1", ...); on import they come back onto the new scene's
// rules under the new scene's own key. The overlay creation the streamer picks goes along too
// (see creation_section.h) and is added to the creations on import.
#pragma once

#include "board_settings/board_settings.h"
#include "creations/editing.h"
#include "presets/records.h"
#include "presets/scene_commands.h"

#include <boost/json/object.hpp>

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::presets {
class SceneStore;
}

namespace trovalen::scene_board {

using json::Json;

// The position a rule reference names: "r", an optional "+", then decimal digits (leading zeros
// allowed) that fit 64 bits; none for anything else.
[[nodiscard]] std::optional<std::uint64_t> rule_reference_index(std::string_view reference);
// The id of the rule a reference names among `rules`; none when it names none.
[[nodiscard]] std::optional<std::string> resolve_rule_reference(std::string_view reference,
                                                                const std::vector<presets::Rule>& rules);

// The board settings as a bundle carries them: every member but `key` and `win_id`, the cases of
// the scene's rules only, named by rule reference, without `image`, a `gift2` naming one of the
// rules rewritten as its reference and any other `gift2` left out.
[[nodiscard]] Json bundle_board_settings(const boards::SceneOverlay& settings, const std::vector<presets::Rule>& rules);

// The bundle's board settings on the new scene's rules, with `key` and no WIN link, normalised;
// cases and second gifts whose reference names no rule are dropped, pictures always. Fails when the
// settings do not read.
[[nodiscard]] std::expected<boards::SceneOverlay, std::string> read_bundle_board_settings(
    const Json& overlay, const std::vector<presets::Rule>& rules, std::string_view key);

// The bundles of scenes with their boards and creations, over the scene files of `base`. Without
// a creations store (`creations.store` none) no creation is carried nor added.
class BoardBundles final : public presets::SceneBundles {
 public:
  BoardBundles(std::shared_ptr<presets::SceneStore> scenes, std::shared_ptr<presets::SceneBundles> base,
               creations::EditContext creations = {});

  [[nodiscard]] std::expected<std::string, std::string> export_scene_bundle(
      std::string_view scene_id, std::optional<std::string_view> creation) const override;
  // The notes: the case pictures and creation pictures that stay behind, and the hosts the
  // carried game's web hooks call (their addresses leave the PC with the file).
  [[nodiscard]] std::expected<presets::ExportedSceneBundle, std::string> export_scene_bundle_with_notes(
      std::string_view scene_id, std::optional<std::string_view> creation) const override;
  [[nodiscard]] std::vector<std::string> import_scene_bundle(const presets::ImportedPreset& imported,
                                                             std::string_view text) override;

 private:
  // The bundle's creation added to the creations; the note that tells how it went.
  [[nodiscard]] std::string import_creation(const boost::json::object& section, const presets::Preset& scene) const;

  std::shared_ptr<presets::SceneStore> scenes_;
  std::shared_ptr<presets::SceneBundles> base_;
  creations::EditContext creations_;
};

}  // namespace trovalen::scene_board
