#include "livefest/fest_commands.h"

#include "async/spawn_blocking.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "commands/shared_helpers.h"
#include "livefest/fest_file.h"
#include "livefest/fest_store.h"

#include <boost/json/array.hpp>
#include <fmt/format.h>

#include <algorithm>
#include <expected>
#include <functional>
#include <optional>
#include <string_view>

namespace trovalen::livefest {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;

constexpr std::string_view kOverlayGone = "Cet overlay n'existe plus.";
constexpr std::string_view kBallGone = "Cette boule n'existe plus.";
constexpr std::string_view kTestNeedsPop =
    "Le test de victoire est réservé aux boules POP : cet overlay n'en est pas une.";
constexpr std::string_view kResetNeedsPop = "Seule une boule POP se vide : cet overlay n'en est pas une.";

using OverlayList = std::expected<std::vector<FestOverlay>, std::string>;

// Work that writes the file runs on the pool for blocking work.
template <class F>
asio::awaitable<std::invoke_result_t<F&>> blocking(CommandContext& ctx, F work) {
  if (!ctx.blocking) co_return work();
  co_return co_await async::spawn_blocking(ctx.blocking, std::move(work));
}

void check(std::expected<void, std::string> done) {
  if (!done) throw CommandError(done.error());
}

FestKind kind_arg(const bj::object& args) {
  auto word = commands::kind_name_arg(args, "kind", "un texte");
  if (!word) {
    if (!args.contains("kind")) throw commands::ArgumentError::missing_key("kind");
    throw commands::ArgumentError("kind", "il faut un texte, pas une valeur vide");
  }
  return kind_of_word(*word);
}

FestOverlay overlay_arg(const bj::object& args) {
  const Json* value = args.if_contains("overlay");
  if (!value) throw commands::ArgumentError::missing_key("overlay");
  auto overlay = read_fest_overlay(*value);
  if (!overlay) throw commands::ArgumentError("overlay", overlay.error());
  return std::move(*overlay);
}

// A key that no overlay holds.
std::string free_key(const std::vector<FestOverlay>& overlays) {
  for (;;) {
    std::string key = new_overlay_key();
    if (std::ranges::none_of(overlays, [&](const FestOverlay& o) { return o.key == key; })) return key;
  }
}

// The POP overlay of `key`, under the data lock; else the refusal: no overlay holds the key, or
// the one that does is another kind, which has no ball to empty or win (`not_pop` says so).
std::expected<const FestOverlay*, std::string_view> find_pop(const FestData& d, std::string_view key,
                                                             std::string_view not_pop) {
  for (const FestOverlay& o : d.overlays) {
    if (o.key != key) continue;
    if (o.kind != FestKind::pop) return std::unexpected(not_pop);
    return &o;
  }
  return std::unexpected(kBallGone);
}

}  // namespace

void register_livefest_commands(commands::CommandTable& table, std::shared_ptr<ZezaFest> fest) {
  table.add("livefest_get", [fest](CommandContext&, const bj::object&) -> asio::awaitable<Json> {
    co_return snapshot_json(fest->snapshot());
  });

  table.add("livefest_add", [fest](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    const FestKind kind = kind_arg(args);
    auto add = [fest, kind]() -> std::expected<std::string, std::string> {
      std::string key;
      auto done = fest->change_overlays([&](const std::vector<FestOverlay>& overlays) -> OverlayList {
        if (overlays.size() >= kMaxOverlays)
          return std::unexpected(fmt::format("{} overlays du Fest au plus.", kMaxOverlays));
        FestOverlay overlay;
        overlay.kind = kind;
        overlay.key = free_key(overlays);
        overlay = normalize_overlay(std::move(overlay));
        key = overlay.key;
        std::vector<FestOverlay> next = overlays;
        next.push_back(std::move(overlay));
        return next;
      });
      if (!done) return std::unexpected(std::move(done.error()));
      return key;
    };
    auto key = co_await blocking(ctx, std::move(add));
    if (!key) throw CommandError(key.error());
    co_return bj::array{snapshot_json(fest->snapshot()), bj::value(*key)};
  });

  table.add("livefest_update", [fest](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    FestOverlay edited = overlay_arg(args);
    auto update = [fest, edited = std::move(edited)] {
      return fest->change_overlays([&](const std::vector<FestOverlay>& overlays) -> OverlayList {
        auto at = std::ranges::find_if(overlays, [&](const FestOverlay& o) { return o.key == edited.key; });
        if (at == overlays.end()) return std::unexpected(std::string(kOverlayGone));
        FestOverlay replacement = edited;
        replacement.kind = at->kind;  // an overlay keeps its kind
        std::vector<FestOverlay> next = overlays;
        next[static_cast<std::size_t>(at - overlays.begin())] = normalize_overlay(std::move(replacement));
        return next;
      });
    };
    check(co_await blocking(ctx, std::move(update)));
    co_return snapshot_json(fest->snapshot());
  });

  table.add("livefest_delete", [fest](CommandContext& ctx, const bj::object& args) -> asio::awaitable<Json> {
    std::string key = commands::arg<std::string>(args, "key");
    auto remove = [fest, key] {
      return fest->change_overlays(
          [&](const std::vector<FestOverlay>& overlays) -> OverlayList {
            std::vector<FestOverlay> next;
            for (const FestOverlay& o : overlays) {
              if (o.key != key) next.push_back(o);
            }
            if (next.size() == overlays.size()) return std::unexpected(std::string(kOverlayGone));
            return next;
          },
          // The ball and its winner go too; the file loses the ball at the writer's next pass.
          [&](FestData& d) {
            d.counts.balls.erase(key);
            d.wins.erase(key);
            d.dirty = true;
          });
    };
    check(co_await blocking(ctx, std::move(remove)));
    co_return snapshot_json(fest->snapshot());
  });

  table.add("livefest_reset_ball", [fest](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const std::string key = commands::arg<std::string>(args, "key");
    const std::optional<std::string_view> refused =
        fest->with_data([&](FestData& d) -> std::optional<std::string_view> {
          if (auto pop = find_pop(d, key, kResetNeedsPop); !pop) return pop.error();
          d.counts.balls.erase(key);
          d.wins.erase(key);
          d.dirty = true;
          return std::nullopt;
        });
    if (refused) throw CommandError(std::string(*refused));
    fest->marked.notify();
    fest->changed.notify();
    co_return nullptr;
  });

  table.add("livefest_test_burst", [fest](CommandContext&, const bj::object& args) -> asio::awaitable<Json> {
    const std::string key = commands::arg<std::string>(args, "key");
    const std::uint64_t now = fest->clock().now_ms();
    const std::uint64_t draw = fest->random();
    const std::optional<std::string_view> refused =
        fest->with_data([&](FestData& d) -> std::optional<std::string_view> {
          auto found = find_pop(d, key, kTestNeedsPop);
          if (!found) return found.error();
          const FestOverlay& pop = **found;
          std::optional<std::string> lot;
          if (!pop.lots.empty()) lot = pop.lots[draw % pop.lots.size()];
          // Shown as a real winner is, without touching the ball or the file.
          d.wins.insert_or_assign(key, BallWin{"Spectateur test", std::nullopt, std::move(lot),
                                               now + static_cast<std::uint64_t>(pop.duree_victoire_s) * 1000});
          return std::nullopt;
        });
    if (refused) throw CommandError(std::string(*refused));
    fest->changed.notify();
    co_return nullptr;
  });
}

}  // namespace trovalen::livefest
