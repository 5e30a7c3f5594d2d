// What the live read of TIK360 makes of the answers of its debugging port and of the scripts it
// runs in the dashboard: the page targets, the failure of a script, the points and taps rows and
// the gift rows with their text and number rules, the summary and fingerprint of a gift read and
// the pending gift read kept until the streamer applies it.
#pragma once

#include "giftboards/tik360_tallies.h"
#include "tik360/cdp_channel.h"
#include "tik360/tik360_status.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::tik360 {

using giftboards::Tik360GiftRow;

// One viewer of the points or taps list, every field the text json_text makes of the page's value.
struct RawRow {
  std::string user_id;
  std::string unique_id;
  std::string nickname;
  std::string points;
  std::string likes;
  std::string lives;
  std::string first;
  std::string last;
  friend bool operator==(const RawRow&, const RawRow&) = default;
};

struct Tik360GiftRead {
  std::vector<Tik360GiftRow> rows;
  std::uint64_t scanned = 0;
};

struct GiftTop {
  std::string name;
  std::uint64_t count = 0;
  friend bool operator==(const GiftTop&, const GiftTop&) = default;
};
struct GiftReadSummary {
  std::vector<GiftTop> top;  // at most 5
  std::string fingerprint;
  std::uint64_t rows = 0;
  std::uint64_t viewers = 0;
  std::uint64_t gifts = 0;
  bool replaces = false;
};

// The (page address, debugger address) of the dashboard pages of a target list: type "page", a
// hash-routed page on http://127.0.0.1, a debugger address that parse_debugging_address accepts
// on `port`.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> page_targets(const boost::json::value& list,
                                                                            std::uint16_t port);

// The status of a failed evaluation for a board: the channel's own, or what the script's
// exception says (no query client, no query of the board, or the page's first line).
[[nodiscard]] Tik360Status map_eval_error(const EvalError& error, Tik360Board board);

[[nodiscard]] std::vector<RawRow> raw_rows(const boost::json::value& rows);
[[nodiscard]] std::string json_text(const boost::json::value* value);
// A count: numbers and number texts rounded half away from zero, anything else 0.
[[nodiscard]] std::uint64_t json_count(const boost::json::value* value);
[[nodiscard]] Tik360GiftRead parse_gift_read(const boost::json::value& answer);
[[nodiscard]] GiftReadSummary summarize_gift_read(const std::vector<Tik360GiftRow>& rows, bool replaces);
// The compact text, cut to 300 characters followed by "…".
[[nodiscard]] std::string json_excerpt(const boost::json::value& value);
// The text as a JSON string literal, for a script.
[[nodiscard]] std::string js_string_literal(std::string_view text);

// The last gift read, kept until another replaces it.
class PendingGiftRead {
 public:
  void store(std::string fingerprint, std::vector<Tik360GiftRow> rows);
  // The rows when the fingerprint is exactly the stored one.
  [[nodiscard]] std::optional<std::vector<Tik360GiftRow>> read_for(std::string_view fingerprint) const;

 private:
  mutable std::mutex mutex_;
  std::string fingerprint_;
  std::vector<Tik360GiftRow> rows_;
  bool filled_ = false;
};

}  // namespace trovalen::tik360
