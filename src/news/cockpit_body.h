// What the dashboard receives of a finished live: one compact JSON document with its members in
// byte order of their keys, the live's figures, and its donors only as a count and the amounts
// they gave (no viewer's key, name or picture leaves the machine); and the digest of the figures
// that make a live go out again when they change.
#pragma once

#include "history/zeza_record.h"

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace trovalen::news {

// Who sends: a random identifier made once per install; no second identity on this system.
struct MachineIdentity {
  std::string machine_id;
  std::optional<std::string> fingerprint;
};

// The number of donors, and the amounts of those who gave, largest first.
[[nodiscard]] std::pair<std::uint64_t, std::vector<std::uint64_t>> donor_summary(
    const std::map<std::string, history::Donor>& donors);

// The document as a value; ingest_body_text writes its members in key order.
[[nodiscard]] boost::json::value build_ingest_body(const MachineIdentity& identity, std::string_view app_version,
                                                   const history::ZezaRecord& record);

// The document's bytes: compact, every object's members in byte order of their keys.
[[nodiscard]] std::string ingest_body_text(const boost::json::value& body);

// SipHash-1-3 under the zero key of the end, the last activity, the totals, the donors' count and
// sum, the minutes' count and the boost of a live.
[[nodiscard]] std::uint64_t zeza_change_digest(const history::ZezaRecord& record);

}  // namespace trovalen::news
