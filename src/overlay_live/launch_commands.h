// The buttons beside an overlay that act on what it shows: launching its show by hand, emptying a
// jar (the stored jar, or the preview's with "apercu"), counting a Valorant overlay's day again
// from now.
#pragma once

#include <memory>

namespace trovalen {
class SettingsStore;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAJarText[] = "Cet overlay n'est pas un bocal.";
inline constexpr char kNotAValorantText[] = "Cet overlay n'est pas un overlay Valorant.";

// overlays_launch (in the name of the account of `settings`; none: "Le streamer"),
// overlays_jar_empty, overlays_valorant_reset.
void register_launch_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state,
                              std::shared_ptr<const SettingsStore> settings);

}  // namespace trovalen::overlay_live
