#include "mods/mod_package.h"

#include "base/files.h"
#include "base/minisign.h"
#include "base/text.h"
#include "mods/mod_list.h"
#include "packages/zip_archive.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <system_error>
#include <vector>

namespace trovalen::mods {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kUnsigned = "Paquet du mod non signé par PEMBLOR : installation refusée.";
constexpr std::string_view kBadKey = "Clé de vérification des mods illisible.";
constexpr std::string_view kBadSignature =
    "Signature du paquet invalide : il ne vient pas de PEMBLOR, installation refusée.";
constexpr std::string_view kUnreadable = "Le paquet téléchargé est illisible.";
constexpr std::string_view kOtherMod = "Signature d'un autre mod : installation refusée.";
constexpr std::string_view kBadArchive = "Le paquet téléchargé est invalide (archive illisible).";
constexpr std::string_view kTooManyFiles = "Le paquet téléchargé contient trop de fichiers.";
constexpr std::string_view kForbiddenPath = "Le paquet téléchargé contient un chemin interdit.";
constexpr std::string_view kDuplicate = "Le paquet téléchargé contient un fichier en double.";
constexpr std::string_view kTooLarge = "Le paquet téléchargé est trop gros une fois décompressé.";
constexpr std::string_view kNoInstaller = "Aucun installateur (.exe) dans le paquet de ce mod.";
constexpr std::string_view kInstallerUnreadable = "L'installateur téléchargé est illisible.";
constexpr std::string_view kNotAnInstaller = "Le fichier téléchargé n'est pas un installateur Windows valide.";

std::unexpected<std::string> refuse(std::string_view text) { return std::unexpected(std::string(text)); }

// The first two bytes of a file; nothing when it cannot be read or is shorter.
std::optional<std::array<char, 2>> first_two_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::array<char, 2> bytes{};
  if (!in.read(bytes.data(), 2)) return std::nullopt;
  return bytes;
}

bool is_mz(const std::optional<std::array<char, 2>>& bytes) {
  return bytes && (*bytes)[0] == 'M' && (*bytes)[1] == 'Z';
}

std::string_view extract_refusal(packages::ExtractFailureKind kind) {
  using Kind = packages::ExtractFailureKind;
  switch (kind) {
    case Kind::entry_count: return kTooManyFiles;
    case Kind::unsafe_name: return kForbiddenPath;
    case Kind::duplicate: return kDuplicate;
    case Kind::too_large: return kTooLarge;
    default: return kBadArchive;
  }
}

// Whether the file name has the extension "exe" (any case); a name whose only dot is its first
// character has none.
bool has_exe_extension(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  return ascii_lower(std::string_view(name).substr(dot + 1)) == "exe";
}

std::expected<std::string, std::string> checked_signature(const fs::path& package, const std::string& game,
                                                          std::string_view signing_key_text,
                                                          const std::optional<std::string>& signature_text) {
  const std::string_view signature_trimmed = signature_text ? trim_white_space(*signature_text) : std::string_view();
  if (signature_trimmed.empty()) return refuse(kUnsigned);
  const auto key = minisign::decode_public_key_text(trim_white_space(signing_key_text));
  if (!key) return refuse(kBadKey);
  const auto signature = minisign::decode_signature_text(signature_trimmed);
  if (!signature) return refuse(kBadSignature);
  if (!minisign::check_usable(*key, *signature, minisign::LegacyPolicy::kRefuse)) return refuse(kBadSignature);
  if (auto verified = minisign::verify_file(*key, *signature, package); !verified) {
    return refuse(verified.error().code == minisign::ErrorCode::kReadError ? kUnreadable : kBadSignature);
  }
  const auto names = minisign::signed_file_names(signature->trusted_comment);
  if (names.empty()) return refuse(kOtherMod);
  auto version = signed_package_version(names.front(), game);
  if (!version) return refuse(kOtherMod);
  return std::move(*version);
}

}  // namespace

std::optional<std::string> signed_package_version(std::string_view file_name, std::string_view game) {
  constexpr std::string_view kZip = ".zip";
  if (!file_name.ends_with(kZip)) return std::nullopt;
  file_name.remove_suffix(kZip.size());
  if (file_name.size() <= game.size() + 1 || !file_name.starts_with(game) || file_name[game.size()] != '-') {
    return std::nullopt;
  }
  const std::string_view version = file_name.substr(game.size() + 1);
  if (!parse_mod_version(version)) return std::nullopt;
  const std::string_view cleaned = trim_white_space(version);
  if (cleaned.empty() || cleaned.size() > 32) return std::nullopt;
  if (!std::ranges::all_of(cleaned, [](char c) { return c >= '!' && c <= '~'; })) return std::nullopt;
  return std::string(cleaned);
}

std::optional<std::string> older_package_refusal(std::string_view signed_version, const VersionFloor& floor) {
  // A package below what runs now would bring back what a later version fixed.
  if (floor.installed && mod_update_available(signed_version, *floor.installed)) {
    return fmt::format("Paquet plus ancien que le mod installé (version {} < {}) : installation refusée.",
                       signed_version, *floor.installed);
  }
  if (floor.latest && mod_update_available(signed_version, *floor.latest)) {
    return fmt::format("Paquet plus ancien que la dernière version publiée (version {} < {}) : installation refusée.",
                       signed_version, *floor.latest);
  }
  return std::nullopt;
}

std::expected<VerifiedPackage, std::string> verify_mod_package(const fs::path& package, const std::string& game,
                                                               std::string_view signing_key_text,
                                                               const fs::path& extraction_folder,
                                                               const std::optional<std::string>& signature_text,
                                                               const VersionFloor& floor) {
  auto version = checked_signature(package, game, signing_key_text, signature_text);
  if (!version) return std::unexpected(std::move(version.error()));
  if (auto older = older_package_refusal(*version, floor)) return std::unexpected(std::move(*older));

  std::error_code error;
  if (is_mz(first_two_bytes(package))) {
    // The package is the installer itself.
    files::make_folders(extraction_folder, error);
    if (error) return std::unexpected(fmt::format("dossier temporaire impossible : {}", files::cause_text(error)));
    fs::rename(package, extraction_folder / (game + "-setup.exe"), error);
    if (error)
      return std::unexpected(fmt::format("installateur du mod impossible à préparer : {}", files::cause_text(error)));
  } else {
    packages::ExtractLimits limits;
    limits.max_entries = 10'000;
    limits.max_total_bytes = 4'294'967'296;
    auto extracted = packages::extract_zip(package, extraction_folder, nullptr, {}, limits);
    if (!extracted) {
      const auto& failure = extracted.error();
      if (failure.kind == packages::ExtractFailureKind::staging) {
        return std::unexpected(fmt::format("dossier temporaire impossible : {}", failure.detail));
      }
      if (failure.kind == packages::ExtractFailureKind::write ||
          failure.kind == packages::ExtractFailureKind::create_file) {
        return std::unexpected(fmt::format("extraction impossible : {}", failure.detail));
      }
      return refuse(extract_refusal(failure.kind));
    }
    fs::remove(package, error);
  }

  std::vector<std::pair<std::string, fs::path>> candidates;
  fs::directory_iterator it(extraction_folder, error);
  if (error) return std::unexpected(fmt::format("dossier temporaire illisible : {}", files::cause_text(error)));
  for (; it != fs::directory_iterator(); it.increment(error)) {
    const fs::file_status status = it->symlink_status(error);
    if (error || !fs::is_regular_file(status)) continue;
    const std::string name = it->path().filename().string();
    if (has_exe_extension(name)) candidates.emplace_back(ascii_lower(name), it->path());
  }
  if (error) return std::unexpected(fmt::format("dossier temporaire illisible : {}", files::cause_text(error)));
  std::ranges::stable_sort(candidates, {}, &std::pair<std::string, fs::path>::first);
  if (candidates.empty()) return refuse(kNoInstaller);
  const fs::path& installer = candidates.front().second;
  const auto head = first_two_bytes(installer);
  if (!head) return refuse(kInstallerUnreadable);
  if (!is_mz(head)) return refuse(kNotAnInstaller);
  return VerifiedPackage{std::move(*version), installer};
}

}  // namespace trovalen::mods
