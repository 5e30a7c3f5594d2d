// The one rule for a command that reads a file its arguments name: the shell takes it from the
// main window's pages only, and the file must be a regular file reached without a symbolic link
// at any part of its path (files::named_file_size). The refusals are worded here, once.
#pragma once

#include "base/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace trovalen::commands {

class CommandTable;

// Marks `name` as a command that reads a file named by its arguments (the main window only).
void restrict_file_reading(CommandTable& table, std::string_view name);

// Why the file named by an argument is refused, in French, naming the file by its name:
// « photo.png » introuvable, not a file (a folder, a device, a FIFO), a symbolic link, refused, a
// relative path (named whole), or another cause worded by files::cause_text.
[[nodiscard]] std::string named_file_error_text(const files::FileError& error, const std::filesystem::path& path);

// The size of the regular file named by an argument, or the French refusal. Blocking.
[[nodiscard]] std::expected<std::uint64_t, std::string> check_named_file(const std::filesystem::path& path);

}  // namespace trovalen::commands
