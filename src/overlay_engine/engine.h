// The overlay engine: the instance a page shows and its snapshot, read from the overlays' shared
// state. Runs change nothing; many run at once on the blocking pool, each taking the state's
// locks one at a time for short copies.
#pragma once

#include "overlay/engine_link.h"

#include <memory>
#include <string_view>

namespace trovalen::overlay_live {
struct OverlaysState;
}

namespace trovalen::overlay_engine {

class LeaderboardSource;
class ValorantSource;

// One run: gone when no instance (stored, or for previews made for them) has the id; else the
// snapshot's compact JSON and when to run again without a change.
// Leaderboards read their boards from `leaderboards` (none: every board is empty), the Valorant
// overlays their statistics from `valorant` (none: nothing fetched).
[[nodiscard]] overlay::EngineOutput overlay_engine(const overlay_live::OverlaysState& state, std::string_view id,
                                                   overlay::PreviewMode mode,
                                                   const LeaderboardSource* leaderboards = nullptr,
                                                   const ValorantSource* valorant = nullptr);

class Engine final : public overlay::OverlayEngine {
 public:
  Engine(std::shared_ptr<overlay_live::OverlaysState> state, std::shared_ptr<const LeaderboardSource> leaderboards,
         std::shared_ptr<const ValorantSource> valorant = nullptr);

  std::optional<overlay::InstancePage> find_instance(std::string_view page_id, bool apercu) override;
  overlay::EngineOutput run(const std::string& instance_id, overlay::PreviewMode mode) override;
  async::ChangeSignal overlay_changes() override;
  async::ChangeSignal stats_changes() override;
  std::uint64_t now_ms() override;
  // The live statistics the leaderboards read; never null.
  [[nodiscard]] const std::shared_ptr<const LeaderboardSource>& leaderboards() const { return leaderboards_; }

 private:
  std::shared_ptr<overlay_live::OverlaysState> state_;
  std::shared_ptr<const LeaderboardSource> leaderboards_;
  std::shared_ptr<const ValorantSource> valorant_;
};

}  // namespace trovalen::overlay_engine
