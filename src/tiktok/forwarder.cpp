#include "tiktok/forwarder.h"

#include "base/logging.h"

#include <fmt/format.h>

#include <algorithm>

namespace trovalen::tiktok {

namespace asio = boost::asio;
using Clock = std::chrono::steady_clock;

namespace {

constexpr auto forwarder_log = logging::logger<"trovalen_app::tiktok::castwell_adapter">;

ZezaItem idle_disconnected() {
  ZezaItem item;
  item.event.ts = unix_seconds_now();
  item.event.kind = ZezaEventKind::Disconnected{};
  return item;
}

}  // namespace

std::string duration_text(Clock::duration duration) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(duration).count();
  if (ns % 1'000'000'000 == 0) {
    return fmt::format("{}s", ns / 1'000'000'000);
  }
  if (ns >= 1'000'000'000) {
    std::string text = fmt::format("{:.9f}", static_cast<double>(ns) / 1e9);
    while (text.back() == '0') {
      text.pop_back();
    }
    return text + "s";
  }
  if (ns % 1'000'000 == 0) {
    return fmt::format("{}ms", ns / 1'000'000);
  }
  return fmt::format("{}ns", ns);
}

asio::awaitable<void> forward_zeza_events(ZezaChannel receiver, ZezaChannel sender, ComboState& combos,
                                          Clock::duration idle_period, ForwardHook on_event, ActivityReader activity) {
  std::uint64_t seen_activity = activity();
  Clock::time_point idle_deadline = Clock::now() + idle_period;
  for (;;) {
    std::optional<ZezaItem> item = receiver.try_receive();
    if (!item) {
      const std::optional<Clock::time_point> combo_deadline = earliest_combo_deadline(combos);
      const Clock::time_point until = combo_deadline ? std::min(*combo_deadline, idle_deadline) : idle_deadline;
      const Clock::time_point now = Clock::now();
      if (until > now) {
        auto received = co_await receiver.receive_until(until);
        if (received) {
          if (!*received) {
            co_return;  // closed and empty
          }
          item = std::move(**received);
        }
      } else if (receiver.is_closed() && receiver.size() == 0) {
        co_return;
      }
    }

    if (!item) {
      const Clock::time_point now = Clock::now();
      if (const auto combo_deadline = earliest_combo_deadline(combos); combo_deadline && *combo_deadline <= now) {
        for (ZezaItem& expired : flush_expired_combos(combos, now)) {
          if (!co_await sender.send(std::move(expired))) {
            co_return;
          }
        }
        continue;
      }
      if (idle_deadline <= now) {
        const std::uint64_t current = activity();
        if (current != seen_activity) {
          seen_activity = current;
          idle_deadline = now + idle_period;
          continue;
        }
        forwarder_log().warn("no TikTok events for {}; ending session", duration_text(idle_period));
        co_await sender.send(idle_disconnected());
        co_return;
      }
      continue;
    }

    on_event(*item);
    if (item->event.kind.is<ZezaEventKind::Disconnected>()) {
      co_await sender.send(std::move(*item));
      co_return;
    }
    std::optional<ZezaItem> out = apply_combo_rules(combos, std::move(*item), Clock::now());
    if (out && !co_await sender.send(std::move(*out))) {
      co_return;
    }
  }
}

}  // namespace trovalen::tiktok
