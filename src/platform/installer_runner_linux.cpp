#include "platform/installer_runner.h"

namespace trovalen::platform {
namespace {

// The mods' installers are Windows programs, which this system does not run.
class LinuxInstallerRunner final : public InstallerRunner {
 public:
  [[nodiscard]] std::optional<std::string> unsupported() const override {
    return "Les installateurs de mods ne fonctionnent pas sous Linux.";
  }
  [[nodiscard]] std::expected<std::optional<std::int32_t>, std::string> run_installer(const std::filesystem::path&,
                                                                                      const std::vector<std::string>&,
                                                                                      const std::filesystem::path&,
                                                                                      std::chrono::seconds) override {
    return std::unexpected("lancement de l'installateur impossible : non disponible sous Linux");
  }
};

}  // namespace

std::shared_ptr<InstallerRunner> make_system_installer_runner() { return std::make_shared<LinuxInstallerRunner>(); }

}  // namespace trovalen::platform
