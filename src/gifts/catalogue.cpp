#include "gifts/catalogue.h"

#include "base/logging.h"
#include "base/text.h"
#include "gifts/image_urls.h"

#include <fmt/format.h>

#include <shared_mutex>
#include <system_error>
#include <unordered_map>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntries = 2000;
constexpr std::size_t kMaxNameChars = 64;

constexpr auto gifts_log = logging::logger<"trovalen_app::gifts">;

constexpr auto cache_log = logging::logger<"trovalen_app::gifts::cache">;

// U+0000 to U+001F and U+007F to U+009F.
bool is_c0_or_c1(std::string_view text, std::size_t at, std::size_t& length) {
  const auto b0 = static_cast<unsigned char>(text[at]);
  if (b0 < 0x20 || b0 == 0x7F) {
    length = 1;
    return true;
  }
  if (b0 == 0xC2 && at + 1 < text.size()) {
    const auto b1 = static_cast<unsigned char>(text[at + 1]);
    if (b1 >= 0x80 && b1 <= 0x9F) {
      length = 2;
      return true;
    }
  }
  return false;
}

// Deletes leftovers of interrupted writes: "<prefix>...tmp" regular files of one folder.
std::size_t remove_temporary_files(const fs::path& folder, std::string_view prefix) {
  std::size_t removed = 0;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return 0;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::error_code status_error;
    if (it->symlink_status(status_error).type() != fs::file_type::regular || status_error) continue;
    const std::string name = it->path().filename().string();
    if (!name.starts_with(prefix) || !name.ends_with(".tmp")) continue;
    std::error_code remove_error;
    if (fs::remove(it->path(), remove_error) && !remove_error) ++removed;
  }
  return removed;
}

// Moves an unreadable gifts.json to gifts.json.bad (replacing an older one). False, with the
// rename's reason logged, when it stays where it is.
bool set_cache_aside(const fs::path& folder) {
  if (auto moved = set_cache_file_aside(folder); !moved) {
    cache_log().warn("gifts.json illisible non mis de côté : {}", moved.error().detail);
    return false;
  }
  return true;
}

// Attaches a stored picture to its entry when the file is this gift's, within the size limit,
// and holds the kind its name promises. Nothing happens otherwise; the file stays.
void adopt_image(const fs::path& folder, GiftEntry& entry, const std::string& file_name) {
  auto path = gift_image_path(folder, entry.id, file_name);
  if (!path) return;
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path->first, ec);
  if (ec || size > kMaxGiftImageBytes) return;
  auto bytes = files::read_file(path->first);
  if (!bytes || bytes->size() > kMaxGiftImageBytes) return;
  auto kind = sniff_image_kind(*bytes);
  if (!kind || *kind != path->second) return;
  entry.image = image_data_url(*kind, *bytes);
  entry.image_file = file_name;
  entry.image_bytes = bytes->size();
}

struct CacheRead {
  std::optional<CacheFile> file;
  bool kept_in_place = false;  // unreadable and still at its place
};

CacheRead read_cache(const fs::path& folder) {
  CacheRead result;
  const fs::path path = folder / kCacheFileName;
  std::string error;
  auto bytes = files::read_file(path);
  if (!bytes) {
    // No file (or no gifts folder at all): an empty cache, silently.
    if (bytes.error().kind == files::FileErrorKind::not_found || bytes.error().code == std::errc::not_a_directory) {
      return result;
    }
    error = bytes.error().detail;
  } else if (auto parsed = parse_cache_file(*bytes); !parsed) {
    error = parsed.error();
  } else if (parsed->version != 1) {
    error = fmt::format("version de cache inconnue {}", parsed->version);
  } else {
    result.file = std::move(*parsed);
    return result;
  }
  // Whatever made it unreadable, the file is moved out of the way before anything can be
  // saved over it; one that cannot be moved is never overwritten during this run.
  if (set_cache_aside(folder)) {
    gifts_log().warn("cache des cadeaux illisible ({}), mis de côté : {}", folder.string(), error);
  } else {
    result.kept_in_place = true;
    gifts_log().warn("cache des cadeaux illisible ({}), laissé en place et protégé de l'écriture : {}", folder.string(),
                     error);
  }
  return result;
}

}  // namespace

std::string_view gift_source_name(GiftSource source) noexcept {
  switch (source) {
    case GiftSource::fallback: return "fallback";
    case GiftSource::cache: return "cache";
    case GiftSource::zeza: return "zeza";
  }
  return "fallback";
}

std::string_view gift_reason_name(GiftReason reason) noexcept {
  return reason == GiftReason::zeza ? "zeza" : "refresh";
}

GiftCatalogue::GiftCatalogue() = default;

GiftCatalogue::~GiftCatalogue() { wake_tx.close(); }

std::string clean_gift_name(std::string_view name) {
  std::string kept;
  kept.reserve(name.size());
  for (std::size_t i = 0; i < name.size();) {
    std::size_t length = 0;
    if (is_c0_or_c1(name, i, length)) {
      i += length;
      continue;
    }
    kept.push_back(name[i]);
    ++i;
  }
  std::string_view trimmed = trim_white_space(kept);
  std::size_t chars = 0;
  std::size_t end = 0;
  for (; end < trimmed.size(); ++end) {
    const auto byte = static_cast<unsigned char>(trimmed[end]);
    if ((byte & 0xC0) != 0x80) {
      if (chars == kMaxNameChars) break;
      ++chars;
    }
  }
  return std::string(trimmed.substr(0, end));
}

bool upsert_gift(GiftEntries& entries, const SeenGift& gift, GiftSource source) {
  if (gift.id == 0) return false;
  std::string name = clean_gift_name(gift.name);
  auto it = entries.find(gift.id);
  std::optional<std::string> image_url;
  if (gift.image_url) {
    // A live sends the same gift's picture again and again: an address the entry already keeps
    // gives the entry the same picture whether or not it is checked again (a parse of the address
    // at every gift), so only a new one is checked.
    const std::string_view trimmed = trim_white_space(*gift.image_url);
    const bool kept = it != entries.end() && it->second.image_url && *it->second.image_url == trimmed;
    if (kept || check_cdn_download_url(false, *gift.image_url)) image_url = std::string(trimmed);
  }

  if (it == entries.end()) {
    if (entries.size() >= kMaxEntries) return false;
    GiftEntry entry;
    entry.name = std::move(name);
    entry.image_url = std::move(image_url);
    entry.id = gift.id;
    entry.effect_id = gift.effect_id;
    entry.diamonds = gift.diamonds;
    entry.streakable = gift.streakable;
    entry.audio = gift.audio;
    entry.source = source;
    entries.emplace(gift.id, std::move(entry));
    return true;
  }

  GiftEntry& entry = it->second;
  const GiftEntry before = entry;
  if (source >= entry.source) {
    if (!name.empty()) entry.name = std::move(name);
    if (gift.diamonds != 0) entry.diamonds = gift.diamonds;
    entry.streakable = gift.streakable;
    if (image_url) entry.image_url = std::move(image_url);
    if (gift.effect_id != 0) entry.effect_id = gift.effect_id;
    if (gift.audio) entry.audio = true;
    entry.source = source;
  } else {
    if (entry.name.empty()) entry.name = std::move(name);
    if (entry.diamonds == 0) entry.diamonds = gift.diamonds;
    if (!entry.image_url) entry.image_url = std::move(image_url);
    if (entry.effect_id == 0) entry.effect_id = gift.effect_id;
    if (gift.audio) entry.audio = true;
  }
  return entry.name != before.name || entry.diamonds != before.diamonds || entry.streakable != before.streakable ||
         entry.effect_id != before.effect_id || entry.audio != before.audio || entry.image_url != before.image_url ||
         entry.source != before.source;
}

void GiftAliasIndex::update(const GiftEntries& entries) {
  std::unique_lock lock(mutex_);
  for (const auto& [id, entry] : entries) {
    if (const auto old = by_id_.find(id); old != by_id_.end()) {
      const auto ids = by_alias_.find(std::pair(old->second.name_key, old->second.diamonds));
      if (ids != by_alias_.end() && ids->second.erase(id) == 1 && ids->second.empty()) by_alias_.erase(ids);
    }
    std::string key = to_lower_unicode(trim_white_space(entry.name));
    if (!key.empty() && entry.diamonds != 0) {
      by_alias_[std::pair(key, entry.diamonds)].insert(id);
      by_id_.insert_or_assign(id, GiftAlias{std::move(key), entry.diamonds});
    } else {
      by_id_.erase(id);
    }
  }
}

std::optional<GiftAlias> GiftAliasIndex::find(std::uint64_t id) const {
  std::shared_lock lock(mutex_);
  auto it = by_id_.find(id);
  if (it == by_id_.end()) return std::nullopt;
  return it->second;
}

bool GiftAliasIndex::same_gift(std::uint64_t a, std::uint64_t b) const {
  if (a == b) return true;
  std::shared_lock lock(mutex_);
  auto first = by_id_.find(a);
  auto second = by_id_.find(b);
  return first != by_id_.end() && second != by_id_.end() && first->second == second->second;
}

std::vector<std::uint64_t> GiftAliasIndex::ids_of(const GiftAlias& alias) const {
  std::shared_lock lock(mutex_);
  const auto found = by_alias_.find(std::pair(alias.name_key, alias.diamonds));
  if (found == by_alias_.end()) return {};
  return {found->second.begin(), found->second.end()};
}

std::uint64_t gift_count(const GiftCatalogue& catalogue) {
  return catalogue.entries.with([](const GiftEntries& entries) { return static_cast<std::uint64_t>(entries.size()); });
}

std::optional<std::string> gift_image_data_url(const GiftCatalogue& catalogue, std::uint64_t id) {
  return catalogue.entries.with([id](const GiftEntries& entries) -> std::optional<std::string> {
    auto it = entries.find(id);
    if (it == entries.end()) return std::nullopt;
    return it->second.image;
  });
}

std::shared_ptr<GiftCatalogue> load_gift_catalogue(std::optional<fs::path> folder,
                                                   std::shared_ptr<GiftImageFetcher> image_fetcher,
                                                   std::shared_ptr<GiftListFetcher> list_source,
                                                   std::function<void(const GiftsUpdated&)> on_updated,
                                                   GiftCatalogueOptions options) {
  GiftEntries entries;

  // The built-in list, at the lowest rank.
  if (auto fallback = parse_fallback_gifts_text(options.fallback_text); !fallback) {
    gifts_log().error("liste de cadeaux intégrée illisible : {}", fallback.error());
  } else {
    for (FallbackEntry& item : *fallback) {
      upsert_gift(entries, item.gift, GiftSource::fallback);
      if (auto it = entries.find(item.gift.id); it != entries.end()) it->second.image = std::move(item.image);
    }
  }

  std::optional<std::int64_t> updated_at_ms;
  bool kept_in_place = false;
  if (folder) {
    std::size_t removed = remove_temporary_files(*folder, "gifts.json.");
    removed += remove_temporary_files(*folder / kImagesFolderName, "");
    if (removed > 0) {
      cache_log().info("cache des cadeaux : {} fichier(s) temporaire(s) orphelin(s) supprimé(s)", removed);
    }

    CacheRead cache = read_cache(*folder);
    kept_in_place = cache.kept_in_place;
    if (cache.file) {
      updated_at_ms = cache.file->updated_at_ms;
      for (const CachedGift& cached : cache.file->gifts) {
        SeenGift seen;
        seen.name = cached.name;
        seen.image_url = cached.image_url;
        seen.id = cached.id;
        seen.effect_id = cached.effect_id;
        seen.diamonds = cached.diamonds;
        seen.streakable = cached.streakable;
        seen.audio = cached.audio;
        upsert_gift(entries, seen, cached.confirmed ? GiftSource::cache : GiftSource::fallback);
        auto it = entries.find(cached.id);
        if (it == entries.end()) continue;
        it->second.last_seen = std::max(it->second.last_seen, cached.last_seen);
        if (cached.image_file) adopt_image(*folder, it->second, *cached.image_file);
      }
    }
  }

  auto catalogue = std::make_shared<GiftCatalogue>();
  catalogue->aliases.update(entries);
  catalogue->entries.replace(std::move(entries));
  catalogue->updated_at_ms.replace(updated_at_ms);
  catalogue->folder = std::move(folder);
  catalogue->wake_rx.replace(catalogue->wake_tx);
  catalogue->image_fetcher = std::move(image_fetcher);
  catalogue->list_source = std::move(list_source);
  catalogue->on_updated.set(std::move(on_updated));
  catalogue->on_progress.set([](std::uint64_t, std::uint64_t) {});
  catalogue->blocking = std::move(options.blocking);
  catalogue->clock = options.clock ? std::move(options.clock) : std::make_shared<SystemClock>();
  catalogue->timings = options.timings;
  catalogue->unreadable_cache_in_place.replace(kept_in_place);
  return catalogue;
}

}  // namespace trovalen::gifts
