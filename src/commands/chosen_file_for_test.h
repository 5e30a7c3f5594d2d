// For tests of what writes a file the streamer chose: the file as the main window's save dialog
// returns it, through the rule itself, and a context whose save dialog returned given files.
#pragma once

#include "commands/command_table.h"
#include "commands/named_file.h"
#include "commands/picked_folders.h"

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

namespace trovalen::commands::testing {

// Records `path` as returned by the save dialog of the context's window (made "main" when it has
// none, as the pages' own window).
inline void choose_in_save_dialog(CommandContext& ctx, const std::filesystem::path& path) {
  if (ctx.window.empty()) ctx.window = "main";
  auto saved =
      ctx.saved_files ? std::const_pointer_cast<PickedFolders>(ctx.saved_files) : std::make_shared<PickedFolders>();
  saved->record(ctx.window, path);
  ctx.saved_files = std::move(saved);
}

// `path` as chosen in the main window's save dialog.
inline ChosenFile chosen_in_save_dialog(const std::filesystem::path& path) {
  CommandContext ctx;
  choose_in_save_dialog(ctx, path);
  auto chosen = chosen_file(ctx, path.string());
  if (!chosen) throw std::logic_error(chosen.error());
  return std::move(*chosen);
}

}  // namespace trovalen::commands::testing
