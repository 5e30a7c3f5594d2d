// The overlays' side of the sound and media libraries: which overlays play a library sound or
// show a library media, and taking a file out of them before the library deletes it.
#pragma once

#include "audio/media_commands.h"
#include "audio/sound_commands.h"
#include "overlay_store/store.h"

#include <memory>
#include <string_view>
#include <vector>

namespace trovalen::overlay_store {

// Every place of the instances' settings that plays `file` (compared byte for byte), instance by
// instance in list order and within one instance in the order of its kind's sound places, with
// the French label of the moment it plays at.
[[nodiscard]] std::vector<audio::OverlaySoundUse> overlay_sound_users(const InstanceList& instances,
                                                                      std::string_view file);

// Every media overlay whose media is `file` (compared byte for byte), in list order.
[[nodiscard]] std::vector<audio::MediaUser> overlay_media_users(const InstanceList& instances, std::string_view file);

// The store's answers for the sound and media libraries' slots.
[[nodiscard]] std::shared_ptr<audio::OverlaySoundUsers> instance_sound_users(
    std::shared_ptr<OverlayInstanceStore> store);
[[nodiscard]] std::shared_ptr<audio::MediaOverlayUsers> instance_media_users(
    std::shared_ptr<OverlayInstanceStore> store);

}  // namespace trovalen::overlay_store
