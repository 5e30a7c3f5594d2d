// The overlay troubleshooting report: the server examined from the outside as a browser source
// reaches it (port, ping, a page, its event stream, the local link names), plus what the server
// knows (open streams, live pages, refused requests). It only reads and connects.
#pragma once

#include "overlay/gate.h"
#include "overlay/link_names.h"
#include "overlay/status.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::overlay {

class LinkCode;
class OpenPageRegistry;
class StreamHub;

struct DiagProbe {
  bool ok = false;
  std::uint64_t ms = 0;
  std::string detail;
};

struct LinkCheck {
  std::string host;
  std::vector<std::string> ips;
  bool loopback = false;
  std::optional<DiagProbe> ping;
};

struct OverlayDiagReport {
  std::string app_version;
  OverlayServerStatus status;
  DiagProbe port_open;
  DiagProbe ping;
  std::string page_path;
  DiagProbe page;
  DiagProbe stream;
  std::vector<LinkCheck> links;
  std::uint64_t streams_open = 0;
  std::uint64_t streams_max = 128;
  std::vector<std::pair<std::string, std::uint64_t>> zeza_pages;
  std::vector<RefusalRecord> refusals;
};
[[nodiscard]] boost::json::value diag_report_to_json(const OverlayDiagReport& report);

struct DiagTimings {
  std::chrono::milliseconds connect{2000};
  std::chrono::milliseconds request{3000};
  std::chrono::milliseconds stream{3000};
  std::chrono::milliseconds resolve{2000};
};

struct DiagInputs {
  OverlayServerStatus status;  // the status view (addresses carry the link code)
  std::shared_ptr<StreamHub> streams;
  std::shared_ptr<OpenPageRegistry> open_pages;
  std::shared_ptr<RefusalLog> refusals;
  std::shared_ptr<LinkCode> link_code;
  std::optional<std::string> page_id;
  ResolveName resolve;  // none: the system resolver
  DiagTimings timings;
};

// The page path the report requests: "/o/w/<id>" for a well-formed id, else "/o/top/gifteur".
[[nodiscard]] std::string diag_page_path(const std::optional<std::string>& page_id);

boost::asio::awaitable<OverlayDiagReport> run_overlay_diag(DiagInputs inputs);

}  // namespace trovalen::overlay
