// The check of a downloaded mod package before anything of it runs: signed by the maker's mods key
// (prehashed minisign, legacy refused) for this very game, the version read from the signed file
// name and never older than what is installed or published, the archive checked whole before
// anything is written and then unpacked safely, and the installer it holds picked. Blocking.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace trovalen::mods {

struct VerifiedPackage {
  std::string signed_version;
  std::filesystem::path installer;

  bool operator==(const VerifiedPackage&) const = default;
};

// The versions a new package may not go below (rollback protection).
struct VersionFloor {
  std::optional<std::string> installed;
  std::optional<std::string> latest;  // the latest published, when the mods server said so
};

// Checks `package` (it is then removed or moved into `extraction_folder`, created here): the
// package, or the French refusal.
[[nodiscard]] std::expected<VerifiedPackage, std::string> verify_mod_package(
    const std::filesystem::path& package, const std::string& game, std::string_view signing_key_text,
    const std::filesystem::path& extraction_folder, const std::optional<std::string>& signature_text,
    const VersionFloor& floor = {});

// The version of a signed file name "<game>-<version>.zip", cleaned; nothing for any other name.
[[nodiscard]] std::optional<std::string> signed_package_version(std::string_view file_name, std::string_view game);

// The refusal of a package older than the installed or the latest published version; none when it
// may be installed (a version that does not read is not compared).
[[nodiscard]] std::optional<std::string> older_package_refusal(std::string_view signed_version,
                                                               const VersionFloor& floor);

}  // namespace trovalen::mods
