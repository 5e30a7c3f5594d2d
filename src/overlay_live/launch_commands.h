// The buttons beside an overlay that act on what it shows. So far: emptying a jar (the stored
// jar, or the preview's with "apercu").
#pragma once

#include <memory>

namespace trovalen::commands {
class CommandTable;
}

namespace trovalen::overlay_live {

struct OverlaysState;

inline constexpr char kNotAJarText[] = "Cet overlay n'est pas un bocal.";

// overlays_jar_empty.
void register_launch_commands(commands::CommandTable& table, std::shared_ptr<OverlaysState> state);

}  // namespace trovalen::overlay_live
