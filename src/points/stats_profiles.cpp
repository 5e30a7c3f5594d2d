#include "points/stats_profiles.h"

#include "stats/viewer_profiles.h"

namespace trovalen::points {
namespace {

class StatsProfileReader final : public ViewerProfileReader {
 public:
  explicit StatsProfileReader(std::shared_ptr<const stats::ViewerProfiles> profiles) : profiles_(std::move(profiles)) {}

  std::vector<std::optional<ViewerProfile>> read_profiles(std::span<const std::string> ids) const override {
    std::vector<std::optional<ViewerProfile>> out(ids.size());
    profiles_->visit_profiles(ids, [&out](std::size_t index, const stats::Profile& profile) {
      out[index] = ViewerProfile{profile.lives, profile.first_seen_ms, profile.last_seen_ms, profile.team_name,
                                 profile.team_level};
    });
    return out;
  }

 private:
  std::shared_ptr<const stats::ViewerProfiles> profiles_;
};

}  // namespace

std::shared_ptr<const ViewerProfileReader> stats_profile_reader(std::shared_ptr<const stats::ViewerProfiles> profiles) {
  if (!profiles) return nullptr;
  return std::make_shared<StatsProfileReader>(std::move(profiles));
}

}  // namespace trovalen::points
