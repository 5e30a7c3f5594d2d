// Keeping the catalogue up to date while the program runs: the refresh from the platform's
// list (at start-up, daily, and sooner after an incomplete one), the merge of gifts seen during
// a live, and the task that fetches their pictures and saves the cache after such gifts.
#pragma once

#include "async/cancellation_token.h"
#include "async/semaphore.h"
#include "gifts/catalogue.h"

#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace trovalen::gifts {

// What one refresh run did.
struct RefreshOutcome {
  std::string message;  // the French summary also sent in gifts_updated
  std::uint64_t count = 0;
  std::uint64_t images_downloaded = 0;
  std::uint64_t images_failed = 0;
  bool ok = true;  // false when the list fetch or the final save failed, or another run was going on
};

// What a merge of a batch did: entries added or changed, and approximate entries the platform
// has now confirmed.
struct LearnCounts {
  std::uint64_t changed = 0;
  std::uint64_t replaced = 0;
};

// Merges a batch at the platform's rank and marks every merged gift as seen now; one lock for the
// whole batch, the alias index rebuilt once when something changed. With `from_zeza` (a live
// gift), a name already confirmed by the list or the cache is kept.
LearnCounts learn_gifts(GiftCatalogue& catalogue, std::span<const SeenGift> gifts, bool from_zeza);

// One refresh run: fetch the list, merge it, fetch the missing pictures, save, and send one
// final gifts_updated. `permit` is the refresh guard's, released when the run ends.
asio::awaitable<RefreshOutcome> refresh_gift_catalogue(std::shared_ptr<GiftCatalogue> catalogue,
                                                       std::optional<std::string> user_name,
                                                       async::Semaphore::Permit permit);

// Refreshes at once, then after `period` following a complete run, or after the catalogue's
// retry delays following an incomplete one, until `token` is cancelled (a run under way is then
// abandoned).
asio::awaitable<void> gift_refresh_loop(std::chrono::milliseconds period, std::shared_ptr<GiftCatalogue> catalogue,
                                        async::CancellationToken token);

// Serves the wake-ups of the live learning: after a grace time it fetches the new pictures,
// saves the cache and sends gifts_updated with reason "zeza". Holds the catalogue only while
// serving; ends when the catalogue goes, when its wake-up channel was already taken, or when
// `token` is cancelled while it waits.
asio::awaitable<void> gift_learning_task(std::weak_ptr<GiftCatalogue> catalogue, async::CancellationToken token);

// The gift of a live gift event. A message that carried no gift description does not tell
// whether the gift is streakable: `streakable` is then empty and the catalogue keeps what it
// knows.
struct ZezaGift {
  std::uint64_t gift_id = 0;
  std::string gift_name;
  std::uint32_t diamonds = 0;  // per unit
  std::optional<bool> streakable;
  std::optional<std::string> gift_image_url;
};

// Learns a gift seen during the live and, when that changed the catalogue, wakes the learning
// task without waiting (a wake-up already pending covers it). True when the catalogue changed.
bool learn_zeza_gift(GiftCatalogue& catalogue, const ZezaGift& gift);

}  // namespace trovalen::gifts
