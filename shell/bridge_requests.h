// The shapes of what pages send to the shell besides commands: event names, and the options of
// the file dialogs.
#pragma once

#include "base/json.h"

#include <boost/json/value.hpp>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

// The refusal of a page's arguments that do not read as JSON (`what`: "la commande <nom>", or an
// operation's name), in French with the place where the reading stopped: the reader's own words
// are English.
[[nodiscard]] std::string unreadable_arguments(std::string_view what, const json::ParseError& error);

// An event name is non-empty and made only of ASCII letters, digits, '-', '/', ':' and '_'.
[[nodiscard]] bool valid_event_name(std::string_view name);

struct DialogFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot; "*" for every file
};

struct FileDialogRequest {
  bool multiple = false;   // open: several files
  bool directory = false;  // open: a folder instead of files
  std::vector<DialogFilter> filters;
  std::optional<std::string> title;
  std::optional<std::string> default_path;
};

// The options of the file-open dialog {multiple, directory, filters, title, defaultPath} and of
// the file-save dialog {defaultPath, filters, title}; absent or null keys take their defaults.
[[nodiscard]] std::expected<FileDialogRequest, std::string> parse_open_dialog(const boost::json::value& args);
[[nodiscard]] std::expected<FileDialogRequest, std::string> parse_save_dialog(const boost::json::value& args);

// One filter as the native dialog takes it: "Images (*.png *.webp)".
[[nodiscard]] std::string dialog_name_filter(const DialogFilter& filter);

// The suffix the save dialog gives a name typed without one when `filter` is chosen: its first
// extension ("json" for « Overlay Trovalen (*.json) »), none for a filter of every file.
[[nodiscard]] std::string dialog_default_suffix(const DialogFilter& filter);

// The user's folders a file dialog may start in.
struct DialogFolders {
  std::filesystem::path music;  // empty when the user has none
  std::filesystem::path home;
};

// Where a file dialog opens: its folder, and the file name it proposes (empty: none).
struct DialogStart {
  std::filesystem::path folder;
  std::string file;
};

// The start of a dialog: the folder or file the page named (a bare name goes into the start
// folder); otherwise the music folder for sounds, the home folder for anything else. Never the
// program's working folder.
[[nodiscard]] DialogStart dialog_start(const FileDialogRequest& request, const DialogFolders& folders);

}  // namespace trovalen::shell
