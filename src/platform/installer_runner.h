// Running a mod's own installer or uninstaller silently to its end, under a time limit. Windows
// installers only: where the system cannot run them, the runner says so before anything is
// downloaded. One system implementation; tests give a scripted one.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace trovalen::platform {

class InstallerRunner {
 public:
  virtual ~InstallerRunner() = default;
  // The French reason installers cannot run on this system; none where they can.
  [[nodiscard]] virtual std::optional<std::string> unsupported() const = 0;
  // Runs `program` with `arguments` (no shell reads them) in `folder` until it ends: its exit
  // code, none when it still ran at `limit` (it and what it started are then ended first), or the
  // French failure text.
  [[nodiscard]] virtual std::expected<std::optional<std::int32_t>, std::string> run_installer(
      const std::filesystem::path& program, const std::vector<std::string>& arguments,
      const std::filesystem::path& folder, std::chrono::seconds limit) = 0;
};

[[nodiscard]] std::shared_ptr<InstallerRunner> make_system_installer_runner();

}  // namespace trovalen::platform
