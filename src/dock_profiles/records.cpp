#include "dock_profiles/records.h"

#include "base/json.h"

#include <array>
#include <span>

namespace trovalen::dock_profiles {

namespace bj = boost::json;
using json::MapTag;
using json::RecordForm;
using json::Status;

std::vector<StatItem> default_stat_items() {
  return {{"diamonds", true}, {"earn", true},  {"viewers", true}, {"follows", true},
          {"likes", true},    {"gifts", true}, {"shares", false}, {"messages", false}};
}

RecordForm json_record_form(MapTag, const Look*) {
  return {.positional = true, .expected = "l'aspect d'un profil", .named = "struct Look"};
}
RecordForm json_record_form(MapTag, const Layout*) {
  return {.positional = true, .expected = "la disposition d'un profil", .named = "struct Layout"};
}
RecordForm json_record_form(MapTag, const Chat*) {
  return {.positional = true, .expected = "les réglages du chat", .named = "struct Chat"};
}
RecordForm json_record_form(MapTag, const Gifts*) {
  return {.positional = true, .expected = "les réglages des cadeaux", .named = "struct Gifts"};
}
RecordForm json_record_form(MapTag, const Board*) {
  return {.positional = true, .expected = "les réglages du classement", .named = "struct Board"};
}
RecordForm json_record_form(MapTag, const StatItem*) {
  static constexpr std::array<std::string_view, 2> kBoth = {"id", "on"};
  return {.required = kBoth, .positional = true, .expected = "une statistique", .named = "struct StatItem"};
}
RecordForm json_record_form(MapTag, const Stats*) {
  return {.positional = true, .expected = "les réglages des statistiques", .named = "struct Stats"};
}
RecordForm json_record_form(MapTag, const Fx*) {
  return {.positional = true, .expected = "les réglages des effets", .named = "struct Fx"};
}
RecordForm json_record_form(MapTag, const DockProfile*) {
  return {.positional = true, .expected = "un profil du dock", .named = "struct DockProfile"};
}

namespace {

// The members of ProfilesFile in declared order, with their keys.
template <class Visit>
Status each_file_member(ProfilesFile& file, Visit&& visit) {
  if (auto status = visit("version", file.version); !status) return status;
  if (auto status = visit("rev", file.rev); !status) return status;
  if (auto status = visit("obs", file.obs); !status) return status;
  if (auto status = visit("float", file.floating); !status) return status;
  return visit("profiles", file.profiles);
}

constexpr std::size_t kFileMembers = 5;

}  // namespace

Json to_json_value(MapTag, const ProfilesFile& file) {
  bj::object object;
  object.reserve(kFileMembers);
  object.emplace("version", json::to_json(file.version));
  object.emplace("rev", json::to_json(file.rev));
  object.emplace("obs", json::to_json(file.obs));
  object.emplace("float", json::to_json(file.floating));
  object.emplace("profiles", json::to_json(file.profiles));
  return object;
}

Status from_json_value(MapTag tag, const Json& value, ProfilesFile& out) {
  if (const auto* array = value.if_array()) {
    if (array->size() > kFileMembers) {
      return std::unexpected(json::detail::positional_length("un fichier de profils", "struct ProfilesFile", 0,
                                                             kFileMembers, array->size()));
    }
    std::size_t index = 0;
    return each_file_member(out, [&](std::string_view, auto& member) -> Status {
      const std::size_t at = index++;
      if (at >= array->size()) return {};
      const json::detail::ReadStep step = tag.element_step(at);
      Status status = json::read_value(tag.at(step), (*array)[at], member);
      if (!status) status.error().in_index(at);
      return status;
    });
  }
  const auto* object = value.if_object();
  if (!object)
    return std::unexpected(
        json::kind_mismatch("un fichier de profils (un objet ou une liste)", value).expecting("struct ProfilesFile"));
  return each_file_member(
      out, [&](std::string_view key, auto& member) { return json::read_member(tag, *object, key, member); });
}

std::expected<ProfilesFile, std::string> read_profiles_file(std::string_view text) {
  return json::from_json_text<ProfilesFile>(text, {.reject_duplicate_keys = true});
}

std::expected<DockProfile, std::string> read_dock_profile(const Json& value) {
  return json::from_json<DockProfile>(value);
}

std::string profiles_file_pretty(const ProfilesFile& file) { return json::to_pretty(json::to_json(file)); }
std::string profiles_file_compact(const ProfilesFile& file) { return json::to_compact(json::to_json(file)); }
std::string dock_profile_compact(const DockProfile& profile) { return json::to_compact(json::to_json(profile)); }

}  // namespace trovalen::dock_profiles
