// Throughput of the live adapter's receiving path, from webcast frame in to live event out: the
// push frame and its response decoded, each message dispatched to the adapter's handler (viewer
// conversion with badges and image checks, delivery into the adapter channel), then every item
// taken from the channel through the overflow hook and the gift-combo rules, as the forwarder does.
// The mix is that of a busy live: likes, chat lines and gift streaks, each with a full viewer
// record. Prints live events per second on one core (target: 150,000 or more), and the viewer
// conversion alone.
#include "core/envelope.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "core/webcast_event.h"
#include "core/zeza_client.h"
#include "tiktok/combos.h"
#include "tiktok/handler_context.h"
#include "tiktok/webcast_conversion.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

namespace adapter_bench {
namespace {

using namespace castwell;
using namespace trovalen::tiktok;

constexpr int kMessagesPerFrame = 100;
constexpr int kFrames = 64;

std::string cdn(int n, std::string_view what) {
  return "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/" + std::string(what) + "_" + std::to_string(n) +
         ".png~tplv-obj.image";
}

WebcastImage image(std::vector<std::string> urls) {
  WebcastImage out;
  out.url_list = std::move(urls);
  return out;
}

std::string level_record(int level) {
  std::string bytes;
  const std::string text = std::to_string(level);
  wire::put_tag(bytes, 5, wire::kLen);
  wire::put_varint(bytes, text.size());
  bytes += text;
  return bytes;
}

// A viewer with an avatar, a gifter badge (picture, level, colour), a fan-team badge and a club.
WebcastUser viewer(int n) {
  WebcastUser user;
  user.user_id = 7000000000000000000 + n;
  user.nickname = "Viewer ✨ " + std::to_string(n);
  user.handle = "viewer_" + std::to_string(n);
  user.avatar_1 = wire::Box<WebcastImage>(image({cdn(n, "avatar_medium"), cdn(n, "avatar_medium_b")}));
  user.avatar_2 = wire::Box<WebcastImage>(image({cdn(n, "avatar_large")}));
  user.avatar_3 = wire::Box<WebcastImage>(image({cdn(n, "avatar_thumb")}));
  user.follow_info.emplace().follow_status = n % 2;

  WebcastBadge gifter;
  gifter.unknown.at(3).varints.push_back(kBadgeKindGifter);
  gifter.unknown.at(12).lens.push_back(level_record(n % 50 + 1));
  BadgeComposite& combined = gifter.composite_part.emplace();
  combined.image_2 = wire::Box<WebcastImage>(image({cdn(n % 50, "grade_badge_icon_lite_lv")}));
  combined.string_4 = std::to_string(n % 50 + 1);
  combined.record_11.emplace().string_2 = "#FF6A00";
  user.badges.push_back(std::move(gifter));

  WebcastBadge team;
  team.unknown.at(3).varints.push_back(kBadgeKindTeam);
  team.image_part.emplace().image_2 = wire::Box<WebcastImage>(image({cdn(n % 20, "fans_badge_icon_lv")}));
  team.unknown.at(12).lens.push_back(level_record(n % 20 + 1));
  user.badges.push_back(std::move(team));

  UserTeamData& club = user.team.emplace().data.emplace();
  club.owner_id = 42;
  club.level = n % 20 + 1;
  club.name = "Les Loups";
  club.status = 1;
  return user;
}

MessageCommon common(std::int64_t id) {
  MessageCommon c;
  c.message_id = id;
  c.create_time_ms = 1'700'000'000'000 + id;
  return c;
}

// One frame: 40 likes, 30 chat lines and 30 gift messages (six streaks of five parts).
std::string frame(int index) {
  WebcastResponse response;
  std::int64_t id = static_cast<std::int64_t>(index) * 1000;
  for (int i = 0; i < kMessagesPerFrame; ++i) {
    const int who = (index * 7 + i) % 50;
    WebcastMessage message;
    if (i % 10 < 4) {
      WebcastLikeMessage like;
      like.common = wire::Box<MessageCommon>(common(++id));
      like.user = wire::Box<WebcastUser>(viewer(who));
      like.count = 1 + i % 15;
      like.total = 1000 + index * kMessagesPerFrame + i;
      message.method = "WebcastLikeMessage";
      message.payload = wire::encode(like);
    } else if (i % 10 < 7) {
      WebcastChatMessage chat;
      chat.common = wire::Box<MessageCommon>(common(++id));
      chat.user = wire::Box<WebcastUser>(viewer(who));
      chat.text = "trop bien ce live 🔥 " + std::to_string(i);
      chat.status_flags.emplace().follower_3 = true;
      message.method = "WebcastChatMessage";
      message.payload = wire::encode(chat);
    } else {
      const int part = (i / 10) % 5;  // 0..4 within the streak of this group of ten
      WebcastGiftMessage gift;
      gift.common = wire::Box<MessageCommon>(common(++id));
      gift.user = wire::Box<WebcastUser>(viewer(who % 6));
      gift.gift_id = 5655;
      gift.repeat_count = part + 1;
      gift.repeat_end = part == 4 ? 1 : 0;
      gift.group_id = static_cast<std::int64_t>(index) * 1000 + (i % 10) * 10 + i / 50;
      GiftDetails& details = gift.details.emplace();
      details.gift_id = 5655;
      details.name = "Rose";
      details.gift_type = 1;
      details.diamond_count = 1;
      details.image = wire::Box<WebcastImage>(image({cdn(5655, "rose")}));
      message.method = "WebcastGiftMessage";
      message.payload = wire::encode(gift);
    }
    response.messages.push_back(std::move(message));
  }
  WebcastPushFrame push;
  push.payload_encoding = "pb";
  push.payload_type = "msg";
  push.payload = wire::encode(response);
  return wire::encode(push);
}

void BM_FrameToLiveEvents(benchmark::State& state) {
  std::vector<std::string> frames;
  for (int f = 0; f < kFrames; ++f) {
    frames.push_back(frame(f));
  }
  auto handler = std::make_shared<WebcastHandler>([] { return std::optional<std::filesystem::path>(); });
  HandlerContextSlot& slot = handler->slot();
  ZezaClient client = build_zeza_client(default_client_settings("streamer"), {webcast_event_handler(handler)});
  ZezaChannel channel(kAdapterChannelCapacity);
  constexpr std::uint64_t kConnection = 0xBE4C;
  {
    auto lock = slot.lock();
    HandlerContext context;
    context.binding = Binding::Unbound;
    context.user_name = "streamer";
    context.events = channel;
    context.lost_events = std::make_shared<std::atomic<std::uint64_t>>(0);
    context.connection = kConnection;
    slot.context() = std::move(context);
  }
  emit_webcast_event(client, WebcastEvent(WebcastEvent::Connected{}));
  (void)channel.try_receive();

  ComboState combos = new_combo_state();
  std::size_t events_out = 0;
  std::size_t index = 0;
  for (auto _ : state) {
    if (index % kFrames == 0) {
      combos = new_combo_state();  // each round of frames starts a new live
    }
    const std::string& bytes = frames[index++ % kFrames];
    auto push = wire::decode<WebcastPushFrame>(bytes);
    auto response = parse_webcast_response(push->payload);
    for (WebcastMessage& message : response->messages) {
      dispatch_webcast_message(client, std::move(message));
    }
    const auto now = std::chrono::steady_clock::now();
    while (auto item = channel.try_receive()) {
      slot.drain_overflow_queue(kConnection);
      if (auto out = apply_combo_rules(combos, std::move(*item), now)) {
        benchmark::DoNotOptimize(out->event.ts);
        ++events_out;
      }
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(events_out));
  state.counters["events_per_frame"] =
      benchmark::Counter(static_cast<double>(events_out) / static_cast<double>(state.iterations()));

  auto lock = slot.lock();
  slot.context() = HandlerContext{};
}
BENCHMARK(BM_FrameToLiveEvents)->Unit(benchmark::kMicrosecond);

// The viewer conversion alone: a chat line of a viewer with avatar, badges and a club.
void BM_ViewerConversion(benchmark::State& state) {
  std::vector<WebcastEvent> events;
  for (int i = 0; i < 50; ++i) {
    WebcastChatMessage chat;
    chat.user = wire::Box<WebcastUser>(viewer(i));
    chat.text = "salut";
    events.emplace_back(WebcastEvent::Chat{std::move(chat)});
  }
  const trovalen::gifts::CdnImageUrlCache images;
  std::size_t converted = 0;
  for (auto _ : state) {
    for (const WebcastEvent& event : events) {
      ConvertedEvents out = convert_webcast_event(event, true, 42, images);
      benchmark::DoNotOptimize(out.count);
      ++converted;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(converted));
}
BENCHMARK(BM_ViewerConversion)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace adapter_bench
