#include "gifts/refresh.h"

#include "async/channel.h"
#include "base/logging.h"
#include "gifts/image_download.h"
#include "gifts/internal/cache_save.h"

#include <fmt/format.h>

#include <vector>

namespace trovalen::gifts {
namespace {

constexpr auto refresh_log = logging::logger<"trovalen_app::gifts">;

std::int64_t now_ms(const GiftCatalogue& catalogue) { return static_cast<std::int64_t>(catalogue.clock->now_ms()); }

// The merge behind learn_gifts. `streak_known[i]` false: the source did not say whether gift i
// is streakable, so a known entry keeps its flag.
LearnCounts learn_batch(GiftCatalogue& catalogue, std::span<const SeenGift> gifts, std::span<const bool> streak_known,
                        bool from_zeza) {
  const std::int64_t now_s = now_ms(catalogue) / 1000;
  LearnCounts counts;
  catalogue.entries.with([&](GiftEntries& entries) {
    for (std::size_t i = 0; i < gifts.size(); ++i) {
      SeenGift gift = gifts[i];
      auto existing = entries.find(gift.id);
      const bool exists = existing != entries.end();
      if (from_zeza && exists && existing->second.source != GiftSource::fallback && !existing->second.name.empty()) {
        gift.name = existing->second.name;
      }
      if (exists && i < streak_known.size() && !streak_known[i]) gift.streakable = existing->second.streakable;
      const bool was_fallback = exists && existing->second.source == GiftSource::fallback;
      if (upsert_gift(entries, gift, GiftSource::zeza)) ++counts.changed;
      if (auto it = entries.find(gift.id); it != entries.end()) {
        it->second.last_seen = now_s;
        if (was_fallback && it->second.source == GiftSource::zeza) ++counts.replaced;
      }
    }
    if (counts.changed > 0) catalogue.aliases.update(entries);
  });
  return counts;
}

void notify(GiftCatalogue& catalogue, std::string message, std::uint64_t new_gifts, GiftReason reason, bool ok) {
  GiftsUpdated update;
  update.message = std::move(message);
  update.count = gift_count(catalogue);
  update.new_gifts = new_gifts;
  update.reason = reason;
  update.ok = ok;
  update.partial = false;
  catalogue.on_updated.call(update);
}

std::string join(const std::vector<std::string>& sentences) {
  std::string out;
  for (const std::string& sentence : sentences) {
    if (!out.empty()) out.push_back(' ');
    out += sentence;
  }
  return out;
}

// One run of the loop: the refresh when the guard is free, an incomplete outcome otherwise.
asio::awaitable<RefreshOutcome> guarded_refresh(std::shared_ptr<GiftCatalogue> catalogue) {
  auto permit = catalogue->refresh_guard.try_acquire();
  if (!permit) {
    RefreshOutcome busy;
    busy.message = "Rafraîchissement des cadeaux déjà en cours.";
    busy.count = gift_count(*catalogue);
    busy.ok = false;
    co_return busy;
  }
  co_return co_await refresh_gift_catalogue(std::move(catalogue), std::nullopt, std::move(*permit));
}

}  // namespace

LearnCounts learn_gifts(GiftCatalogue& catalogue, std::span<const SeenGift> gifts, bool from_zeza) {
  return learn_batch(catalogue, gifts, {}, from_zeza);
}

bool learn_zeza_gift(GiftCatalogue& catalogue, const ZezaGift& event) {
  SeenGift gift;
  gift.name = event.gift_name;
  gift.image_url = event.gift_image_url;
  gift.id = event.gift_id;
  gift.diamonds = event.diamonds;
  gift.streakable = event.streakable.value_or(false);
  const bool known[1] = {event.streakable.has_value()};
  LearnCounts counts = learn_batch(catalogue, std::span<const SeenGift>(&gift, 1), known, true);
  if (counts.changed == 0) return false;
  (void)catalogue.wake_tx.try_send(GiftWake{});  // a pending wake-up already covers this gift
  return true;
}

asio::awaitable<RefreshOutcome> refresh_gift_catalogue(std::shared_ptr<GiftCatalogue> catalogue,
                                                       std::optional<std::string> user_name,
                                                       async::Semaphore::Permit permit) {
  GiftCatalogue& cat = *catalogue;
  std::vector<std::string> sentences;
  bool ok = true;
  bool fetched = false;
  std::uint64_t new_gifts = 0;

  GiftListAnswer answer = std::optional<std::vector<SeenGift>>();
  if (cat.list_source) {
    auto fetch = cat.list_source->fetch_gift_list(std::move(user_name));
    answer = co_await std::move(fetch);
  }
  if (!answer) {
    sentences.push_back(
        fmt::format("Liste TikTok indisponible ({}) : cadeaux en cache / intégrés conservés.", answer.error()));
    ok = false;
  } else if (!*answer) {
    sentences.emplace_back("Liste TikTok non disponible : les cadeaux sont appris pendant vos lives.");
  } else {
    const std::vector<SeenGift>& list = **answer;
    cat.updated_at_ms.replace(std::max<std::int64_t>(now_ms(cat), 0));
    new_gifts = cat.entries.with([&](const GiftEntries& entries) {
      std::uint64_t fresh = 0;
      for (const SeenGift& gift : list) fresh += entries.contains(gift.id) ? 0 : 1;
      return fresh;
    });
    LearnCounts learned = learn_gifts(cat, list, false);
    fetched = true;
    std::string sentence = fmt::format("{} cadeau(x) reçu(s) de TikTok.", list.size());
    if (new_gifts > 0) sentence += fmt::format(" {} nouveau(x) cadeau(x) ajouté(s).", new_gifts);
    if (learned.replaced > 0) sentence += fmt::format(" {} cadeau(x) approximatif(s) remplacé(s).", learned.replaced);
    sentences.push_back(std::move(sentence));
  }

  ImagePassResult images;
  std::expected<void, std::string> final_save;
  {
    async::Semaphore::Permit image_permit = co_await cat.image_lock.acquire();
    if (fetched) {
      auto saved = co_await save_gift_cache(cat);
      if (!saved) refresh_log().warn("liste des cadeaux non enregistrée avant les images : {}", saved.error());
    }
    cat.failed_image_urls.with([](std::unordered_set<std::string>& failed) { failed.clear(); });
    images = co_await download_gift_images(catalogue, GiftReason::refresh);
    final_save = co_await save_gift_cache(cat);
  }

  if (images.downloaded > 0) sentences.push_back(fmt::format("{} image(s) téléchargée(s).", images.downloaded));
  if (images.failed > 0) sentences.push_back(fmt::format("{} image(s) indisponible(s).", images.failed));
  if (!final_save) {
    sentences.push_back(final_save.error());
    ok = false;
  }

  RefreshOutcome outcome;
  outcome.message = join(sentences);
  outcome.count = gift_count(cat);
  outcome.images_downloaded = images.downloaded;
  outcome.images_failed = images.failed;
  outcome.ok = ok;
  notify(cat, outcome.message, new_gifts, GiftReason::refresh, ok);
  permit.release();
  co_return outcome;
}

asio::awaitable<void> gift_refresh_loop(std::chrono::milliseconds period, std::shared_ptr<GiftCatalogue> catalogue,
                                        async::CancellationToken token) {
  std::size_t retry_attempts = 0;
  for (;;) {
    auto run = guarded_refresh(catalogue);
    std::optional<RefreshOutcome> outcome = co_await async::run_until_cancelled(token, std::move(run));
    if (!outcome) co_return;

    std::chrono::milliseconds delay = period;
    if (outcome->ok && outcome->images_failed == 0) {
      refresh_log().info("catalogue des cadeaux mis à jour : {}", outcome->message);
      retry_attempts = 0;
    } else {
      const auto& delays = catalogue->timings.retry_delays;
      delay = delays[std::min<std::size_t>(retry_attempts, delays.size() - 1)];
      ++retry_attempts;
      refresh_log().warn("catalogue des cadeaux incomplet ({}), nouvel essai dans {} min", outcome->message,
                         std::chrono::duration_cast<std::chrono::minutes>(delay).count());
    }
    if (!co_await async::sleep_for(token, delay)) co_return;
  }
}

asio::awaitable<void> gift_learning_task(std::weak_ptr<GiftCatalogue> weak, async::CancellationToken token) {
  std::optional<async::Channel<GiftWake>> wake;
  std::chrono::milliseconds learn_wait{};
  if (auto catalogue = weak.lock()) {
    wake = catalogue->wake_rx.take();
    learn_wait = catalogue->timings.learn_wait;
  }
  if (!wake) co_return;

  for (;;) {
    auto receive = wake->receive();
    std::optional<std::optional<GiftWake>> woken = co_await async::run_until_cancelled(token, std::move(receive));
    if (!woken || !*woken) co_return;  // cancelled, or the catalogue is gone
    if (!co_await async::sleep_for(token, learn_wait)) co_return;
    // The gifts learned during the grace time are served by this one pass.
    while (wake->size() > 0) {
      auto drain = wake->receive();
      (void)co_await std::move(drain);
    }

    std::shared_ptr<GiftCatalogue> catalogue = weak.lock();
    if (!catalogue) co_return;
    ImagePassResult images;
    std::expected<void, std::string> saved;
    {
      async::Semaphore::Permit image_permit = co_await catalogue->image_lock.acquire();
      images = co_await download_gift_images(catalogue, GiftReason::zeza);
      saved = co_await save_gift_cache(*catalogue);
    }
    std::string message = "Nouveaux cadeaux appris pendant le live.";
    if (images.downloaded > 0) message += fmt::format(" {} image(s) téléchargée(s).", images.downloaded);
    if (!saved) message += " " + saved.error();
    notify(*catalogue, std::move(message), 0, GiftReason::zeza, saved.has_value());
  }
}

}  // namespace trovalen::gifts
