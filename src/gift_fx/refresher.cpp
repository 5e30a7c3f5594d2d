#include "gift_fx/refresher.h"

#include "base/logging.h"
#include "base/text.h"
#include "gift_fx/effect_store.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <limits>
#include <map>
#include <system_error>

namespace trovalen::gift_fx {

namespace asio = boost::asio;
namespace fs = std::filesystem;

namespace {

constexpr auto refresher_log = logging::logger<"trovalen_app::gift_fx">;

}  // namespace

UnusedCleanup remove_unused_effects(const fs::path& folder, std::chrono::system_clock::time_point now) {
  UnusedCleanup done;
  for (const std::uint64_t id : list_installed_effects(folder)) {
    struct stat info {};
    if (::lstat((folder / fmt::format("{}.json", id)).c_str(), &info) != 0) continue;
    const auto at = std::chrono::system_clock::time_point(std::chrono::seconds(info.st_mtim.tv_sec));
    if (at > now || now - at <= kUnusedEffectAge) continue;
    std::error_code error;
    const std::uintmax_t size = fs::file_size(folder / fmt::format("{}.mp4", id), error);
    done.bytes += error ? 0 : static_cast<std::uint64_t>(size);
    ++done.count;
    (void)remove_installed_effect(folder, id);
  }
  return done;
}

std::vector<std::uint64_t> effects_to_install(const MetaMap& entries, const std::vector<FxGift>& gifts,
                                              const std::function<bool(std::uint64_t)>& current,
                                              const std::map<std::uint64_t, std::string>& refused,
                                              std::int64_t now_ms) {
  std::map<std::uint64_t, std::uint32_t> price;
  for (const FxGift& gift : gifts) {
    if (gift.effect_id == 0) continue;
    auto [at, added] = price.emplace(gift.effect_id, gift.diamonds);
    if (!added) at->second = std::min(at->second, gift.diamonds);
  }
  std::vector<std::uint64_t> ids;
  for (const auto& [id, entry] : entries) {
    if (!entry.asset || current(id)) continue;
    // An archive refused before is not fetched again while the list still announces it.
    if (const auto was = refused.find(id); was != refused.end()) {
      const bool fresh = entry.at_ms <= now_ms && now_ms - entry.at_ms < kEffectFreshMs;
      if (fresh && entry.asset->md5 && ascii_iequals(*entry.asset->md5, was->second)) continue;
    }
    ids.push_back(id);
  }
  auto price_of = [&](std::uint64_t id) {
    const auto found = price.find(id);
    return found == price.end() ? std::numeric_limits<std::uint32_t>::max() : found->second;
  };
  std::stable_sort(ids.begin(), ids.end(), [&](std::uint64_t a, std::uint64_t b) {
    return std::pair(price_of(a), a) < std::pair(price_of(b), b);
  });
  return ids;
}

EffectRefresher::EffectRefresher(Parts parts) : parts_(std::move(parts)) {
  if (!parts_.wall_clock) parts_.wall_clock = [] { return std::chrono::system_clock::now(); };
}

void EffectRefresher::wake() const { (void)wake_.try_send(std::monostate{}); }

void EffectRefresher::start(const asio::any_io_executor& executor, async::CancellationToken token) {
  asio::co_spawn(executor, run(shared_from_this(), std::move(token)), asio::detached);
}

asio::awaitable<void> EffectRefresher::run(std::shared_ptr<EffectRefresher> self, async::CancellationToken token) {
  using namespace asio::experimental::awaitable_operators;
  auto loop = [](std::shared_ptr<EffectRefresher> refresher) -> asio::awaitable<void> {
    // The first wait leaves any wake-up for the wait after the first pass.
    asio::steady_timer timer(co_await asio::this_coro::executor);
    timer.expires_after(refresher->parts_.timings.first_wait);
    co_await timer.async_wait(asio::use_awaitable);
    for (;;) {
      const std::chrono::milliseconds next = co_await refresher->run_pass();
      const auto woken = co_await refresher->wake_.receive_until(std::chrono::steady_clock::now() + next);
      if (woken && !*woken) co_return;  // closed
    }
  };
  try {
    co_await (token.wait() || loop(self));
  } catch (const std::exception& error) {
    refresher_log().warn("animations TikTok : tâche de fond arrêtée ({})", error.what());
  }
  self->running_ = false;
}

void EffectRefresher::cleanup_if_due() {
  const auto now = std::chrono::steady_clock::now();
  if (last_cleanup_ && now - *last_cleanup_ < parts_.timings.cleanup_every) return;
  last_cleanup_ = now;
  const UnusedCleanup removed = remove_unused_effects(parts_.fx_dir, parts_.wall_clock());
  if (removed.count == 0) return;
  refresher_log().info("{} animation(s) TikTok inutilisée(s) depuis 60 jours supprimée(s) ({} Mo)", removed.count,
                       removed.bytes / 1'000'000);
  if (parts_.report) parts_.report(true);
}

asio::awaitable<bool> EffectRefresher::install_one(std::uint64_t id) {
  // A play or a preview goes first.
  auto ended = parts_.installer->interactive_ended().subscribe();
  while (parts_.installer->interactive_installs() > 0) {
    if (!co_await ended.changed()) break;
  }
  if (!parts_.settings->snapshot()->predownload_all) co_return true;  // switched off meanwhile: skipped
  const auto installed = co_await parts_.installer->ensure_effect_installed(id, false);
  co_return installed.has_value();
}

asio::awaitable<std::chrono::milliseconds> EffectRefresher::run_pass() {
  using namespace asio::experimental::awaitable_operators;
  const RefresherTimings& timings = parts_.timings;
  if (!parts_.settings->snapshot()->predownload_all) cleanup_if_due();

  std::vector<std::uint64_t> wanted;
  for (const FxGift& gift : parts_.list_gifts ? parts_.list_gifts() : std::vector<FxGift>{}) {
    if (gift.effect_id != 0) wanted.push_back(gift.effect_id);
  }
  if (auto refreshed = co_await parts_.cache->refresh(std::move(wanted)); !refreshed) {
    refresher_log().warn("liste des animations TikTok indisponible : {}", refreshed.error());
    co_return timings.failure_wait;
  }
  auto report = [this](bool forced) {
    if (parts_.report) parts_.report(forced);
  };
  if (!parts_.settings->snapshot()->predownload_all) {
    report(true);
    co_return timings.pass_wait;
  }
  const std::vector<std::uint64_t> ids = effects_to_install(
      parts_.cache->entries(), parts_.list_gifts ? parts_.list_gifts() : std::vector<FxGift>{},
      [installer = parts_.installer](std::uint64_t id) { return installer->installed_effect_is_current(id); },
      parts_.installer->refused_archives(), parts_.cache->now_ms());
  if (ids.empty()) {
    report(true);
    co_return timings.pass_wait;
  }

  running_ = true;
  report(true);
  // Two workers take the ids in order: at most two installations at once, started in that order.
  std::size_t next = 0;
  std::size_t failed = 0;
  auto worker = [&]() -> asio::awaitable<void> {
    while (next < ids.size()) {
      const std::uint64_t id = ids[next++];
      if (!co_await install_one(id)) ++failed;
    }
  };
  struct Running {
    std::atomic<bool>& flag;
    ~Running() { flag = false; }
  } mark{running_};
  co_await (worker() && worker());
  running_ = false;
  report(true);
  if (failed > 0) {
    refresher_log().warn("{} animation(s) TikTok non téléchargée(s), nouvel essai plus tard", failed);
    co_return timings.failure_wait;
  }
  co_return timings.pass_wait;
}

}  // namespace trovalen::gift_fx
