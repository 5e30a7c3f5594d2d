// The viewer profiles' file read in one pass (see base/json_one_pass.h): the object form a save
// writes (its members in any order, each once, the optional ones absent or null as the long way
// takes them), nothing else; any other text goes the long way.
#include "base/json_one_pass.h"
#include "stats/viewer_profiles.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace trovalen::stats {
// Named after the file: the helpers share unity batches with the module's other files.
namespace profiles_reader {

// What an open object is.
enum class Frame : std::uint8_t { root, viewers, profile };

// The members the objects hold, each a bit of their frame's `seen`.
enum class Field : std::uint8_t {
  none,
  zeza_id,
  owner,
  last_activity_ms,
  viewers,
  first_seen_ms,
  last_seen_ms,
  lives,
  last_zeza,
  follow_since_ms,
  watch_ms,
  team_level,
  team_badge,
  team_name,
  entry,  // a profile, under its viewer's key
};

}  // namespace profiles_reader

class ViewerProfiles::RegistryReader
    : public json::FramedReader<RegistryReader, profiles_reader::Frame, profiles_reader::Field, 3> {
  using Frame = profiles_reader::Frame;
  using Field = profiles_reader::Field;

 public:
  explicit RegistryReader(Registry& registry) : registry_(registry) {}

  static bool keyed(Frame frame) { return frame == Frame::viewers; }

  std::optional<Frame> opened_by(Field field) {
    switch (field) {
      case Field::viewers: return Frame::viewers;
      case Field::entry:
        profile_ = Stored{};
        badge_ = kNoText;
        name_ = kNoText;
        return Frame::profile;
      default: return std::nullopt;
    }
  }

  bool closed(const Level& level) {
    switch (level.frame) {
      case Frame::root: return put_pending();
      case Frame::viewers: return true;
      case Frame::profile: {
        // A member left out reads as the long way reads it: 0, or no fan team.
        return pending_.keep(Pending{pending_.texts().add(entry_key()), badge_, name_, profile_}) || put_pending();
      }
    }
    return false;
  }

  Field field_named(Frame frame, std::string_view key) const {
    switch (frame) {
      case Frame::root:
        if (key == "zeza_id") return Field::zeza_id;
        if (key == "owner") return Field::owner;
        if (key == "last_activity_ms") return Field::last_activity_ms;
        if (key == "viewers") return Field::viewers;
        return Field::none;
      case Frame::profile:
        if (key == "first_seen_ms") return Field::first_seen_ms;
        if (key == "last_seen_ms") return Field::last_seen_ms;
        if (key == "lives") return Field::lives;
        if (key == "last_zeza") return Field::last_zeza;
        if (key == "follow_since_ms") return Field::follow_since_ms;
        if (key == "watch_ms") return Field::watch_ms;
        if (key == "team_level") return Field::team_level;
        if (key == "team_badge") return Field::team_badge;
        if (key == "team_name") return Field::team_name;
        return Field::none;
      case Frame::viewers: return Field::none;
    }
    return Field::none;
  }

  bool text(std::string_view text) {
    switch (field()) {
      case Field::owner: registry_.owner.emplace(text); return true;
      case Field::team_badge:
        badge_ = pending_.texts().add(text);
        profile_.has_team_badge = true;
        return true;
      case Field::team_name:
        name_ = pending_.texts().add(text);
        profile_.has_team_name = true;
        return true;
      default: return false;
    }
  }

  template <class Integer>
  bool integer(Integer value) {
    switch (field()) {
      case Field::zeza_id: return json::integer_into(value, registry_.zeza_id);
      case Field::last_activity_ms: return json::integer_into(value, registry_.last_activity_ms);
      case Field::first_seen_ms: return json::integer_into(value, profile_.first_seen_ms);
      case Field::last_seen_ms: return json::integer_into(value, profile_.last_seen_ms);
      case Field::lives: return json::integer_into(value, profile_.lives);
      case Field::last_zeza: return json::integer_into(value, profile_.last_zeza);
      case Field::follow_since_ms: return json::integer_into(value, profile_.follow_since_ms);
      case Field::watch_ms: return json::integer_into(value, profile_.watch_ms);
      case Field::team_level:
        profile_.has_team_level = json::integer_into(value, profile_.team_level);
        return profile_.has_team_level;
      default: return false;
    }
  }

  // Null stands for none where the long way reads it so; a null count it refuses.
  bool null() {
    switch (field()) {
      case Field::owner:
      case Field::last_activity_ms:
      case Field::team_level:
      case Field::team_badge:
      case Field::team_name: return true;
      default: return false;
    }
  }

 private:
  // Profiles read whose texts are taken together, a few dozen at a time (see PendingEntries).
  static constexpr std::uint32_t kNoText = UINT32_MAX;
  struct Pending {
    std::uint32_t key = 0;
    std::uint32_t badge = kNoText;
    std::uint32_t name = kNoText;
    Stored profile;
  };

  // Puts the pending profiles in the registry; false at a viewer given twice (the long way says
  // which profile stands).
  bool put_pending() {
    return pending_.put_all([this](Pending& pending, std::vector<SharedText>& texts) {
      if (pending.badge != kNoText) pending.profile.team_badge = std::move(texts[pending.badge]);
      if (pending.name != kNoText) pending.profile.team_name = std::move(texts[pending.name]);
      return registry_.viewers.emplace(std::move(texts[pending.key]), std::move(pending.profile)).second;
    });
  }

  Registry& registry_;
  Stored profile_;
  std::uint32_t badge_ = kNoText;
  std::uint32_t name_ = kNoText;
  PendingEntries<Pending> pending_;
};

std::optional<ViewerProfiles::Registry> ViewerProfiles::read_registry_in_one_pass(std::string_view text) {
  return json::read_in_one_pass<RegistryReader, Registry>(text);
}

}  // namespace trovalen::stats
