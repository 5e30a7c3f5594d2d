// The index of the collaborators' catalogue ("index.json"): its records, its reading (any key
// given twice anywhere in it, inside a game's catalogue entry or download entry included, refuses
// the whole index), the reading of the installed copy and the list of card digests it names.
#pragma once

#include <boost/json/value.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace trovalen::game_packs {

// One collaborator's game of the index.
struct IndexEntry {
  std::string game;
  std::string auteur;
  std::string version;
  std::string carte;
  boost::json::value catalog;  // read by the registration; null is a present value
  std::optional<std::string> carte_sha256;
  std::optional<boost::json::value> telechargement;
};

struct CollabIndex {
  std::uint32_t format = 0;
  std::uint64_t version = 0;  // the catalogue's sequence number
  std::vector<IndexEntry> jeux;
};

// The longest index text.
inline constexpr std::size_t kIndexMaxBytes = 8'388'608;

// Nothing when the text is not an index (every failure is total).
[[nodiscard]] std::optional<CollabIndex> parse_index(std::string_view text);

// The installed "index.json" of the catalogue folder; nothing (after a warning, except for a
// missing file) when it is too large, does not read or is of a format other than 1.
[[nodiscard]] std::optional<CollabIndex> read_installed_index(const std::filesystem::path& catalogue_folder);

// The (game id, card digest) pairs of the entries whose id is a collaborator game id and whose
// `carte_sha256` is a digest text, in file order; empty for a text that does not read.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> card_digests(std::string_view index_text);

}  // namespace trovalen::game_packs
