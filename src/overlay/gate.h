// The request gate of the overlay server: every request passes it before routing. It admits
// only requests for this machine's names, from the expected pages, with GET or HEAD, carrying
// the link code (in its own path, or in the address of the page that asked), and it classifies
// the request target exactly as received, so that the router sees the same raw path.
#pragma once

#include "overlay/http_types.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::overlay {

class LinkCode;

// `host` (lower-cased) equals one of 127.0.0.1, localhost, [::1] or a local link name, then ":"
// and the port.
[[nodiscard]] bool host_is_local(std::string_view host, std::uint16_t port);

// "/o/fx", "/o/kb", "/o/w/<id>" or "/o/top/<board>" (one non-empty segment).
[[nodiscard]] bool is_page_path(std::string_view path) noexcept;

// The code and the rest of a "/k/<code>/..." path; nothing without the prefix or the "/" after it.
struct LinkPath {
  std::string_view code;
  std::string_view rest;  // begins with "/"
};
[[nodiscard]] std::optional<LinkPath> split_link_path(std::string_view path) noexcept;

// Scheme, "://" and lower-cased host, with ":" and the port when it is not the scheme's default;
// nothing when the text is no absolute address with a host.
[[nodiscard]] std::optional<std::string> url_origin(std::string_view text);

// An optional header text cut to its first 80 characters.
[[nodiscard]] std::optional<std::string> header_for_log(std::optional<std::string_view> text);

// The origins that may frame overlay pages besides the server itself.
struct GateOrigins {
  std::vector<std::string> web_views;  // the desktop shell's web-view origins
  std::string maker;                   // the maker's web-service origin (pages only)
  // This run's key of the shell's web views (the kAppViewHeader header): a framed request that
  // carries it comes from the application; empty: no request is admitted that way.
  std::string app_view_key;
};
// With the maker's site at `maker_base_url` (trailing "/" ignored); nothing when that is no https
// address with a host.
[[nodiscard]] std::optional<GateOrigins> gate_origins_for(std::string_view maker_base_url);
// With the maker's site at its default address.
[[nodiscard]] GateOrigins default_gate_origins();

// What the gate decided for one request.
struct GateVerdict {
  bool pass = false;
  // Passing: the target the router sees (the prefix removed when there was one).
  std::string target;
  // Passing, but the rewritten target is no request target: answer "Introuvable." and stop.
  bool bad_target = false;
  std::vector<std::string_view> reasons;  // refused: the failed checks in order
  std::string logged_path;                // the path with the link code hidden
  std::string host_lower;                 // the Host header trimmed and lower-cased
  // The request carries this run's key of the application's web views: one of the program's own
  // pages (or a frame they show) asked, not the broadcasting software nor another program.
  bool from_app = false;
};

[[nodiscard]] GateVerdict evaluate_gate(const Request& request, std::uint16_t port, LinkCode& code,
                                        const GateOrigins& origins);

// The answer to a refused request: an empty 404 when only the code failed, else an empty 403.
[[nodiscard]] Response refusal_response(const GateVerdict& verdict);

// The hardening headers added to every answer that the gate let through.
void harden_response(Response& response, std::string_view host_lower);

// One refused request, as the diagnostics show it.
struct RefusalRecord {
  std::uint64_t at = 0;
  std::string path;
  std::string reason;
  std::optional<std::string> host;
  std::optional<std::string> origin;
  std::optional<std::string> fetch_site;
  std::optional<std::string> fetch_dest;
  std::optional<std::string> referer;
};
[[nodiscard]] boost::json::value refusal_to_json(const RefusalRecord& record);

[[nodiscard]] RefusalRecord make_refusal(const Request& request, const GateVerdict& verdict, std::uint64_t at_s);

// The 12 newest refused requests from outside the application (the diagnostics show these: a
// refusal of the program's own pages says nothing of the links the broadcasting software holds),
// oldest first, and the budget of every refusal's log lines. Thread-safe.
class RefusalLog {
 public:
  static constexpr std::size_t kCapacity = 12;
  // One log line per reason list per this interval; the refusals in between are only counted.
  static constexpr std::uint64_t kLineIntervalMs = 1000;

  void record(RefusalRecord record);
  [[nodiscard]] std::vector<RefusalRecord> recent() const;

  // Whether a refusal for `reason` (the joined reason list) at `now_ms` gets its log line: the
  // first of each interval does, with the number of refusals of that reason left out since the
  // previous line; the others get nothing. A clock that went back opens a new interval.
  [[nodiscard]] std::optional<std::uint64_t> admit_line(const std::string& reason, std::uint64_t now_ms);

 private:
  struct LineBudget {
    std::uint64_t last_ms = 0;
    std::uint64_t folded = 0;
  };
  mutable std::mutex mutex_;
  std::deque<RefusalRecord> records_;
  std::map<std::string, LineBudget, std::less<>> lines_;  // at most one per combination of checks
};

// Logs the refusal ("overlay server: request refused") with its fields, and `folded`, the number
// of refusals of the same reasons that were left out of the log since its previous line.
void log_refusal(const Request& request, const GateVerdict& verdict, std::uint64_t folded = 0);

}  // namespace trovalen::overlay
