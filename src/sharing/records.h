// The records in which shared overlays travel between the share server, the back end and the
// interface (ShareInfo, ShareList, ShareMe), the note that ties a moderation copy to its shared
// overlay (ModEdit), and the shares store's root record (MineFile, partages.json).
#pragma once

#include "base/json_mapping.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::sharing {

// Deepest nesting that a reply of the share server may have.
inline constexpr std::size_t kServerJsonDepth = 64;

// One shared overlay as the share server describes it.
struct ShareInfo {
  std::string id;
  std::string title;
  std::vector<std::string> games;
  std::string author;
  std::uint64_t updated = 0;
  std::string format;
  std::optional<std::string> status;
  std::optional<std::uint32_t> reports;
  std::optional<std::string> creation;
  std::optional<std::string> scene;
  friend bool operator==(const ShareInfo&, const ShareInfo&) = default;
};
BOOST_DESCRIBE_STRUCT(ShareInfo, (), (id, title, games, author, updated, format, status, reports, creation, scene))

// One page of the shared-overlay library.
struct ShareList {
  std::vector<ShareInfo> items;
  bool more = false;
  friend bool operator==(const ShareList&, const ShareList&) = default;
};
BOOST_DESCRIBE_STRUCT(ShareList, (), (items, more))

// A local creation that is a moderator's copy of a shared overlay.
struct ModEdit {
  std::string key;
  std::string id;
  std::string title;
  std::vector<std::string> games;
  friend bool operator==(const ModEdit&, const ModEdit&) = default;
};
BOOST_DESCRIBE_STRUCT(ModEdit, (), (key, id, title, games))

// Who this installation is for the share server.
struct ShareMe {
  bool moderator = false;
  std::string id;
  friend bool operator==(const ShareMe&, const ShareMe&) = default;
};
BOOST_DESCRIBE_STRUCT(ShareMe, (), (moderator, id))

// One report of a shared overlay, and the latest moderation edit.
struct ModMotif {
  std::string motif;
  std::uint64_t at = 0;
};
BOOST_DESCRIBE_STRUCT(ModMotif, (), (motif, at))

struct ModEditMark {
  std::string by;
  std::uint64_t at = 0;
};
BOOST_DESCRIBE_STRUCT(ModEditMark, (), (by, at))

// One shared overlay as moderators see it: the ShareInfo members at the same level, then its
// reports and edit history.
struct ModItem {
  ShareInfo info;
  std::vector<ModMotif> motifs;
  std::uint32_t edits = 0;
  std::optional<ModEditMark> last_edit;
};
[[nodiscard]] json::Status from_json_value(json::MapTag tag, const boost::json::value& json, ModItem& out);
// The flat object the interface reads.
[[nodiscard]] boost::json::object mod_item_json(const ModItem& item);

// The moderation listing.
struct ModList {
  std::vector<ModItem> items;
};
BOOST_DESCRIBE_STRUCT(ModList, (), (items))

// partages.json: the user's publications (creation key -> share id), the moderation copies (by
// creation key) and the adopted overlays (share id -> creation key).
struct MineFile {
  std::map<std::string, std::string> shared;
  std::map<std::string, ModEdit> moderating;
  std::map<std::string, std::string> copies;
  friend bool operator==(const MineFile&, const MineFile&) = default;
};
BOOST_DESCRIBE_STRUCT(MineFile, (), (shared, moderating, copies))

json::RecordForm json_record_form(json::MapTag, const ShareInfo*);
json::RecordForm json_record_form(json::MapTag, const ShareList*);
json::RecordForm json_record_form(json::MapTag, const ModEdit*);
json::RecordForm json_record_form(json::MapTag, const ShareMe*);
json::RecordForm json_record_form(json::MapTag, const MineFile*);
json::RecordForm json_record_form(json::MapTag, const ModList*);

// A whole reply body read as one record: strict JSON at most kServerJsonDepth deep, only white
// space after it, no member of a record given twice. The error is for the log, never shown.
template <class T>
[[nodiscard]] std::expected<T, std::string> read_server_record(std::string_view body) {
  auto read = json::read_document<T>(body, {.reject_duplicate_keys = false, .max_depth = kServerJsonDepth});
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

// partages.json's text read (members in any order, a record member given twice refused, the
// array form of the record accepted).
[[nodiscard]] std::expected<MineFile, std::string> load_shares(std::string_view text);

}  // namespace trovalen::sharing
