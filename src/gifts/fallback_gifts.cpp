#include "gifts/internal/fallback_gifts.h"

#include "base/json_mapping.h"
#include "gifts/internal/record_reader.h"

#include <fmt/format.h>

#include <array>
#include <unordered_set>

namespace trovalen::gifts {
namespace {

using json::Json;

// Prices in diamonds; within one price the gifts go by lower-cased name.
constexpr std::string_view kFallbackGiftsJson = R"({
  "precision": "approximatif",
  "note": "Liste de secours des cadeaux TikTok, générée depuis la liste officielle de TikTok en français (2026-10-31). Remplacée au lancement par la liste à jour de TikTok. Aucune image ni adresse d’image n’est embarquée : elles viennent de TikTok à l’exécution.",
  "generated_by": "src/gifts/fallback_gifts.cpp",
  "gifts": [
    {
      "id": 15578,
      "name": "Ailes d'ange",
      "diamonds": 1,
      "streakable": true
    },
    {
      "id": 5655,
      "name": "Rose",
      "diamonds": 1,
      "streakable": true
    },
    {
      "id": 6369,
      "name": "Lion",
      "diamonds": 29999,
      "streakable": true
    },
    {
      "id": 9072,
      "name": "TikTok Universe",
      "diamonds": 44999,
      "streakable": true
    },
    {
      "id": 9101,
      "name": "TikTok Universe",
      "diamonds": 44999,
      "streakable": true
    }
  ]
})";

constexpr std::array<std::string_view, 4> kImagePrefixes = {"data:image/png;base64,", "data:image/webp;base64,",
                                                            "data:image/jpeg;base64,", "data:image/gif;base64,"};

struct FallbackGift {
  std::uint64_t id = 0;
  std::string name;
  std::uint32_t diamonds = 0;
  bool streakable = false;
  std::optional<std::string> image;
  std::optional<std::string> image_url;
};

using internal::FieldReader;
using internal::into;
using internal::read_record;

json::Status read_gift(const Json& value, FallbackGift& gift) {
  const std::array<FieldReader, 6> fields = {{
      {"id", true, into(gift.id)},
      {"name", true, into(gift.name)},
      {"diamonds", true, into(gift.diamonds)},
      {"streakable", false, into(gift.streakable)},
      {"image", false, into(gift.image)},
      {"image_url", false, into(gift.image_url)},
  }};
  return read_record(value, fields);
}

json::Status read_file(const Json& value, std::vector<FallbackGift>& gifts) {
  std::function<json::Status(const Json&)> read_list = [&gifts](const Json& list) -> json::Status {
    const auto* array = list.if_array();
    if (!array) return std::unexpected(json::kind_mismatch("une liste", list));
    gifts.reserve(array->size());
    for (std::size_t i = 0; i < array->size(); ++i) {
      FallbackGift gift;
      if (auto status = read_gift((*array)[i], gift); !status) {
        status.error().in_index(i);
        return status;
      }
      gifts.push_back(std::move(gift));
    }
    return {};
  };
  const std::array<FieldReader, 1> fields = {{{"gifts", true, read_list}}};
  return read_record(value, fields);
}

}  // namespace

std::string_view fallback_gifts_text() noexcept { return kFallbackGiftsJson; }

std::expected<std::vector<FallbackEntry>, std::string> parse_fallback_gifts() {
  return parse_fallback_gifts_text(kFallbackGiftsJson);
}

std::expected<std::vector<FallbackEntry>, std::string> parse_fallback_gifts_text(std::string_view text) {
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  std::vector<FallbackGift> gifts;
  if (auto status = read_file(*parsed, gifts); !status) return std::unexpected(status.error().to_string());

  std::vector<FallbackEntry> entries;
  entries.reserve(gifts.size());
  std::unordered_set<std::uint64_t> seen;
  seen.reserve(gifts.size());
  for (FallbackGift& gift : gifts) {
    if (gift.id == 0 || !seen.insert(gift.id).second) {
      return std::unexpected(fmt::format("fallback: id {} nul ou en double", gift.id));
    }
    if (gift.image) {
      bool known = false;
      for (std::string_view prefix : kImagePrefixes) known = known || gift.image->starts_with(prefix);
      if (!known) return std::unexpected(fmt::format("fallback {}: image non reconnue", gift.id));
    }
    FallbackEntry entry;
    entry.gift.name = std::move(gift.name);
    entry.gift.image_url = std::move(gift.image_url);
    entry.gift.id = gift.id;
    entry.gift.diamonds = gift.diamonds;
    entry.gift.streakable = gift.streakable;
    entry.image = std::move(gift.image);
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace trovalen::gifts
