// The overlay server's start-up: its status, the link code and link names, the shared page
// context, the server task, and the overlay commands.
#pragma once

#include "overlay/link_names.h"
#include "overlay/status.h"
#include "settings/settings.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen {
struct StartupContext;
}

namespace trovalen::overlay {

class LinkCode;
class LinkHostChoice;
class ViewReports;

// The overlay server's handles kept in the application state.
struct OverlayServer {
  std::shared_ptr<OverlayStatusSlot> status;
  std::shared_ptr<LinkCode> link_code;
  std::shared_ptr<LinkHostChoice> link_choice;
  PageContext context;  // the shared state every route receives
  std::uint16_t port = 0;
  std::string addr;  // "127.0.0.1:<port>"
  // The data folder came from a version before link codes (its streamer lived the change).
  bool older_install = false;
};

// The test override of how the link names resolve (ResolveName).
inline constexpr std::string_view kLinkNamesService = "overlay_link_names";

// The link code as the start reads it, before any feature writes a store, and what the start-up
// warnings say of it.
struct StartLinkCode {
  std::shared_ptr<LinkCode> code;
  std::optional<std::string> notice;
  // The data folder came from a version before link codes (see OverlayServer).
  bool older_install = false;
};

// Reads (or makes and saves) the link code of the data folder: the first thing a start writes, so
// that a folder holding the program's stores without the key file is one that lost it (a folder
// copied back from a backup), never a first install stopped half-way.
[[nodiscard]] StartLinkCode read_link_code_first(const StartupContext& ctx);

struct OverlaySetupOptions {
  std::optional<std::uint16_t> port;  // none: TROVALEN_OVERLAY_PORT or 17910
  ResolveName resolve;                // none: the system resolver
  std::function<void(std::uint16_t)> on_bound;
  ServerTaskTimings timings;                           // the waits between two attempts while the port is held
  std::string hosted_base_url{kDefaultHostedBaseUrl};  // the maker's site (its setting)
  std::string app_view_key;                            // this run's key of the shell's web views; empty: none
  // The link code the start read first; none: read here (a hand-built start-up), its warning added.
  std::optional<StartLinkCode> link_code;
};

// The test override of the waits between two attempts to bind a held port (ServerTaskTimings).
inline constexpr std::string_view kServerTimingsService = "overlay_server_timings";

// Builds the status, records the link files in the data folder, takes the routes the features
// registered (no more can be added), starts the link-name check and the server task (when the
// start-up runs tasks; its first attempt to bind is made here, so that the status says at once
// whether the overlays are served), tells the pages of each change of the status
// ("overlay_status"), and registers the overlay commands.
[[nodiscard]] std::shared_ptr<OverlayServer> setup_overlay(StartupContext& ctx, OverlaySetupOptions options = {});

}  // namespace trovalen::overlay
