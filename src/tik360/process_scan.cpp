#include "tik360/process_scan.h"

#include "base/text.h"

#include <charconv>

namespace trovalen::tik360 {
namespace {

constexpr std::string_view kPortFlag = "--remote-debugging-port";

std::optional<std::uint16_t> port_value(std::string_view text) {
  text = trim_white_space(text);
  while (text.starts_with('"')) text.remove_prefix(1);
  while (text.ends_with('"')) text.remove_suffix(1);
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  std::uint16_t port = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
  if (error != std::errc() || end != text.data() + text.size() || port == 0) return std::nullopt;
  return port;
}

}  // namespace

bool is_tik360_process_name(std::string_view name) {
  for (const std::string_view known : {"tik360", "tik360.exe", "tik360-dashboard", "tik360-dashboard.exe"}) {
    if (ascii_iequals(name, known)) return true;
  }
  return false;
}

std::optional<std::uint16_t> debugging_port_of(std::span<const std::string> args) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::optional<std::uint16_t> port;
    if (args[i] == kPortFlag && i + 1 < args.size()) {
      port = port_value(args[i + 1]);
    } else if (args[i].starts_with(std::string(kPortFlag) + "=")) {
      port = port_value(std::string_view(args[i]).substr(kPortFlag.size() + 1));
    }
    if (port) return port;
  }
  return std::nullopt;
}

RunningTik360 scan_tik360_processes(const std::vector<platform::ProcessInfo>& processes) {
  RunningTik360 found;
  for (const platform::ProcessInfo& process : processes) {
    if (!is_tik360_process_name(utf8_lossy(process.name))) continue;
    found.running = true;
    found.pids.push_back(process.pid);
    if (!found.port) found.port = debugging_port_of(process.args);
  }
  return found;
}

RunningTik360 scan_tik360_processes() {
  auto listed =
      platform::list_processes_with_details([](std::string_view name) { return is_tik360_process_name(name); });
  if (!listed) return {};
  return scan_tik360_processes(*listed);
}

}  // namespace trovalen::tik360
