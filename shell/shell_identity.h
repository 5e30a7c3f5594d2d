// The desktop shell's fixed identity: the application scheme that serves the embedded pages,
// the window labels, and the main window's configuration.
#pragma once

#include <string_view>

namespace trovalen::shell {

// Pages are served as "trovalen://localhost/<path>"; this origin alone reaches the back end.
inline constexpr std::string_view kAppScheme = "trovalen";
inline constexpr std::string_view kAppHost = "localhost";
inline constexpr std::string_view kAppOrigin = "trovalen://localhost";

// The three windows of the application.
inline constexpr std::string_view kMainWindow = "main";
inline constexpr std::string_view kDockFloatWindow = "dock-float";
inline constexpr std::string_view kIrlDisplayWindow = "irl-display";

// Pages of the embedded interface.
inline constexpr std::string_view kMainPage = "/index.html";
inline constexpr std::string_view kFloatPage = "/float.html";

// The main window, in logical pixels; it opens centred on its screen.
inline constexpr int kMainWidth = 1440;
inline constexpr int kMainHeight = 900;
inline constexpr int kMainMinWidth = 1100;
inline constexpr int kMainMinHeight = 700;

// The name of the persistent web profile (the pages keep settings in local storage).
inline constexpr std::string_view kProfileName = "trovalen";

// The start-up switch that keeps every window hidden.
inline constexpr std::string_view kMinimizedSwitch = "--minimized";

}  // namespace trovalen::shell
