#include "sharing/records.h"

#include <array>

namespace trovalen::sharing {
namespace {

constexpr std::array<std::string_view, 3> kShareInfoRequired = {"id", "title", "games"};
constexpr std::array<std::string_view, 4> kShareInfoOptional = {"status", "reports", "creation", "scene"};
constexpr std::array<std::string_view, 1> kShareListRequired = {"items"};
constexpr std::array<std::string_view, 1> kShareMeRequired = {"moderator"};
constexpr std::array<std::string_view, 1> kModListRequired = {"items"};

}  // namespace

json::RecordForm json_record_form(json::MapTag, const ShareInfo*) {
  return {.required = kShareInfoRequired, .omitted_when_empty = kShareInfoOptional};
}
json::RecordForm json_record_form(json::MapTag, const ShareList*) { return {.required = kShareListRequired}; }
json::RecordForm json_record_form(json::MapTag, const ModEdit*) { return {.positional = true}; }
json::RecordForm json_record_form(json::MapTag, const ShareMe*) { return {.required = kShareMeRequired}; }
json::RecordForm json_record_form(json::MapTag, const MineFile*) { return {.positional = true}; }

json::RecordForm json_record_form(json::MapTag, const ModList*) { return {.required = kModListRequired}; }

json::Status from_json_value(json::MapTag tag, const boost::json::value& json, ModItem& out) {
  if (!json.is_object()) return std::unexpected(json::kind_mismatch("un objet", json));
  const auto& object = json.as_object();
  if (auto status = json::read_member(tag, object, "motifs", out.motifs); !status) return status;
  if (auto status = json::read_member(tag, object, "edits", out.edits); !status) return status;
  if (auto status = json::read_member(tag, object, "last_edit", out.last_edit); !status) return status;
  // The other members are the ShareInfo's, whose reader skips the three above.
  return json::read_value(tag, json, out.info);
}

boost::json::object mod_item_json(const ModItem& item) {
  boost::json::object out = json::to_json(item.info).as_object();
  out["motifs"] = json::to_json(item.motifs);
  out["edits"] = item.edits;
  out["last_edit"] = json::to_json(item.last_edit);
  return out;
}

std::expected<MineFile, std::string> load_shares(std::string_view text) {
  auto read = json::read_document<MineFile>(text);
  if (!read) return std::unexpected(read.error().to_string());
  return std::move(*read);
}

}  // namespace trovalen::sharing
