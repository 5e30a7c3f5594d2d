// The program's one in-memory table of the platform's gifts (name, price, streakable flag,
// picture, and how far each can be trusted), the merge through which every gift enters it, the
// catalogue's alias index that lets the rules treat two ids of one gift as the same, and the
// start-up load from the built-in list and the cache folder.
#pragma once

#include "async/channel.h"
#include "async/semaphore.h"
#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/hook_slot.h"
#include "base/locked.h"
#include "gifts/catalogue_types.h"
#include "gifts/gift_files.h"
#include "gifts/internal/fallback_gifts.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace trovalen::gifts {

namespace asio = boost::asio;

// A downloaded picture and its format.
struct FetchedImage {
  std::string bytes;
  ImageKind kind = ImageKind::png;
};

// The download of one gift picture by address; the error is a French text.
class GiftImageFetcher {
 public:
  virtual ~GiftImageFetcher() = default;
  virtual asio::awaitable<std::expected<FetchedImage, std::string>> fetch_gift_image(std::string url) = 0;
};

// The platform's gift list: the gifts, nothing when the source is switched off, or a French
// error text.
using GiftListAnswer = std::expected<std::optional<std::vector<SeenGift>>, std::string>;

// Fetches the platform's current gift list, for the live room of `user_name` when given.
class GiftListFetcher {
 public:
  virtual ~GiftListFetcher() = default;
  virtual asio::awaitable<GiftListAnswer> fetch_gift_list(std::optional<std::string> user_name) = 0;
};

// The catalogue's timers, with their shipped values.
struct GiftTimings {
  std::chrono::milliseconds refresh_period{std::chrono::hours(24)};  // between complete refreshes
  // Waits after an incomplete refresh: the first, the second, then every further one.
  std::array<std::chrono::milliseconds, 3> retry_delays{std::chrono::minutes(5), std::chrono::minutes(10),
                                                        std::chrono::minutes(30)};
  std::chrono::milliseconds learn_wait{1000};        // grace time of the learning task after a wake-up
  std::chrono::milliseconds progress_interval{250};  // at most one progress event this often
};

// What the alias index holds for one gift id: its trimmed, lower-cased name and its price.
struct GiftAlias {
  std::string name_key;
  std::uint32_t diamonds = 0;
  friend bool operator==(const GiftAlias&, const GiftAlias&) = default;
};

// The gift ids that stand for one gift, by name and price; read by many, rebuilt from the
// entries when they change. Behind its own lock.
class GiftAliasIndex {
 public:
  // Rebuilds the index from the entries (under the entries lock): gifts with a name and a price
  // are indexed, the others removed.
  void update(const GiftEntries& entries);

  // The alias of a gift id, if the index holds one.
  [[nodiscard]] std::optional<GiftAlias> find(std::uint64_t id) const;

  // Whether two gift ids stand for the same gift: equal ids, or equal name keys and prices.
  [[nodiscard]] bool same_gift(std::uint64_t a, std::uint64_t b) const;

  // Every gift id the index holds for an alias, ascending.
  [[nodiscard]] std::vector<std::uint64_t> ids_of(const GiftAlias& alias) const;

 private:
  mutable std::shared_mutex mutex_;
  std::unordered_map<std::uint64_t, GiftAlias> by_id_;
  std::map<std::pair<std::string, std::uint32_t>, std::set<std::uint64_t>> by_alias_;  // (name key, price)
};

// An empty message that wakes the live learning task.
struct GiftWake {};

// The shared gift catalogue. Each lock guards only its own field; when several are needed,
// `failed_image_urls` comes before `entries`, and `entries` before the alias index.
class GiftCatalogue {
 public:
  GiftCatalogue();
  ~GiftCatalogue();  // closes the wake-up channel, which ends the learning task
  GiftCatalogue(const GiftCatalogue&) = delete;
  GiftCatalogue& operator=(const GiftCatalogue&) = delete;

  std::shared_ptr<GiftImageFetcher> image_fetcher;
  std::shared_ptr<GiftListFetcher> list_source;
  HookSlot<void(const GiftsUpdated&)> on_updated;                       // emits gifts_updated
  HookSlot<void(std::uint64_t done, std::uint64_t total)> on_progress;  // emits gifts_progress
  async::Channel<GiftWake> wake_tx{1};
  async::Semaphore refresh_guard{1};  // held by the one refresh that runs; only ever tried
  Locked<GiftEntries> entries;
  GiftAliasIndex aliases;                       // follows `entries`
  std::optional<std::filesystem::path> folder;  // the gifts folder; none: nothing is written
  std::uint64_t max_saved_gifts = 2000;
  std::uint64_t max_saved_image_bytes = 41'943'040;
  Locked<std::optional<std::int64_t>> updated_at_ms;
  Locked<std::unordered_set<std::string>> failed_image_urls;
  Locked<std::optional<async::Channel<GiftWake>>> wake_rx;  // taken once by the learning task
  async::Semaphore image_lock{1};                           // serialises image passes and cache saves

  // Where file work runs (the runtime's blocking pool); inline when empty.
  asio::any_io_executor blocking;
  std::shared_ptr<const Clock> clock;
  GiftTimings timings;
  // An unreadable gifts.json that could not be set aside stays where it is, and no save may
  // overwrite it; saves try to set it aside again first.
  Locked<bool> unreadable_cache_in_place;
};

// Merges one gift into `entries` with the trust rank `source`: an equal or better rank leads, a
// lower one only fills gaps. True when the map changed. Id 0 is dropped; a new id is dropped
// once the map holds 2,000 entries. The caller holds the entries lock (or owns the map).
bool upsert_gift(GiftEntries& entries, const SeenGift& gift, GiftSource source);

// The name as the catalogue keeps it: control characters removed, trimmed, at most 64
// characters.
[[nodiscard]] std::string clean_gift_name(std::string_view name);

// What the load takes besides the services.
struct GiftCatalogueOptions {
  asio::any_io_executor blocking;
  std::shared_ptr<const Clock> clock;  // the system clock when empty
  GiftTimings timings;
  std::string_view fallback_text = fallback_gifts_text();
};

// Builds the catalogue at start-up: the built-in list, then gifts.json and its pictures from
// `folder` (leftover temporary files are deleted first; an unreadable cache is set aside). Never
// fails; problems are logged and leave a smaller catalogue. No network.
std::shared_ptr<GiftCatalogue> load_gift_catalogue(std::optional<std::filesystem::path> folder,
                                                   std::shared_ptr<GiftImageFetcher> image_fetcher,
                                                   std::shared_ptr<GiftListFetcher> list_source,
                                                   std::function<void(const GiftsUpdated&)> on_updated,
                                                   GiftCatalogueOptions options = {});

// Entries in the catalogue now.
[[nodiscard]] std::uint64_t gift_count(const GiftCatalogue& catalogue);

// A copy of the picture the catalogue keeps for a gift (a data URL, as the cache and the
// downloads make it); nothing for an unknown gift or one without a picture. Never fetches.
[[nodiscard]] std::optional<std::string> gift_image_data_url(const GiftCatalogue& catalogue, std::uint64_t id);

// Runs blocking work on the catalogue's pool (inline when it has none).
template <class F>
asio::awaitable<std::invoke_result_t<F&>> run_file_work(const GiftCatalogue& catalogue, F work) {
  if (!catalogue.blocking) co_return work();
  co_return co_await async::spawn_blocking(catalogue.blocking, std::move(work));
}

}  // namespace trovalen::gifts
