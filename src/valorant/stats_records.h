// What the Valorant statistics service gives for one player account, and why a fetch failed.
#pragma once

#include "base/json.h"
#include "overlay_engine/valorant_demo.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace trovalen::valorant {

// Why a fetch failed; one byte in a cache entry's status, where kNoProblem means none.
enum class StatsProblem : std::uint8_t {
  no_key = 0,        // no key stored (never the outcome of a fetch)
  bad_key = 1,       // the service refused the key
  not_found = 2,     // no account with that Riot ID in that region
  rate_limited = 3,  // the service asks to slow down
  upstream = 4,      // the service or the network failed
};
inline constexpr std::uint8_t kNoProblem = 255;

// The problem's name as the log writes it ("BadKey").
[[nodiscard]] std::string_view problem_name(StatsProblem problem) noexcept;

// A failed request or fetch, with the wait the service asked for (seconds), when it gave one.
struct StatsFailure {
  StatsProblem problem = StatsProblem::upstream;
  std::optional<std::uint64_t> retry_after_s;
  friend bool operator==(const StatsFailure&, const StatsFailure&) = default;
};

// The service holds no data for the account (not an error).
struct NoData {
  friend bool operator==(const NoData&, const NoData&) = default;
};

// The outcome of one request: the answer's `data` member (null when absent or when the body is
// no JSON object), no data, or a failure.
using FetchResult = std::variant<json::Json, NoData, StatsFailure>;

// A competitive rank.
struct RankInfo {
  std::uint32_t tier = 0;        // 0..40
  std::string name;              // at most 30 characters, may be empty
  std::uint64_t rr = 0;          // 0..10000
  std::int64_t last_change = 0;  // -100..100; always 0 for the peak
  friend bool operator==(const RankInfo&, const RankInfo&) = default;
};

// One rank rating change.
struct RrEntry {
  std::string match_id;          // 1..64 characters
  std::int64_t date_s = 0;       // Unix seconds, above 0
  std::int64_t last_change = 0;  // -100..100
  friend bool operator==(const RrEntry&, const RrEntry&) = default;
};

using MatchRow = overlay_engine::ValorantMatch;

// One successful fetch of an account.
struct ValorantStats {
  std::string name;               // the service's spelling (16 characters at most), else the configured one
  std::string tag;                // 5 characters at most, likewise
  std::vector<RrEntry> history;   // newest first, at most 30
  std::vector<MatchRow> matches;  // competitive matches, newest first, at most 10
  std::optional<RankInfo> current;
  std::optional<RankInfo> peak;
  friend bool operator==(const ValorantStats&, const ValorantStats&) = default;
};

}  // namespace trovalen::valorant
