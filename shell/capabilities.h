// Which shell operations the pages of each window may call. Grants are fixed when the program is
// built: the main window gets the application information, events, file dialogs, restart and the
// updater; the floating dock only listens to events and drags its own window; the display window
// gets nothing. A grant covers only the application's own pages, never a page from elsewhere.
// The application's commands have their own per-window list: the main window's pages call every
// command, the floating dock's page only the four that drive the dock, the display window none.
#pragma once

#include <optional>
#include <string_view>

namespace trovalen::shell {

enum class ShellOperation {
  app_version,
  event_listen,
  event_unlisten,
  dialog_open,
  dialog_save,
  process_restart,
  updater_check,
  updater_download_and_install,
  window_start_dragging,
};

// The operation a page names ("event:listen", "dialog:open", ...); nothing for unknown names.
[[nodiscard]] std::optional<ShellOperation> parse_shell_operation(std::string_view name);
[[nodiscard]] std::string_view shell_operation_name(ShellOperation op);

// Whether a page of the window labelled `label` may call `op`; `app_page` says whether the page
// is one of the application's own.
[[nodiscard]] bool operation_granted(std::string_view label, ShellOperation op, bool app_page);

// Whether a page of the window labelled `label` may call the command `command`; `app_page` says
// whether the page is one of the application's own (no other page calls any command).
[[nodiscard]] bool commands_granted(std::string_view label, std::string_view command, bool app_page);

}  // namespace trovalen::shell
