#include "mods/verified_builds.h"

#include "base/files.h"
#include "base/json.h"
#include "base/jsonfile.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <boost/json/parse.hpp>

#include <algorithm>
#include <fstream>
#include <system_error>

namespace trovalen::mods {
namespace {

constexpr std::size_t kMaxGames = 64;
constexpr std::size_t kMaxBuildsPerGame = 50;
constexpr std::uint64_t kMaxBuild = std::uint64_t{1} << 53;

bool valid_game_id(std::string_view id) {
  return !id.empty() && id.size() <= 40 && std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

std::optional<std::uint64_t> build_number(const boost::json::value& value) {
  if (value.is_int64()) {
    const std::int64_t n = value.get_int64();
    if (n >= 1 && static_cast<std::uint64_t>(n) <= kMaxBuild) return static_cast<std::uint64_t>(n);
  } else if (value.is_uint64()) {
    const std::uint64_t n = value.get_uint64();
    if (n >= 1 && n <= kMaxBuild) return n;
  }
  return std::nullopt;
}

}  // namespace

std::string_view name_of(BuildCheck check) {
  switch (check) {
    case BuildCheck::verified: return "verified";
    case BuildCheck::unverified: return "unverified";
    case BuildCheck::unknown: return "unknown";
  }
  return "unknown";
}

VerifiedBuilds parse_verified_builds(std::string_view text) {
  return read_verified_builds(text).value_or(VerifiedBuilds{});
}

std::optional<VerifiedBuilds> read_verified_builds(std::string_view text) {
  if (text.size() > kBuildsMaxBytes) return std::nullopt;
  std::error_code ec;
  const boost::json::value root = boost::json::parse(text, ec);
  if (ec || !root.is_object()) return std::nullopt;
  const auto& object = root.get_object();
  const auto* version = object.if_contains("v");
  const auto* builds = object.if_contains("builds");
  if (version == nullptr || !version->is_int64() || version->get_int64() != 1) return std::nullopt;
  if (builds == nullptr || !builds->is_object()) return std::nullopt;
  // Byte order of the ids; a repeated id keeps its last value, as the object does.
  std::map<std::string, const boost::json::value*> sorted;
  for (const auto& entry : builds->get_object()) sorted[std::string(entry.key())] = &entry.value();
  VerifiedBuilds result;
  for (const auto& [id, value] : sorted) {
    if (result.size() >= kMaxGames) break;
    if (!valid_game_id(id) || !value->is_array()) continue;
    std::vector<std::uint64_t> numbers;
    for (const auto& element : value->get_array()) {
      if (numbers.size() >= kMaxBuildsPerGame) break;
      if (const auto n = build_number(element)) numbers.push_back(*n);
    }
    if (!numbers.empty()) result.emplace(id, std::move(numbers));
  }
  return result;
}

VerifiedBuilds load_verified_builds(const std::filesystem::path& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return {};  // follows a link to a file
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size > kBuildsMaxBytes) return {};
  std::ifstream in(path, std::ios::binary);
  std::string text(kBuildsMaxBytes + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return parse_verified_builds(text);
}

std::expected<void, std::string> save_verified_builds(const std::filesystem::path& path, const VerifiedBuilds& builds) {
  boost::json::object games;
  for (const auto& [id, numbers] : builds) {
    boost::json::array list;
    for (const std::uint64_t n : numbers) list.emplace_back(n);
    games[id] = std::move(list);
  }
  boost::json::object root;
  root["v"] = 1;
  root["builds"] = std::move(games);
  auto saved = jsonfile::save_json_file(path, json::to_pretty(root));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

BuildCheck check_game_build(const VerifiedBuilds& builds, const std::string& game, std::optional<std::uint64_t> build) {
  if (!build || *build == 0 || builds.empty()) return BuildCheck::unknown;
  const auto found = builds.find(game);
  if (found == builds.end()) return BuildCheck::unknown;
  return std::find(found->second.begin(), found->second.end(), *build) != found->second.end() ? BuildCheck::verified
                                                                                              : BuildCheck::unverified;
}

}  // namespace trovalen::mods
