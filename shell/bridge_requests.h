// The shapes of what pages send to the shell besides commands: event names, and the options of
// the file dialogs.
#pragma once

#include <boost/json/value.hpp>

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::shell {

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

}  // namespace trovalen::shell
