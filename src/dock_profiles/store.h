// The one store of "dock-profiles.json" for the run: the normalised file behind its lock, the
// path every change is written to, and the revision signal that wakes the open dock pages. Every
// change is checked, made and normalised on a copy under the lock, written to the file, and only
// then takes the stored file's place; the new revision is published after the lock is released.
#pragma once

#include "async/change_channel.h"
#include "base/locked.h"
#include "dock_profiles/records.h"
#include "overlay_dock/dock_profile_source.h"
#include "platform/random.h"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::dock_profiles {

// The failure texts the commands answer.
inline constexpr std::string_view kProfileNotFound = "Profil introuvable.";
inline constexpr std::string_view kAppliedToObs =
    "Ce profil est appliqué au dock OBS : applique un autre profil avant de le supprimer.";

// Whether a change may alter what the dock pages show, so the revision goes up.
enum class RevChange : std::uint8_t { kept, raised };

// Also what the dock pages' streams read: the revision to follow and each page's profile.
class DockProfileStore final : public overlay_dock::DockProfileSource {
 public:
  DockProfileStore(std::filesystem::path path, ProfilesFile file);

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // A copy of the stored file.
  [[nodiscard]] ProfilesFile snapshot() const { return file_.snapshot(); }
  // Runs `read` with the stored file under the lock (for short reads).
  template <class F>
  decltype(auto) read(F&& read) const {
    return file_.with([&](const ProfilesFile& file) -> decltype(auto) { return std::forward<F>(read)(file); });
  }
  // Carries the stored file's revision as last published; woken at each publication.
  [[nodiscard]] const async::ChangeChannel<std::uint64_t>& rev_signal() const { return rev_signal_; }

  // A change of the stored file: looks at the copy it is given (the stored file at the time),
  // changes it or refuses with the command's failure text.
  using Edit = std::function<std::expected<RevChange, std::string>(ProfilesFile& copy)>;
  // Makes the change on a copy, raises the copy's `rev` when the change says so, normalises it,
  // writes it, and then stores it, all under the lock; publishes a raised revision afterwards.
  // The stored file afterwards, or the refusal or the write failure's text (the stored file, the
  // signal and, as far as the writer goes, the file on disk unchanged).
  [[nodiscard]] std::expected<ProfilesFile, std::string> commit(const Edit& edit);

  [[nodiscard]] async::ChangeChannel<std::uint64_t>::Subscriber subscribe_revisions() const override {
    return rev_signal_.subscribe();
  }
  // The page's pinned profile when its "profil" is a profile id that a profile has; otherwise for
  // the floating dock's page `float`, or `obs` when `float` is absent; for any other page `obs`;
  // a selection whose profile is missing gives none.
  [[nodiscard]] std::string profile_event(const overlay_dock::DockProfileChoice& choice) const override;

 private:
  std::filesystem::path path_;
  async::ChangeChannel<std::uint64_t> rev_signal_;
  Locked<ProfilesFile> file_;
};

// What the start-up load gives: the store and the texts for the start-up warnings.
struct LoadedProfiles {
  std::shared_ptr<DockProfileStore> store;
  std::vector<std::string> warnings;
};

// Loads "dock-profiles.json" of `data_folder` with the stores' contract (an unreadable file set
// aside, its backup taken back and written back at once) and normalises it. When normalisation
// drops profiles (past 30, repeated, with an invalid id), the file as read is copied aside first
// and a warning names the copy: the next change writes the file without them.
[[nodiscard]] LoadedProfiles load_dock_profiles(const std::filesystem::path& data_folder);

// Writes `file` in its pretty form through the stores' atomic save.
[[nodiscard]] std::expected<void, std::string> save_dock_profiles(const std::filesystem::path& path,
                                                                  const ProfilesFile& file);

// Fills its bytes from a cryptographic random source, or fails with the source's text.
using RandomBytes = std::function<std::expected<void, platform::RandomError>(std::span<std::byte> out)>;

// An id that no profile of `file` has: "p-" and the first four of 16 random bytes as a
// little-endian number in 8 hexadecimal digits; the failure's French text when the source fails.
[[nodiscard]] std::expected<std::string, std::string> new_profile_id(const ProfilesFile& file,
                                                                     const RandomBytes& random);

// The commands' changes. Each looks at the stored file inside its commit, so that another change
// landing meanwhile is seen, never settled silently.

// Saves `profile` (normalised here): in place of the profile of its id, or appended with a new id
// when its id is empty or names no profile (refused at 30 profiles). The revision always goes up:
// a page pinned to this profile shows the new look. The file and the saved profile's id.
[[nodiscard]] std::expected<std::pair<ProfilesFile, std::string>, std::string> save_profile(DockProfileStore& store,
                                                                                            DockProfile profile,
                                                                                            const RandomBytes& random);
// Removes the profile `id`, refused while it is applied to the broadcasting software's docks.
[[nodiscard]] std::expected<ProfilesFile, std::string> delete_profile(DockProfileStore& store, const std::string& id);
// Applies the profile `id` to the broadcasting software's docks.
[[nodiscard]] std::expected<ProfilesFile, std::string> apply_profile(DockProfileStore& store, const std::string& id);
// Sets the floating dock's profile (none: the same as the broadcasting software's).
[[nodiscard]] std::expected<ProfilesFile, std::string> set_float_profile(DockProfileStore& store,
                                                                         const std::optional<std::string>& id);

}  // namespace trovalen::dock_profiles
