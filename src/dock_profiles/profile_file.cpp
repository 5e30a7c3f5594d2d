#include "dock_profiles/profile_file.h"

#include "base/files.h"
#include "base/json.h"
#include "base/json_mapping.h"
#include "base/text.h"
#include "commands/named_file.h"
#include "dock_profiles/normalize.h"

#include <boost/describe/class.hpp>
#include <boost/json/object.hpp>

#include <algorithm>

namespace trovalen::dock_profiles {

namespace bj = boost::json;

namespace {

constexpr std::string_view kKind = "trovalen-dock-profile";

// Nesting beyond this is not a profile (a 128th level is refused).
constexpr std::size_t kMaxNesting = 127;

std::string unreadable(std::string_view detail) { return "Fichier illisible : " + std::string(detail); }

// The export file: its kind, its version and the profile.
struct ProfileExport {
  std::string kind;
  std::int64_t version = 1;
  DockProfile profile;
};
BOOST_DESCRIBE_STRUCT(ProfileExport, (), (kind, version, profile))

}  // namespace

std::string profile_export_text(const DockProfile& profile) {
  return json::to_pretty(json::to_json(ProfileExport{.kind = std::string(kKind), .profile = profile}));
}

std::expected<void, std::string> export_profile(const DockProfileStore& store, std::string_view id,
                                                const commands::ChosenFile& file) {
  // The lock is held for the copy only, never while the file is written.
  std::optional<DockProfile> profile = store.read([&](const ProfilesFile& file) -> std::optional<DockProfile> {
    auto found =
        std::find_if(file.profiles.begin(), file.profiles.end(), [&](const DockProfile& p) { return p.id == id; });
    if (found == file.profiles.end()) return std::nullopt;
    return *found;
  });
  if (!profile) return std::unexpected(std::string(kProfileNotFound));
  return commands::write_chosen_file(file, profile_export_text(*profile));
}

std::expected<DockProfile, std::string> parse_dock_profile_file(std::string_view text) {
  auto value = json::parse_strict(text, {.max_depth = kMaxNesting});
  if (!value) return std::unexpected(std::string(kNotAProfileFile));
  const json::Json* candidate = &*value;
  if (const auto* top = value->if_object()) {
    const json::Json* kind = top->if_contains("kind");
    if (kind && kind->is_string() && kind->get_string() == kKind) {
      candidate = top->if_contains("profile");
      if (!candidate) return std::unexpected(std::string(kNotAProfileFile));
    }
  }
  const auto* object = candidate->if_object();
  const json::Json* design = object ? object->if_contains("design") : nullptr;
  if (!design || !design->is_string()) return std::unexpected(std::string(kNotAProfileFile));
  auto profile = read_dock_profile(*candidate);
  if (!profile) return std::unexpected(std::string(kDamagedProfile));
  profile->id.clear();
  return normalize_dock_profile(std::move(*profile));
}

std::expected<DockProfile, std::string> read_profile_file(const std::filesystem::path& path) {
  auto read = files::read_named_file_prefix(path, kMaxProfileFileBytes);
  if (!read) return std::unexpected(commands::named_file_error_text(read.error(), path));
  // The size the system reports first; then the bytes themselves, for a file that grew meanwhile.
  if (read->size_bytes > kMaxProfileFileBytes || read->bytes.size() > kMaxProfileFileBytes) {
    return std::unexpected(std::string(kProfileFileTooBig));
  }
  // Invalid sequences are what the lossy decoding changes.
  if (utf8_lossy(read->bytes) != read->bytes) return std::unexpected(unreadable("le texte n'est pas en UTF-8."));
  return parse_dock_profile_file(read->bytes);
}

}  // namespace trovalen::dock_profiles
