// The ZEZA Fest's records: the streamer's fest overlays (a rank card, a records board, a gift
// guide and the POP balls), the counters the gifts fill (points in all and per day, supporters,
// the senders and last donor of each fest gift, the balls' charge), the fest gifts themselves, and
// the rules that bring an overlay's settings back into their ranges.
#pragma once

#include <boost/unordered/unordered_flat_map.hpp>

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trovalen::livefest {

enum class FestKind : std::uint8_t { records, guide, pop, rang };
enum class FestColour : std::uint8_t { rose, cyan, fest };
enum class FestAlign : std::uint8_t { centre, droite, gauche };
enum class FestOrientation : std::uint8_t { colonne, ligne };
enum class FestShape : std::uint8_t { carree, aucune, ronde };
// Which gifts fill a ball: every gift, or the fest gifts only.
enum class FestCounting : std::uint8_t { tous, fest };

// The words of each enumeration, in the order of its values; any other word reads as the last.
inline constexpr std::array<std::string_view, 4> kKindNames = {"records", "guide", "pop", "rang"};
inline constexpr std::array<std::string_view, 3> kColourNames = {"rose", "cyan", "fest"};
inline constexpr std::array<std::string_view, 3> kAlignNames = {"centre", "droite", "gauche"};
inline constexpr std::array<std::string_view, 2> kOrientationNames = {"colonne", "ligne"};
inline constexpr std::array<std::string_view, 3> kShapeNames = {"carree", "aucune", "ronde"};
inline constexpr std::array<std::string_view, 2> kCountingNames = {"tous", "fest"};

[[nodiscard]] std::string_view kind_name(FestKind kind);
[[nodiscard]] std::string_view colour_name(FestColour colour);
[[nodiscard]] std::string_view align_name(FestAlign align);
[[nodiscard]] std::string_view orientation_name(FestOrientation orientation);
[[nodiscard]] std::string_view shape_name(FestShape shape);
[[nodiscard]] std::string_view counting_name(FestCounting counting);
// The kind a word names; any other word is the rank card.
[[nodiscard]] FestKind kind_of_word(std::string_view word);

// One fest overlay with its settings, in the order of its file.
struct FestOverlay {
  std::string key;  // 8 lower-case hexadecimal digits once normalised
  FestKind kind = FestKind::rang;
  std::string name;
  FestColour couleur = FestColour::fest;
  bool titre = true;
  FestAlign align = FestAlign::gauche;
  bool ecart = true;
  bool trait_progression = true;
  bool photos = true;
  bool annonce = true;
  std::string annonce_texte = "Nouveau record !";
  FestOrientation orientation = FestOrientation::ligne;
  FestShape forme = FestShape::ronde;
  std::uint16_t taille = 96;
  bool prix = true;
  bool donateur = true;
  std::uint64_t seuil = 2000;
  FestCounting comptes = FestCounting::fest;
  std::uint32_t multiplicateur = 1;
  bool anneau = true;
  std::uint32_t duree_victoire_s = 6;
  bool photo_gagnant = true;
  std::string message = "Bravo {pseudo}";
  std::vector<std::string> lots;
  friend bool operator==(const FestOverlay&, const FestOverlay&) = default;
};

// A viewer's points in one map (what the points count depends on the map).
struct Supporter {
  std::string nick;
  std::optional<std::string> avatar;
  std::uint64_t points = 0;
  friend bool operator==(const Supporter&, const Supporter&) = default;
};

// A viewer as the fest names one: platform user id, nick and picture.
struct FestViewer {
  std::string id;
  std::string nick;
  std::optional<std::string> avatar;
  friend bool operator==(const FestViewer&, const FestViewer&) = default;
};

// Supporters by platform user id. A flat table: a save walks some 150,000 entries of full maps,
// and nodes spread over the heap made it wait on memory at each one.
using SupporterMap = boost::unordered_flat_map<std::string, Supporter>;

// A POP ball: the points collected since its last burst, and who brought them.
struct Ball {
  std::uint64_t charge = 0;
  SupporterMap by;
  friend bool operator==(const Ball&, const Ball&) = default;
};

struct Counts {
  std::uint64_t total = 0;                                   // every point ever counted
  std::map<std::string, std::uint64_t> days;                 // points per local day "%Y-%m-%d"
  SupporterMap supporters;                                   // each viewer's points
  std::unordered_map<std::uint64_t, SupporterMap> senders;   // per fest gift: how many each viewer sent
  std::unordered_map<std::uint64_t, FestViewer> last_donor;  // per fest gift
  std::unordered_map<std::string, Ball> balls;               // per POP overlay key
  friend bool operator==(const Counts&, const Counts&) = default;
};

// What livefest.json holds.
struct FestFile {
  std::vector<FestOverlay> overlays;
  Counts counts;
  friend bool operator==(const FestFile&, const FestFile&) = default;
};

// ---- Limits ----------------------------------------------------------------------------------

inline constexpr std::size_t kMaxOverlays = 40;
inline constexpr std::size_t kMaxSupporters = 3000;  // per map
inline constexpr std::size_t kMaxDays = 120;
inline constexpr std::size_t kMaxLots = 12;
inline constexpr std::size_t kNameChars = 60;
inline constexpr std::size_t kLotChars = 60;
inline constexpr std::size_t kTextChars = 80;  // the record announcement and the winner's message
inline constexpr std::size_t kNickChars = 64;
inline constexpr std::size_t kSnapshotSupporters = 50;
inline constexpr std::uint64_t kRecordBannerMs = 6000;

// ---- The fest gifts --------------------------------------------------------------------------

struct FestGift {
  std::uint64_t id = 0;
  std::string_view name;  // when the gift catalogue does not know it
  std::uint32_t diamonds = 0;
};

// The ZEZA Fest's gifts, in their display order: their points count double.
inline constexpr std::array<FestGift, 8> kZezaFestGifts = {{
    {1444192, "ZEZA FEST 26", 1},
    {1444195, "Explorateur FEST", 99},
    {1444198, "Énergie FEST", 299},
    {1444186, "Musicien FEST", 1599},
    {1444188, "Danseur FEST", 1599},
    {1444204, "Spectacle FEST !", 2999},
    {1444208, "Univers FEST", 9999},
    {8503, "Faucon", 10999},
}};

[[nodiscard]] bool is_zeza_fest_gift(std::uint64_t gift_id) noexcept;

// ---- Overlays --------------------------------------------------------------------------------

// "Records du Fest", "Guide des cadeaux du Fest", "POP FEST" or "Rang du Fest".
[[nodiscard]] std::string_view default_name(FestKind kind);

// Whether a key has the stored form: exactly 8 characters 0-9 or a-f.
[[nodiscard]] bool is_overlay_key(std::string_view key) noexcept;

// A new key: 8 lower-case hexadecimal digits from the system's random generator.
[[nodiscard]] std::string new_overlay_key();

// The settings brought into their ranges and the texts cleaned (names at most 60 characters, the
// announcement and the message 80, each prize 60, at most 12 prizes, empty texts given their
// defaults); a key of another form is replaced by `new_key()`.
[[nodiscard]] FestOverlay normalize_overlay(FestOverlay overlay, std::string (*new_key)() = new_overlay_key);

// The overlays as the load keeps them: the first 40, each normalised, a key that an earlier
// overlay holds already drawn anew (two overlays of one key would share a ball, and deleting one
// would delete both).
[[nodiscard]] std::vector<FestOverlay> normalize_overlays(std::vector<FestOverlay> overlays,
                                                          std::string (*new_key)() = new_overlay_key);

// The overlay of a test key ("0000000a" rank, "0000000b" records, "0000000c" guide, "0000000d"
// POP), with its kind's default name and every default setting; none for any other key.
[[nodiscard]] std::optional<FestOverlay> livefest_demo_overlay(std::string_view key);

// ---- Supporters ------------------------------------------------------------------------------

// The entry with the most points; among equal points the smallest nick (byte order), then the
// smallest user id. None for an empty map.
[[nodiscard]] std::optional<std::pair<std::string, Supporter>> top_supporter(const SupporterMap& map);

// Adds `amount` (saturating) to the viewer's entry, created when missing, and refreshes its nick
// (and its picture when the viewer has one). Past 3,000 entries the entry with the fewest points
// goes, never the viewer's own nor `keep`'s.
void credit_supporter(SupporterMap& map, const FestViewer& viewer, std::uint64_t amount, std::string_view keep = {});

// The weighted draw of a ball: the entries with points, by user id in byte order; the first
// whose running sum passes `position` (a number below the sum of the points) wins, else the last.
// None without an entry with points.
[[nodiscard]] std::optional<Supporter> draw_winner(const SupporterMap& by, std::uint64_t position);

}  // namespace trovalen::livefest
