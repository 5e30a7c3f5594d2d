// The one rule for a command that reads a file its arguments name: the shell takes it from the
// main window's pages only; the file must be named by its full path and be a regular file whose
// own name is no symbolic link (the folders on the way may be links, followed as the system
// follows them: a home folder moved elsewhere and linked back stays the streamer's); and it is
// opened once (files::NamedFile), its checks and every read made through that one open file, so
// that what is read is the file that was checked, whatever another account puts in its place
// meanwhile. The refusals are worded here, once.
//
// And the one rule for a command that writes a file its arguments name (an export): the main
// window's pages only, and only a file that window's save dialog (« Enregistrer sous ») returned,
// as the streamer chose it there; written whole or not at all, nothing left beside it, the
// replaced file's rights, owner and group kept, never a symbolic link written through or replaced
// (files::write_exported_file). A page cannot make the program write anywhere else, whatever it
// names.
#pragma once

#include "base/files.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace trovalen::commands {

class CommandTable;
struct CommandContext;

// Marks `name` as a command that reads a file named by its arguments (the main window only).
void restrict_file_reading(CommandTable& table, std::string_view name);

// Why the file named by an argument is refused, in French, naming the file by its name:
// « photo.png » introuvable, not a file (a folder, a device, a FIFO), a symbolic link, refused, a
// relative path (named whole), or another cause worded by files::cause_text.
[[nodiscard]] std::string named_file_error_text(const files::FileError& error, const std::filesystem::path& path);

// The file named by an argument, opened under the rule for the command's checks and reads, or the
// French refusal. Blocking.
[[nodiscard]] std::expected<files::NamedFile, std::string> open_named_file(const std::filesystem::path& path);

// Marks `name` as a command that writes a file named by its arguments (the main window only, a
// file its save dialog returned).
void restrict_file_writing(CommandTable& table, std::string_view name);

// A file the streamer chose in the save dialog of the window that called: made only by
// chosen_file, so that whatever writes one has been through the rule.
class ChosenFile {
 public:
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  explicit ChosenFile(std::filesystem::path path) : path_(std::move(path)) {}
  friend std::expected<ChosenFile, std::string> chosen_file(const CommandContext& ctx, std::string_view path);

  std::filesystem::path path_;
};

// The file named by a writing command's argument, when the calling window's save dialog returned
// it as written; else the French refusal, which says to choose the file in that dialog (a NUL
// character, a relative path, a file not chosen there). Reads no file.
[[nodiscard]] std::expected<ChosenFile, std::string> chosen_file(const CommandContext& ctx, std::string_view path);

// Writes `bytes` as the whole chosen file (files::write_exported_file). Blocking. The French
// refusal (a symbolic link, a folder, a file the account may not write) or failure, naming the file.
[[nodiscard]] std::expected<void, std::string> write_chosen_file(const ChosenFile& file, std::string_view bytes);

}  // namespace trovalen::commands
