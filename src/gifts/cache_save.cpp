#include "gifts/internal/cache_save.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <tuple>
#include <utility>
#include <vector>

namespace trovalen::gifts {
namespace {

namespace fs = std::filesystem;

constexpr auto cache_save_log = logging::logger<"trovalen_app::gifts">;

struct SavedCopy {
  CachedGift gift;
  std::uint64_t image_bytes = 0;
};

struct Pruned {
  std::vector<CachedGift> kept;
  std::vector<std::pair<std::uint64_t, std::string>> removed_images;  // (id, file name)
};

// Keeps the most recently seen gifts within both limits; a smaller picture further down the
// list can still fit after a larger one was left out.
Pruned prune(std::vector<SavedCopy> copies, std::uint64_t max_gifts, std::uint64_t max_image_bytes) {
  std::sort(copies.begin(), copies.end(), [](const SavedCopy& a, const SavedCopy& b) {
    return std::tie(b.gift.last_seen, a.gift.id) < std::tie(a.gift.last_seen, b.gift.id);
  });
  Pruned out;
  std::uint64_t image_total = 0;
  for (SavedCopy& copy : copies) {
    const std::uint64_t bytes = copy.gift.image_file ? copy.image_bytes : 0;
    if (out.kept.size() < max_gifts && image_total + bytes <= max_image_bytes) {
      image_total += bytes;
      out.kept.push_back(std::move(copy.gift));
    } else if (copy.gift.image_file) {
      out.removed_images.emplace_back(copy.gift.id, *copy.gift.image_file);
    }
  }
  std::sort(out.kept.begin(), out.kept.end(), [](const CachedGift& a, const CachedGift& b) { return a.id < b.id; });
  return out;
}

std::string failure_text(std::string_view reason) {
  return fmt::format("Cache des cadeaux non enregistré : {}.", reason);
}

}  // namespace

asio::awaitable<std::expected<void, std::string>> save_gift_cache(GiftCatalogue& catalogue) {
  if (!catalogue.folder) co_return std::expected<void, std::string>();
  const fs::path folder = *catalogue.folder;

  // An unreadable gifts.json that could not be moved aside at start-up is never written over:
  // try to move it now, and save nothing while it stays.
  if (catalogue.unreadable_cache_in_place.snapshot()) {
    auto move_aside = [folder] { return set_cache_file_aside(folder); };
    std::expected<void, files::FileError> moved = co_await run_file_work(catalogue, std::move(move_aside));
    if (!moved) {
      co_return std::unexpected(
          failure_text(fmt::format("gifts.json illisible laissé en place ({})", moved.error().detail)));
    }
    cache_save_log().warn("cache des cadeaux illisible mis de côté : {}", (folder / "gifts.json.bad").string());
    catalogue.unreadable_cache_in_place.replace(false);
  }

  std::vector<SavedCopy> copies = catalogue.entries.with([](const GiftEntries& entries) {
    std::vector<SavedCopy> out;
    out.reserve(entries.size());
    for (const auto& [id, entry] : entries) {
      if (entry.source == GiftSource::fallback && !entry.image_file) continue;
      SavedCopy copy;
      copy.gift.id = entry.id;
      copy.gift.name = entry.name;
      copy.gift.diamonds = entry.diamonds;
      copy.gift.streakable = entry.streakable;
      copy.gift.confirmed = entry.source != GiftSource::fallback;
      copy.gift.image_url = entry.image_url;
      copy.gift.image_file = entry.image_file;
      copy.gift.last_seen = entry.last_seen;
      copy.gift.effect_id = entry.effect_id;
      copy.gift.audio = entry.audio;
      copy.image_bytes = entry.image_bytes;
      out.push_back(std::move(copy));
    }
    return out;
  });
  auto pruned =
      std::make_shared<Pruned>(prune(std::move(copies), catalogue.max_saved_gifts, catalogue.max_saved_image_bytes));
  const std::optional<std::int64_t> updated_at_ms = catalogue.updated_at_ms.snapshot();

  auto write = [folder, pruned, updated_at_ms]() -> std::expected<void, std::string> {
    for (const auto& [id, file] : pruned->removed_images) remove_gift_image(folder, id, file);
    return write_gift_cache_file(folder, pruned->kept, updated_at_ms);
  };
  std::expected<void, std::string> written;
  std::string worker_failure;
  try {
    written = co_await run_file_work(catalogue, std::move(write));
  } catch (const std::exception& e) {
    worker_failure = e.what();
  }

  // The pictures of the gifts left out are gone from disk; their entries keep the picture in
  // memory only.
  if (!pruned->removed_images.empty()) {
    catalogue.entries.with([&](GiftEntries& entries) {
      for (const auto& [id, file] : pruned->removed_images) {
        auto it = entries.find(id);
        if (it != entries.end() && it->second.image_file == file) {
          it->second.image_file.reset();
          it->second.image_bytes = 0;
        }
      }
    });
  }

  if (!worker_failure.empty()) co_return std::unexpected(failure_text(worker_failure));
  if (!written) {
    cache_save_log().warn("cache des cadeaux non enregistré : {}", written.error());
    co_return std::unexpected(failure_text(written.error()));
  }
  co_return std::expected<void, std::string>();
}

}  // namespace trovalen::gifts
