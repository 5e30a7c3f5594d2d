// What the voice folder must hold: the two packs of the catalogue (their names and licences as the
// speech page shows them), the manifest of every file with its size and SHA-256 digest, and the
// pack table that says which packs are installed, where the voice folder is and whether a check
// or download still runs. The engines ask the pack table before every synthesis.
#pragma once

#include "base/locked.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::voice_packs {

inline constexpr std::string_view kSupertonicPack = "supertonic-3";
inline constexpr std::string_view kPiperPack = "piper-fr-mls";

// One pack of the catalogue; its id is also its folder in the voice folder.
struct VoicePack {
  std::string_view id;
  std::string_view name;
  std::string_view summary;
  std::string_view licence;
};

// The catalogue, in the order of the pack table's slots and of the speech page's list.
inline constexpr std::array<VoicePack, 2> kVoicePacks = {
    VoicePack{kSupertonicPack, "Supertonic 3",
              "10 voix naturelles (5 femmes, 5 hommes), multilingues. Calcul sur le processeur du PC.",
              "Modèle : OpenRAIL-M (Supertone), avec restrictions d'usage. Moteur : ONNX Runtime (MIT, Microsoft)."},
    VoicePack{kPiperPack, "Voix Piper (français)",
              "6 voix françaises (3 femmes, 3 hommes) du modèle MLS, légères et rapides.",
              "Voix : MLS (CC-BY 4.0). Moteur : Piper (MIT) avec espeak-ng (GPL-3, programme séparé)."},
};

using Sha256 = std::array<std::uint8_t, 32>;

// One file of the voice folder.
struct VoicePackFile {
  std::string path;  // relative to the voice folder, "/" between components
  std::uint64_t size = 0;
  Sha256 sha256{};
};

// Every file of the voice folder, in strictly increasing byte order of their paths.
struct VoiceManifest {
  std::vector<VoicePackFile> files;
  std::uint32_t version = 1;

  // The index of the entry at `path` (found by bisection); none when the manifest has none.
  [[nodiscard]] std::optional<std::size_t> find(std::string_view path) const;
  // The sum of every entry's size.
  [[nodiscard]] std::uint64_t total_bytes() const;
};

// Whether a path may stand in a manifest: 1 to 200 bytes of "/"-separated components of 1 to 100
// bytes, each made of ASCII letters, digits, spaces and "!-._", not starting with "." or a space
// and not ending with a space.
[[nodiscard]] bool is_manifest_path(std::string_view path);

// A manifest of `files` once it passes the rules: not empty ("manifeste des voix invalide"), every
// path allowed and after the one before ("manifeste des voix : chemin refusé (<path>)").
[[nodiscard]] std::expected<VoiceManifest, std::string> make_voice_manifest(std::vector<VoicePackFile> files,
                                                                            std::uint32_t version);

// What the build carries of the maker's voice packs (the TROVALEN_VOICE_MANIFEST setting): the
// manifest and the content server's host. None for a build without them: then nothing is
// downloaded and the voices stay absent. A carried manifest that breaks the rules is a fault of
// the build and stops the process with its text.
struct BuiltinVoicePacks {
  std::shared_ptr<const VoiceManifest> manifest;
  std::string content_host;
};
[[nodiscard]] const std::optional<BuiltinVoicePacks>& builtin_voice_packs();

// Reads manifest data in the form the build setting carries: lines "version <n>", "host <name>"
// and "<64 hex digits> <size> <path>" (the path runs to the end of the line), blank lines and
// lines starting with "#" skipped. The error says which line is wrong.
[[nodiscard]] std::expected<BuiltinVoicePacks, std::string> parse_voice_pack_data(std::string_view text);

// Whether one pack is in place: all its manifest files found correct by the last verification.
struct PackState {
  bool installed = false;
  std::uint64_t installed_bytes = 0;  // the sum of its files' sizes when installed, else 0
};

// The process's pack table: made once at start-up, shared by the engines, the download and the
// speech commands.
class PackTable {
 public:
  // Removes `temp_folder` with everything in it (failures ignored); both packs not installed,
  // `packs_busy` set.
  PackTable(std::optional<std::filesystem::path> voices_dir, std::filesystem::path temp_folder);

  // Whether the pack of that id is installed; false for any other id.
  [[nodiscard]] bool voice_pack_state(std::string_view pack) const;
  [[nodiscard]] PackState pack_state(std::string_view pack) const;
  // The pack's folder: the voice folder joined with the id, or the id alone without a voice folder.
  [[nodiscard]] std::filesystem::path pack_dir(std::string_view pack) const;

  [[nodiscard]] const std::optional<std::filesystem::path>& voices_dir() const { return voices_dir_; }
  // Where Piper writes its sound files.
  [[nodiscard]] const std::filesystem::path& temp_folder() const { return temp_folder_; }

  // Set until a check run ends well: meanwhile a pack not installed is said to be downloading.
  std::atomic<bool> packs_busy{true};

  // Recomputes both packs from one flag per manifest entry, in manifest order (the licence
  // texts belong to no pack).
  void update_pack_states(const VoiceManifest& manifest, std::span<const std::uint8_t> ok);

 private:
  std::optional<std::filesystem::path> voices_dir_;
  std::filesystem::path temp_folder_;
  Locked<std::array<PackState, kVoicePacks.size()>> states_;
};

// Whether the missing file at index `a` is fetched before the one at `b`: the Piper files first,
// then the licence texts, then the rest, each group in manifest order.
[[nodiscard]] bool pack_file_order(const VoiceManifest& manifest, std::size_t a, std::size_t b);

}  // namespace trovalen::voice_packs
