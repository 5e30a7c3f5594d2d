#include "points/scale.h"

#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <system_error>

namespace trovalen::points {
namespace {

namespace bj = boost::json;
constexpr auto scale_log = logging::logger<"trovalen_app::points::scale">;

struct ScaleFile {
  std::uint32_t version = 0;
  PointsScale scale;
};

std::expected<ScaleFile, std::string> parse_scale_file(std::string_view text) {
  auto value = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!value) return std::unexpected(value.error().to_string());
  const auto* object = value->if_object();
  if (!object) return std::unexpected(std::string("objet attendu"));
  ScaleFile file;
  const auto read = [&](std::string_view name, std::uint64_t& into) -> std::expected<void, std::string> {
    const bj::value* member = object->if_contains(name);
    if (!member) return {};
    if (member->is_uint64()) {
      into = member->get_uint64();
    } else if (member->is_int64() && member->get_int64() >= 0) {
      into = static_cast<std::uint64_t>(member->get_int64());
    } else {
      return std::unexpected(fmt::format("{} : entier positif attendu", name));
    }
    return {};
  };
  std::uint64_t version = 0;
  PointsScale& s = file.scale;
  for (auto [name, into] : std::array<std::pair<std::string_view, std::uint64_t*>, 7>{{{"version", &version},
                                                                                       {"diamond", &s.diamond},
                                                                                       {"like", &s.like},
                                                                                       {"follow", &s.follow},
                                                                                       {"share", &s.share},
                                                                                       {"subscribe", &s.subscribe},
                                                                                       {"chat", &s.chat}}}) {
    if (auto ok = read(name, *into); !ok) return std::unexpected(ok.error());
  }
  if (version > UINT32_MAX) return std::unexpected(std::string("version : entier 32 bits attendu"));
  file.version = static_cast<std::uint32_t>(version);
  return file;
}

std::string scale_text(const PointsScale& s) {
  return fmt::format("PointsScale {{ diamond: {}, like: {}, follow: {}, share: {}, subscribe: {}, chat: {} }}",
                     s.diamond, s.like, s.follow, s.share, s.subscribe, s.chat);
}

std::string file_text(std::uint32_t version, const PointsScale& s) {
  bj::object file;
  file["version"] = version;
  file["diamond"] = s.diamond;
  file["like"] = s.like;
  file["follow"] = s.follow;
  file["share"] = s.share;
  file["subscribe"] = s.subscribe;
  file["chat"] = s.chat;
  return json::to_pretty(file);
}

}  // namespace

LoadedScale load_scale(const std::filesystem::path& path) {
  std::error_code ec;
  const bool exists = std::filesystem::exists(path, ec);
  ScaleFile file;
  auto outcome = jsonfile::load_store(path, {}, [&](std::string_view text) -> std::expected<void, std::string> {
    auto parsed = parse_scale_file(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    file = *parsed;
    return {};
  });
  if (!outcome.loaded) file = ScaleFile{};
  LoadedScale result;
  result.notice = std::move(outcome.notice);
  if (exists && !result.notice && outcome.loaded && file.version < kScaleVersion) {
    scale_log().info("{}: barème des points remplacé par « 1 pièce = 1 point » (était {})", path.string(),
                     scale_text(file.scale));
    if (auto saved = jsonfile::save_json_file(path, file_text(kScaleVersion, PointsScale{})); !saved)
      scale_log().warn("{}: barème des points non enregistré : {}", path.string(), saved.error().message());
    return result;
  }
  // The file was set aside: the version taken back from its ".bak" is written in its place.
  if (outcome.from_backup) {
    if (auto saved = jsonfile::save_json_file(path, file_text(file.version, file.scale)); !saved)
      scale_log().warn("{}: barème des points non enregistré : {}", path.string(), saved.error().message());
  }
  PointsScale& s = file.scale;
  for (std::uint64_t* factor : {&s.diamond, &s.like, &s.follow, &s.share, &s.subscribe, &s.chat})
    *factor = std::min(*factor, kMaxScaleFactor);
  result.scale = s;
  return result;
}

}  // namespace trovalen::points
