#include "dock_profiles/store.h"

#include "base/files.h"
#include "base/jsonfile.h"
#include "base/logging.h"
#include "dock_profiles/normalize.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace trovalen::dock_profiles {

namespace fs = std::filesystem;

namespace {

constexpr auto store_log = logging::logger<"trovalen_app::dock_profiles">;

constexpr std::string_view kFileName = "dock-profiles.json";

bool has_profile(const ProfilesFile& file, std::string_view id) {
  return std::any_of(file.profiles.begin(), file.profiles.end(),
                     [&](const DockProfile& profile) { return profile.id == id; });
}

std::string limit_text() { return fmt::format("{} profils au plus : supprime-en un d'abord.", kMaxProfiles); }

}  // namespace

DockProfileStore::DockProfileStore(fs::path path, ProfilesFile file)
    : path_(std::move(path)), rev_signal_(file.rev), file_(std::move(file)) {}

std::expected<ProfilesFile, std::string> DockProfileStore::commit(const Edit& edit) {
  std::optional<std::uint64_t> published;
  auto result = file_.with([&](ProfilesFile& stored) -> std::expected<ProfilesFile, std::string> {
    ProfilesFile copy = stored;
    std::expected<RevChange, std::string> change = edit(copy);
    if (!change) return std::unexpected(std::move(change.error()));
    if (*change == RevChange::raised) ++copy.rev;
    copy = normalize_profiles_file(std::move(copy));
    if (auto saved = save_dock_profiles(path_, copy); !saved) {
      return std::unexpected("Impossible d'enregistrer les profils du dock : " + saved.error());
    }
    stored = copy;
    if (*change == RevChange::raised) published = copy.rev;
    return copy;
  });
  if (published) rev_signal_.set(*published);
  return result;
}

namespace {

const DockProfile* chosen_profile(const ProfilesFile& file, const overlay_dock::DockProfileChoice& choice) {
  auto find = [&](std::string_view id) -> const DockProfile* {
    auto found = std::find_if(file.profiles.begin(), file.profiles.end(),
                              [&](const DockProfile& profile) { return profile.id == id; });
    return found == file.profiles.end() ? nullptr : &*found;
  };
  if (choice.pinned && is_profile_id(*choice.pinned)) {
    if (const DockProfile* pinned = find(*choice.pinned)) return pinned;
  }
  const std::optional<std::string>& selected = choice.flottant && file.floating ? file.floating : file.obs;
  return selected ? find(*selected) : nullptr;
}

}  // namespace

std::string DockProfileStore::profile_event(const overlay_dock::DockProfileChoice& choice) const {
  try {
    return file_.with([&](const ProfilesFile& file) {
      std::string out = fmt::format(R"({{"rev":{},"profile":)", file.rev);
      const DockProfile* profile = chosen_profile(file, choice);
      out += profile ? dock_profile_compact(*profile) : "null";
      out += '}';
      return out;
    });
  } catch (const std::exception& error) {
    store_log().warn("profil du dock non écrit pour une page : {}", error.what());
    return R"({"rev":0,"profile":null})";
  }
}

std::expected<void, std::string> save_dock_profiles(const fs::path& path, const ProfilesFile& file) {
  auto saved = jsonfile::save_json_file(path, profiles_file_pretty(file));
  if (!saved) return std::unexpected(files::cause_text(saved.error()));
  return {};
}

LoadedProfiles load_dock_profiles(const fs::path& data_folder) {
  const fs::path path = data_folder / kFileName;
  auto loaded = jsonfile::load_json_store<ProfilesFile>(path, {.reject_duplicate_keys = true});
  LoadedProfiles out;
  if (loaded.notice) out.warnings.push_back(std::move(*loaded.notice));
  ProfilesFile read = loaded.value ? std::move(*loaded.value) : ProfilesFile{};
  // The damaged file was set aside: without a file the next start would begin empty.
  if (loaded.from_backup) {
    if (auto saved = save_dock_profiles(path, read); !saved) {
      store_log().warn("{} non réécrit depuis sa copie de secours : {}", path.string(), saved.error());
    }
  }
  ProfilesFile normalized = normalize_profiles_file(read);
  // What normalisation leaves out would be lost at the next change: the file as read stays aside.
  if (const std::size_t dropped = read.profiles.size() - normalized.profiles.size(); dropped > 0) {
    auto copy = jsonfile::copy_file_aside(path);
    if (copy) {
      out.warnings.push_back(fmt::format(
          "Le fichier {} contenait {} profil(s) de dock en trop, en double ou sans identifiant valable : ils ne "
          "sont pas repris, et le fichier tel qu'il était est gardé sous le nom {}.",
          kFileName, dropped, *copy));
    } else {
      out.warnings.push_back(fmt::format(
          "Le fichier {} contenait {} profil(s) de dock en trop, en double ou sans identifiant valable : ils ne "
          "sont pas repris, et le fichier n'a pas pu être copié à part ({}) : ils seront perdus à la prochaine "
          "modification.",
          kFileName, dropped, files::cause_text(copy.error())));
    }
  }
  out.store = std::make_shared<DockProfileStore>(path, std::move(normalized));
  return out;
}

std::expected<std::string, std::string> new_profile_id(const ProfilesFile& file, const RandomBytes& random) {
  for (;;) {
    std::array<std::byte, 16> bytes{};
    if (auto filled = random(bytes); !filled) {
      return std::unexpected("Impossible de créer l'identifiant du profil : " + filled.error().detail);
    }
    std::uint32_t number = 0;
    for (int i = 3; i >= 0; --i) number = (number << 8) | std::to_integer<std::uint32_t>(bytes[i]);
    std::string id = fmt::format("p-{:08x}", number);
    if (is_profile_id(id) && !has_profile(file, id)) return id;
  }
}

std::expected<std::pair<ProfilesFile, std::string>, std::string> save_profile(DockProfileStore& store,
                                                                              DockProfile profile,
                                                                              const RandomBytes& random) {
  profile = normalize_dock_profile(std::move(profile));
  std::string saved_id;
  auto file = store.commit([&](ProfilesFile& copy) -> std::expected<RevChange, std::string> {
    auto same = std::find_if(copy.profiles.begin(), copy.profiles.end(),
                             [&](const DockProfile& p) { return !profile.id.empty() && p.id == profile.id; });
    if (same != copy.profiles.end()) {
      *same = profile;
    } else {
      if (copy.profiles.size() >= kMaxProfiles) return std::unexpected(limit_text());
      auto id = new_profile_id(copy, random);
      if (!id) return std::unexpected(std::move(id.error()));
      profile.id = std::move(*id);
      copy.profiles.push_back(profile);
    }
    saved_id = profile.id;
    return RevChange::raised;
  });
  if (!file) return std::unexpected(std::move(file.error()));
  return std::pair{std::move(*file), std::move(saved_id)};
}

std::expected<ProfilesFile, std::string> delete_profile(DockProfileStore& store, const std::string& id) {
  return store.commit([&](ProfilesFile& copy) -> std::expected<RevChange, std::string> {
    if (copy.obs == id) return std::unexpected(std::string(kAppliedToObs));
    if (!has_profile(copy, id)) return std::unexpected(std::string(kProfileNotFound));
    std::erase_if(copy.profiles, [&](const DockProfile& p) { return p.id == id; });
    if (copy.floating != id) return RevChange::kept;
    copy.floating.reset();
    return RevChange::raised;
  });
}

std::expected<ProfilesFile, std::string> apply_profile(DockProfileStore& store, const std::string& id) {
  return store.commit([&](ProfilesFile& copy) -> std::expected<RevChange, std::string> {
    if (!has_profile(copy, id)) return std::unexpected(std::string(kProfileNotFound));
    copy.obs = id;
    return RevChange::raised;
  });
}

std::expected<ProfilesFile, std::string> set_float_profile(DockProfileStore& store,
                                                           const std::optional<std::string>& id) {
  return store.commit([&](ProfilesFile& copy) -> std::expected<RevChange, std::string> {
    if (id && !has_profile(copy, *id)) return std::unexpected(std::string(kProfileNotFound));
    copy.floating = id;
    return RevChange::raised;
  });
}

}  // namespace trovalen::dock_profiles
