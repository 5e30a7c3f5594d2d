#include "overlay_store/library_users.h"

#include <fmt/format.h>

#include <optional>
#include <string>
#include <utility>

namespace trovalen::overlay_store {
namespace {

// Calls `place(label, sound)` for every sound place of the settings, in the order their users are
// listed. `Settings` is OverlaySettings, const or not, so that one list serves finding and clearing.
template <class Settings, class Place>
void for_each_sound_place(Settings& settings, Place&& place) {
  if (auto* alerts = settings.template get_if<AlertsSettings>()) {
    place("Cadeau", alerts->gift.sound);
    place("Follow", alerts->follow.sound);
    place("Abonnement", alerts->subscribe.sound);
    place("Partage", alerts->share.sound);
  } else if (auto* tap = settings.template get_if<TapCardSettings>()) {
    place("Carte tapotages : affichage", tap->sound);
  } else if (auto* card = settings.template get_if<IdCardSettings>()) {
    place("Carte d'identité : affichage", card->sound);
  } else if (auto* wheel = settings.template get_if<WheelSettings>()) {
    // The wheel and the loup & louve share their record; the label names the kind.
    const std::string_view name = default_instance_name(settings.kind());
    place(fmt::format("{} : rotation", name), wheel->tick_sound);
    place(fmt::format("{} : victoire", name), wheel->win_sound);
  } else if (auto* slots = settings.template get_if<SlotsSettings>()) {
    place("Machine à sous : rotation", slots->spin_sound);
    place("Machine à sous : jackpot", slots->jackpot_sound);
    place("Machine à sous : paire", slots->pair_sound);
    place("Machine à sous : perdu", slots->lose_sound);
  } else if (auto* battle = settings.template get_if<BattleSettings>()) {
    place("Battle : victoire", battle->win_sound);
  } else if (auto* race = settings.template get_if<RaceSettings>()) {
    place("Course : victoire", race->win_sound);
  } else if (auto* throne = settings.template get_if<ThroneSettings>()) {
    place("Roi du trône : nouveau roi", throne->dethrone_sound);
  } else if (auto* auction = settings.template get_if<AuctionSettings>()) {
    place("Enchères : victoire", auction->win_sound);
  } else if (auto* timer = settings.template get_if<TimerSettings>()) {
    place("Timer : fin", timer->end_sound);
  }
}

bool plays(const std::optional<RuleSound>& sound, std::string_view file) { return sound && sound->file == file; }

bool shows(const OverlayInstance& instance, std::string_view file) {
  const auto* media = instance.settings.get_if<MediaSettings>();
  return media && media->media && *media->media == file;
}

class InstanceSoundUsers final : public audio::OverlaySoundUsers {
 public:
  explicit InstanceSoundUsers(std::shared_ptr<OverlayInstanceStore> store) : store_(std::move(store)) {}

  std::vector<audio::OverlaySoundUse> find(std::string_view file) override {
    return overlay_sound_users(*store_->snapshot(), file);
  }

  std::expected<bool, std::string> clear_sound(std::string_view file) override {
    // Searched again under the writers' lock: the list may have changed since the users were
    // listed.
    auto cleared = store_->change<bool>([&](InstanceList list) {
      bool any = false;
      for (auto& instance : list) {
        for_each_sound_place(instance.settings, [&](const auto&, std::optional<RuleSound>& sound) {
          if (plays(sound, file)) {
            sound.reset();
            any = true;
          }
        });
      }
      return std::expected<OverlayInstanceStore::Changed<bool>, std::string>({std::move(list), any});
    });
    if (cleared) store_->publish_changed();
    return cleared;
  }

 private:
  std::shared_ptr<OverlayInstanceStore> store_;
};

class InstanceMediaUsers final : public audio::MediaOverlayUsers {
 public:
  explicit InstanceMediaUsers(std::shared_ptr<OverlayInstanceStore> store) : store_(std::move(store)) {}

  std::vector<audio::MediaUser> find(std::string_view file) override {
    return overlay_media_users(*store_->snapshot(), file);
  }

  std::expected<void, std::string> clear_media(std::string_view file) override {
    auto cleared = store_->change<bool>([&](InstanceList list) {
      for (auto& instance : list) {
        if (shows(instance, file)) instance.settings.get_if<MediaSettings>()->media.reset();
      }
      return std::expected<OverlayInstanceStore::Changed<bool>, std::string>({std::move(list), true});
    });
    if (!cleared) return std::unexpected(std::move(cleared.error()));
    store_->publish_changed();
    return {};
  }

  // The show queues belong to the overlay engine; while it does not run, no play of a library
  // media is waiting or shown.
  void end_plays(std::string_view) override {}

 private:
  std::shared_ptr<OverlayInstanceStore> store_;
};

}  // namespace

std::vector<audio::OverlaySoundUse> overlay_sound_users(const InstanceList& instances, std::string_view file) {
  std::vector<audio::OverlaySoundUse> users;
  for (const auto& instance : instances) {
    for_each_sound_place(instance.settings, [&](const auto& label, const std::optional<RuleSound>& sound) {
      if (plays(sound, file)) users.push_back({instance.id, instance.name, std::string(label)});
    });
  }
  return users;
}

std::vector<audio::MediaUser> overlay_media_users(const InstanceList& instances, std::string_view file) {
  std::vector<audio::MediaUser> users;
  for (const auto& instance : instances) {
    if (shows(instance, file)) users.push_back({instance.id, instance.name});
  }
  return users;
}

std::shared_ptr<audio::OverlaySoundUsers> instance_sound_users(std::shared_ptr<OverlayInstanceStore> store) {
  return std::make_shared<InstanceSoundUsers>(std::move(store));
}

std::shared_ptr<audio::MediaOverlayUsers> instance_media_users(std::shared_ptr<OverlayInstanceStore> store) {
  return std::make_shared<InstanceMediaUsers>(std::move(store));
}

}  // namespace trovalen::overlay_store
