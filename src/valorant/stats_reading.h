// The statistics service's answers read into records: the three requests' paths, each answer's
// classification, the reading of the rank, the rating changes and the matches, their assembly
// into one fetch, and the wait after a failure. Plain functions over texts and JSON values.
#pragma once

#include "overlay_store/settings_feeds.h"
#include "valorant/stats_records.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace trovalen::valorant {

// Every UTF-8 byte but A-Z, a-z, 0-9, "-", ".", "_" and "~" as "%" and two capital hex digits.
[[nodiscard]] std::string percent_encode(std::string_view text);

// The region's code in the service's paths ("eu", "na", "ap", "kr", "br", "latam").
[[nodiscard]] std::string_view region_code(overlay_store::ValorantRegion region) noexcept;

// The three addresses of one account under the service's base (which ends with "/valorant").
struct AccountUrls {
  std::string mmr;
  std::string history;
  std::string matches;
};
[[nodiscard]] AccountUrls account_urls(std::string_view base, std::string_view name, std::string_view tag,
                                       overlay_store::ValorantRegion region);

// An RFC 3339 date and time ("2024-05-01T20:15:00+02:00"; " " or "t" in place of the "T", a
// fraction of a second allowed, the offset required) in Unix seconds; 0 when it cannot be read.
[[nodiscard]] std::int64_t read_rfc3339(std::string_view text) noexcept;

// The wait a "retry-after" value asks for: decimal seconds, trimmed, one leading "+" allowed;
// nothing for any other form (a date, a sign, a fraction, bytes outside visible ASCII and tab).
[[nodiscard]] std::optional<std::uint64_t> retry_after_hint(std::string_view value) noexcept;

// What an answer that arrived means: 2xx gives its `data`; a refusal its problem (from the status
// and the first error's code) with the retry hint; 404 with code 25 gives no data.
[[nodiscard]] FetchResult classify_answer(int status, std::optional<std::string_view> retry_after,
                                          std::string_view body);

// The rank and the account's spelling in the MMR data (no ranks, the configured texts when it is
// no object).
void read_mmr(const json::Json& data, std::string_view name, std::string_view tag, ValorantStats& out);

// The rating changes of the history data: dated and named ones, newest first, at most 30.
[[nodiscard]] std::vector<RrEntry> read_history(const json::Json& data);

// The matches of the configured player (name and tag compared in full Unicode lower case),
// dated and named ones, newest first, at most 10.
[[nodiscard]] std::vector<MatchRow> read_matches(const json::Json& data, std::string_view name, std::string_view tag);

// The outcome of a whole fetch: stats, or the failure that ends it.
using StatsOutcome = std::variant<ValorantStats, StatsFailure>;

// The three results assembled: the first key, account or rate refusal (in the order MMR,
// history, matches) ends the fetch; MMR and matches both failing is an upstream failure without
// hint; otherwise the stats, with what each result that failed or held nothing leaves out.
[[nodiscard]] StatsOutcome combine_results(const FetchResult& mmr, const FetchResult& history,
                                           const FetchResult& matches, std::string_view name, std::string_view tag);

// How long to wait before the next fetch after a failure; `failures` counts this one.
[[nodiscard]] std::uint64_t retry_delay(StatsProblem problem, std::optional<std::uint64_t> retry_after_s,
                                        std::uint32_t failures, std::uint64_t interval_ms) noexcept;

}  // namespace trovalen::valorant
