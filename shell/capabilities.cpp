#include "shell/capabilities.h"

#include "shell/shell_identity.h"

#include <array>
#include <utility>

namespace trovalen::shell {
namespace {

using Op = ShellOperation;

constexpr std::array<std::pair<std::string_view, Op>, 9> kNames = {{
    {"app:version", Op::app_version},
    {"event:listen", Op::event_listen},
    {"event:unlisten", Op::event_unlisten},
    {"dialog:open", Op::dialog_open},
    {"dialog:save", Op::dialog_save},
    {"process:restart", Op::process_restart},
    {"updater:check", Op::updater_check},
    {"updater:download_and_install", Op::updater_download_and_install},
    {"window:start_dragging", Op::window_start_dragging},
}};

constexpr std::array kMainGrants = {
    Op::app_version, Op::event_listen,    Op::event_unlisten, Op::dialog_open,
    Op::dialog_save, Op::process_restart, Op::updater_check,  Op::updater_download_and_install};
constexpr std::array<std::string_view, 4> kDockFloatCommands = {"dock_float_status", "dock_float_set_locked",
                                                                "dock_float_set_settings", "dock_float_close"};
constexpr std::array kDockFloatGrants = {Op::event_listen, Op::event_unlisten, Op::window_start_dragging};

template <class T, std::size_t N, class V>
bool contains(const std::array<T, N>& grants, V op) {
  for (const T& g : grants) {
    if (g == op) return true;
  }
  return false;
}

}  // namespace

std::optional<ShellOperation> parse_shell_operation(std::string_view name) {
  for (const auto& [n, op] : kNames) {
    if (n == name) return op;
  }
  return std::nullopt;
}

std::string_view shell_operation_name(ShellOperation op) {
  for (const auto& [n, o] : kNames) {
    if (o == op) return n;
  }
  return "?";
}

bool operation_granted(std::string_view label, ShellOperation op, bool app_page) {
  if (!app_page) return false;
  if (label == kMainWindow) return contains(kMainGrants, op);
  if (label == kDockFloatWindow) return contains(kDockFloatGrants, op);
  return false;
}

bool commands_granted(std::string_view label, std::string_view command, bool app_page) {
  if (!app_page) return false;
  if (label == kMainWindow) return true;
  if (label == kDockFloatWindow) return contains(kDockFloatCommands, command);
  return false;
}

}  // namespace trovalen::shell
