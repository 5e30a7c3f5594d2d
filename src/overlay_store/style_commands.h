// The saved-style commands: overlay_styles_list, overlay_styles_save, overlay_styles_rename,
// overlay_styles_delete and overlay_styles_apply_all (which gives one look to every overlay and
// announces the new overlay list), and overlay_templates_list (the built-in gallery). Each change
// is saved before it shows.
#pragma once

#include <memory>

namespace trovalen {
class Clock;
namespace commands {
class CommandTable;
}
}  // namespace trovalen

namespace trovalen::overlay_store {

class OverlayInstanceStore;
class SavedStyleStore;

struct StyleCommandDeps {
  std::shared_ptr<SavedStyleStore> styles;
  std::shared_ptr<OverlayInstanceStore> instances;
  std::shared_ptr<Clock> clock;
};

void register_style_commands(commands::CommandTable& table, const StyleCommandDeps& deps);

}  // namespace trovalen::overlay_store
