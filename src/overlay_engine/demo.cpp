#include "overlay_engine/demo.h"

#include "overlay_engine/game_demos.h"
#include "overlay_live/preview_demos.h"
#include "overlay_store/goal_steps.h"
#include "overlay_store/settings.h"

#include <algorithm>

namespace trovalen::overlay_engine {
namespace {

using overlay_store::OverlayKind;

constexpr std::uint64_t kChatStepMs = 6'000;
constexpr std::uint64_t kDemoViewersNow = 1'234;
constexpr std::uint64_t kDemoViewersTotal = 2'480;
constexpr std::uint64_t kMaxDemoJarCoins = 40;
constexpr std::size_t kMaxDemoJarGifts = 8;

std::vector<overlay_live::DemoGift> catalogue_gifts(const overlay_live::OverlaysState& state) {
  return state.demo_gifts_hook.call().value_or(std::vector<overlay_live::DemoGift>{});
}

void demo_chat(DemoContent& demo, const overlay_store::ChatSettings& settings, std::uint64_t now_ms, bool frozen) {
  const std::uint64_t first = frozen ? 0 : now_ms / kChatStepMs;
  const std::uint64_t count = std::clamp<std::uint64_t>(settings.max_messages, 1, 5);
  for (std::uint64_t k = first + 1; k <= first + count; ++k) {
    const overlay_live::ChatAuthor author{overlay_live::demo_viewer(k % 9 + 1), k % 5 == 0, k % 3 == 0};
    overlay_live::push_chat_line(demo.state.chat, author, overlay_live::demo_chat_text(k), now_ms);
  }
  if (!frozen) demo.refresh_at_ms = (first + 1) * kChatStepMs;
}

void demo_jar(DemoContent& demo, const overlay_store::JarSettings& settings,
              const std::vector<overlay_live::DemoGift>& gifts) {
  // Without a catalogue there is no gift to drop.
  if (gifts.empty()) return;
  const std::uint64_t coins = std::clamp<std::uint64_t>(settings.capacity / 3, 1, kMaxDemoJarCoins);
  const std::size_t kinds = std::min(gifts.size(), kMaxDemoJarGifts);
  for (std::uint64_t i = 0; i < coins; ++i) {
    const overlay_live::DemoGift& gift = gifts[i % kinds];
    overlay_store::add_gift_coins(demo.state.jar, settings.capacity, settings.when_full,
                                  {.gift_id = gift.id, .coins = 1, .count = 1, .diamonds = gift.diamonds});
  }
}

// The still kinds and the chat: the demonstration a preview shows before any live.
void fill_feed_demo(DemoContent& demo, const overlay_live::OverlaysState& state,
                    const overlay_store::OverlayInstance& instance, std::uint64_t now_ms, bool frozen) {
  const overlay_store::OverlaySettings& settings = instance.settings;
  switch (instance.kind()) {
    case OverlayKind::chat: demo_chat(demo, *settings.get_if<overlay_store::ChatSettings>(), now_ms, frozen); break;
    case OverlayKind::viewers:
      demo.state.viewers = kDemoViewersNow;
      demo.state.peak_viewers = std::max(demo.state.peak_viewers, kDemoViewersTotal);
      break;
    case OverlayKind::goal_bar: {
      const std::uint64_t target = std::max<std::uint64_t>(settings.get_if<overlay_store::GoalSettings>()->target, 1);
      demo.state.goal =
          overlay_store::GoalState{.current = std::max<std::uint64_t>(target * 3 / 5, 1), .target = target};
      break;
    }
    case OverlayKind::jar:
      demo_jar(demo, *settings.get_if<overlay_store::JarSettings>(), catalogue_gifts(state));
      break;
    case OverlayKind::word_board: demo.state.word_board = overlay_live::demo_word_board(0); break;
    default: break;
  }
}

}  // namespace

DemoContent make_demo_content(const overlay_live::OverlaysState& state, const overlay_store::OverlayInstance& instance,
                              std::uint64_t now_ms, bool frozen, overlay_live::PreviewTest) {
  {
    std::vector<overlay_store::GiftRef> gifts;
    for (const overlay_live::DemoGift& gift : catalogue_gifts(state))
      gifts.push_back({gift.id, gift.name, gift.diamonds});
    if (auto game = game_demo_content(instance, now_ms, frozen, gifts)) return std::move(*game);
  }
  DemoContent demo{overlay_live::new_preview_state(), std::nullopt};
  fill_feed_demo(demo, state, instance, now_ms, frozen);
  return demo;
}

}  // namespace trovalen::overlay_engine
