#include "gift_fx/effect_cache.h"

#include "async/spawn_blocking.h"
#include "base/json.h"
#include "base/jsonfile.h"
#include "base/logging.h"

#include <boost/json.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>

namespace trovalen::gift_fx {

namespace {

constexpr auto cache_log = logging::logger<"trovalen_app::gift_fx">;

std::int64_t wall_clock_ms() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return std::max<std::int64_t>(ms, 0);
}

bool fresh(const MetaEntry& entry, std::int64_t now_ms) {
  // Computed on signed values: an entry from the future is stale.
  const std::int64_t age = now_ms - entry.at_ms;
  return age >= 0 && age < kEffectFreshMs;
}

std::optional<std::uint64_t> unsigned_value(const boost::json::value* value) {
  if (value == nullptr) return std::nullopt;
  if (value->is_uint64()) return value->get_uint64();
  if (value->is_int64() && value->get_int64() >= 0) return static_cast<std::uint64_t>(value->get_int64());
  return std::nullopt;
}

std::optional<std::uint64_t> decimal_id(std::string_view text) {
  if (text.empty() || text.size() > 20) return std::nullopt;
  std::uint64_t id = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    if (id > (UINT64_MAX - digit) / 10) return std::nullopt;
    id = id * 10 + digit;
  }
  return id;
}

}  // namespace

std::string effect_list_text(const MetaMap& effects) {
  boost::json::object root;
  boost::json::object list;
  for (const auto& [id, entry] : effects) {
    boost::json::object e;
    e["at_ms"] = entry.at_ms;
    if (entry.asset) {
      boost::json::object a;
      a["id"] = id;
      if (entry.asset->md5) a["md5"] = *entry.asset->md5;
      a["url"] = entry.asset->url;
      a["size"] = entry.asset->size;
      e["asset"] = std::move(a);
    }
    list[std::to_string(id)] = std::move(e);
  }
  root["effects"] = std::move(list);
  return json::to_pretty(root);
}

std::expected<MetaMap, std::string> parse_effect_list(std::string_view text) {
  // The ids of "effects" are data: a repeated one takes the later entry.
  auto parsed = json::parse_strict(text, {.reject_duplicate_keys = true, .last_key_wins_depth = 2});
  if (!parsed) return std::unexpected(parsed.error().to_string());
  if (!parsed->is_object()) return std::unexpected(std::string("objet attendu"));
  MetaMap out;
  const auto* effects = json::member(&parsed->get_object(), "effects");
  if (effects == nullptr) return out;
  if (!effects->is_object()) return std::unexpected(std::string("effects : objet attendu"));
  for (const auto& [key, value] : effects->get_object()) {
    const auto id = decimal_id(key);
    if (!id) return std::unexpected(fmt::format("identifiant invalide : {}", std::string_view(key)));
    const auto* entry = value.if_object();
    if (entry == nullptr) return std::unexpected(std::string("entrée : objet attendu"));
    MetaEntry meta;
    const auto at = json::whole_int64(json::member(entry, "at_ms"));
    if (!at) return std::unexpected(std::string("at_ms manquant"));
    meta.at_ms = *at;
    if (const auto* asset = json::member(entry, "asset"); asset != nullptr && !asset->is_null()) {
      const auto* a = asset->if_object();
      if (a == nullptr) return std::unexpected(std::string("asset : objet attendu"));
      EffectAsset record;
      const auto asset_id = unsigned_value(json::member(a, "id"));
      const auto* url = json::member(a, "url");
      const auto size = unsigned_value(json::member(a, "size"));
      if (!asset_id || url == nullptr || !url->is_string() || !size) {
        return std::unexpected(std::string("asset incomplet"));
      }
      record.id = *asset_id;
      record.url = std::string(url->get_string());
      record.size = *size;
      if (const auto* md5 = json::member(a, "md5"); md5 != nullptr && !md5->is_null()) {
        if (!md5->is_string()) return std::unexpected(std::string("md5 : texte attendu"));
        record.md5 = std::string(md5->get_string());
      }
      meta.asset = std::move(record);
    }
    out[*id] = std::move(meta);
  }
  return out;
}

EffectCache::EffectCache(std::filesystem::path path, std::shared_ptr<const EffectSource> source,
                         boost::asio::any_io_executor pool, NowMs now_ms)
    : path_(std::move(path)),
      source_(std::move(source)),
      pool_(std::move(pool)),
      now_ms_(now_ms ? std::move(now_ms) : NowMs(wall_clock_ms)) {
  auto loaded = jsonfile::load_store_value<MetaMap>(path_, {.reject_duplicate_keys = true}, parse_effect_list);
  if (loaded.notice) cache_log().warn("effects.json : {}", *loaded.notice);
  if (loaded.value) {
    effects_ = std::move(*loaded.value);
    if (loaded.from_backup) save(effects_);
  }
}

CachedEffect EffectCache::cached_effect(std::uint64_t id, std::int64_t now_ms) const {
  std::lock_guard lock(mutex_);
  const auto it = effects_.find(id);
  if (it == effects_.end() || !fresh(it->second, now_ms)) return NotCached{};
  if (!it->second.asset) return NoAnimation{};
  return *it->second.asset;
}

void EffectCache::forget(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  effects_.erase(id);
}

MetaMap EffectCache::entries() const {
  std::lock_guard lock(mutex_);
  return effects_;
}

void EffectCache::save(const MetaMap& copy) {
  if (auto saved = jsonfile::save_json_file(path_, effect_list_text(copy)); !saved) {
    cache_log().warn("liste des animations non enregistrée : {}", saved.error().message());
  }
}

boost::asio::awaitable<std::expected<void, std::string>> EffectCache::refresh(std::vector<std::uint64_t> ids,
                                                                              RefreshKind kind) {
  // A bulk refresh holds the lock across up to 20 requests; a play waiting for its one effect
  // would miss its moment behind it, so interactive refreshes do not queue there: their answer
  // is merged under the cache lock like any other.
  async::Semaphore::Permit permit;
  if (kind == RefreshKind::background) permit = co_await refresh_lock_.acquire();
  const std::int64_t now = now_ms_();
  std::vector<std::uint64_t> missing;
  for (std::uint64_t id : ids) {
    if (id != 0 && std::holds_alternative<NotCached>(cached_effect(id, now))) missing.push_back(id);
  }
  std::sort(missing.begin(), missing.end());
  missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
  if (missing.empty()) co_return std::expected<void, std::string>{};
  auto answer = co_await source_->fetch_effects(missing);
  if (!answer) co_return std::unexpected(std::move(answer.error()));
  std::uint64_t generation = 0;
  {
    std::lock_guard lock(mutex_);
    for (std::uint64_t id : missing) {
      const auto found = std::find_if(answer->begin(), answer->end(), [&](const EffectAsset& a) { return a.id == id; });
      MetaEntry entry{.at_ms = now, .asset = std::nullopt};
      if (found != answer->end()) entry.asset = *found;
      effects_[id] = std::move(entry);
    }
    generation = ++generation_;
  }
  auto write = [this, generation] {
    // Saves may finish out of order: each takes the newest map under the save lock, and one that
    // an earlier save already covered writes nothing.
    std::lock_guard save_lock(save_mutex_);
    if (saved_generation_ >= generation) return;
    MetaMap copy;
    std::uint64_t taken = 0;
    {
      std::lock_guard lock(mutex_);
      copy = effects_;
      taken = generation_;
    }
    save(copy);
    saved_generation_ = taken;
  };
  if (pool_) {
    co_await async::spawn_blocking(pool_, std::move(write));
  } else {
    write();
  }
  co_return std::expected<void, std::string>{};
}

}  // namespace trovalen::gift_fx
