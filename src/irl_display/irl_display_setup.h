// The IRL display's start-up: its preferences loaded from "irl-display.json", its controller
// and its commands. The window is restored by the shell once it attaches its windows.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <string>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay {
struct OverlayServer;
}

namespace trovalen::screens {
class ScreensStore;
}

namespace trovalen::irl_display {

class IrlDisplay;

[[nodiscard]] std::shared_ptr<IrlDisplay> setup_irl_display(
    StartupContext& ctx, const overlay::OverlayServer& server, std::shared_ptr<screens::ScreensStore> screens,
    const std::expected<std::filesystem::path, std::string>& resource_dir);

}  // namespace trovalen::irl_display
