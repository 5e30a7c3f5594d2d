#include "game_packs/records.h"

#include "base/files.h"
#include "base/json.h"
#include "base/text.h"

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>
#include <fmt/format.h>

#include <cstdlib>
#include <limits>

namespace trovalen::game_packs {

namespace fs = std::filesystem;

std::string_view phase_name(GamePackPhase phase) {
  switch (phase) {
    case GamePackPhase::idle: return "idle";
    case GamePackPhase::checking: return "checking";
    case GamePackPhase::downloading: return "downloading";
    case GamePackPhase::waiting_zeza: return "waiting_zeza";
    case GamePackPhase::verifying: return "verifying";
    case GamePackPhase::extracting: return "extracting";
    case GamePackPhase::installing: return "installing";
    case GamePackPhase::uninstalling: return "uninstalling";
    case GamePackPhase::error: return "error";
  }
  return "idle";
}

bool is_busy(GamePackPhase phase) { return phase != GamePackPhase::idle && phase != GamePackPhase::error; }

boost::json::value to_json(const GamePackStatus& status) {
  boost::json::object out;
  out["game"] = status.game;
  out["phase"] = phase_name(status.phase);
  out["installed_version"] =
      status.installed_version ? boost::json::value(*status.installed_version) : boost::json::value(nullptr);
  out["latest_version"] =
      status.latest_version ? boost::json::value(*status.latest_version) : boost::json::value(nullptr);
  out["folder"] = status.folder;
  out["done_bytes"] = status.done_bytes;
  out["total_bytes"] = status.total_bytes;
  out["error"] = status.error ? boost::json::value(*status.error) : boost::json::value(nullptr);
  out["during_zeza"] = status.during_zeza;
  boost::json::array folders;
  for (const std::string& folder : status.data_folders) folders.emplace_back(folder);
  out["data_folders"] = std::move(folders);
  out["available"] = status.available;
  return out;
}

std::optional<fs::path> game_packs_root() {
  const char* local = std::getenv("LOCALAPPDATA");
  if (local == nullptr || *local == '\0') return std::nullopt;
  fs::path base(local);
  if (!base.is_absolute()) return std::nullopt;
  return base / "Trovalen ZEZA" / "jeux";
}

fs::path game_folder_of(const fs::path& root, std::string_view game) { return root / fs::path(std::string(game)); }

fs::path installed_record_path(const fs::path& root, std::string_view game) {
  return root / fs::path(std::string(game) + ".installe.json");
}

fs::path downloads_folder(const fs::path& root) { return root / ".telechargements"; }

namespace {

// A whole JSON number within the unsigned 32-bit range.
std::optional<std::uint32_t> as_u32(const boost::json::value& value) {
  if (value.is_uint64()) {
    if (value.get_uint64() > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(value.get_uint64());
  }
  if (value.is_int64()) {
    const auto n = value.get_int64();
    if (n < 0 || n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(n);
  }
  return std::nullopt;
}

std::optional<std::uint32_t> read_record_version(std::string_view text) {
  const auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::nullopt;
  if (const auto* object = parsed->if_object()) {
    const auto* version = object->if_contains("version");
    const auto* digest = object->if_contains("sha256");
    if (version == nullptr || digest == nullptr || !digest->is_string()) return std::nullopt;
    return as_u32(*version);
  }
  if (const auto* array = parsed->if_array(); array != nullptr && array->size() == 2 && (*array)[1].is_string()) {
    return as_u32((*array)[0]);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::uint32_t> installed_version_of(const fs::path& root, std::string_view game) {
  const auto text = files::read_file_prefix(installed_record_path(root, game), 4096);
  if (!text) return std::nullopt;
  const auto version = read_record_version(*text);
  if (!version) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(game_folder_of(root, game), ec)) return std::nullopt;
  return version;
}

std::expected<void, std::string> write_installed_record(const fs::path& root, std::string_view game,
                                                        std::uint32_t version, const packages::Sha256Digest& digest) {
  boost::json::object record;
  record["version"] = version;
  record["sha256"] = digest_hex(digest);
  const fs::path target = installed_record_path(root, game);
  fs::path temporary = target;
  temporary += ".tmp";
  if (auto written = files::replace_file(target, temporary, json::to_compact(record)); !written) {
    return std::unexpected(fmt::format("version installée non enregistrée ({})", written.error().detail));
  }
  return {};
}

std::string path_text(const fs::path& path) { return utf8_lossy(path.string()); }

}  // namespace trovalen::game_packs
