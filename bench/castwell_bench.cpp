// Throughput of the webcast receiving path: message payloads decoded into their records and handed
// to a handler, alone and as whole push frames (frame, response, response event, dispatch), on a
// mix like a busy live: chat, like, member and gift messages, each with a full viewer record.
// Prints messages per second and heap allocations per message.
#include "core/envelope.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "core/protocol.h"
#include "core/webcast_event.h"
#include "core/wire.h"
#include "core/zeza_client.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <string_view>
#include <vector>

// Every heap allocation of the program is counted.
namespace castwell_bench {
namespace {
std::atomic<std::size_t> g_allocations{0};
}  // namespace
}  // namespace castwell_bench

void* operator new(std::size_t size) {
  castwell_bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size == 0 ? 1 : size)) {
    return p;
  }
  throw std::bad_alloc();
}
// The nothrow form too (the standard library's temporary buffers use it): left to the runtime, it
// would pair another allocator's memory with the delete below under AddressSanitizer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  castwell_bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace castwell_bench {
namespace {

using namespace castwell;
namespace p = castwell::protocol;

std::string url(int user, int variant) {
  return "https://p16-sign-va.tiktokcdn.example/tos-maliva-avt-0068/7a3f9c0e" + std::to_string(user) + "b2d4~c5_" +
         std::to_string(100 * variant) + "x" + std::to_string(100 * variant) +
         ".webp?lk3s=a5d48078&nonce=61582&refresh_token=0f4c2b7e9a1d3c5e7f&x-expires=1700000000&x-signature=Zk1%2BQ";
}

WebcastImage image(int user, int variants) {
  WebcastImage out;
  for (int v = 1; v <= variants; ++v) {
    out.url_list.push_back(url(user, v));
  }
  return out;
}

// A viewer record of a few kilobytes, as the service sends them.
WebcastUser viewer(int n) {
  WebcastUser user;
  user.user_id = 7000000000000000000 + n;
  user.nickname = "Viewer ✨ " + std::to_string(n);
  user.handle = "viewer_" + std::to_string(n);
  user.string_5 = "bio of viewer " + std::to_string(n) + ", streaming every evening";
  user.avatar_1 = wire::Box<WebcastImage>(image(n, 3));
  user.avatar_2 = wire::Box<WebcastImage>(image(n + 1, 3));
  user.avatar_3 = wire::Box<WebcastImage>(image(n + 2, 2));
  user.images_21 = {image(n + 3, 2), image(n + 4, 1)};
  user.follow_info.emplace().follow_status = n % 2;
  user.number_31 = 1700000000 + n;
  user.string_43 = "MS4wLjABAAAA" + std::string(64, 'q');
  for (int b = 0; b < 3; ++b) {
    WebcastBadge badge;
    badge.number_1 = b + 1;
    badge.image_part.emplace().image_2 = wire::Box<WebcastImage>(image(n + 10 + b, 1));
    badge.text_part.emplace().string_3 = "level " + std::to_string(b * 7);
    user.badges.push_back(std::move(badge));
  }
  user.numbers_60 = {1, 2, 3, 5, 8};
  return user;
}

MessageCommon common(std::int64_t id) {
  MessageCommon out;
  out.string_1 = "WebcastChatMessage";
  out.message_id = id;
  out.number_3 = 7123;
  out.create_time_ms = 1700000000000 + id;
  out.flag_6 = true;
  out.display_text.emplace().key = "pm_mt_msg_viewer";
  return out;
}

WebcastMessage entry(std::string_view method, std::string payload) {
  WebcastMessage message;
  message.method = std::string(method);
  message.payload = std::move(payload);
  message.number_3 = 1;
  return message;
}

// Ten messages: four chats, three likes, two members, one gift.
std::vector<WebcastMessage> message_mix() {
  std::vector<WebcastMessage> out;
  int n = 0;
  for (int i = 0; i < 4; ++i) {
    WebcastChatMessage chat;
    chat.common = wire::Box<MessageCommon>(common(++n));
    chat.user = wire::Box<WebcastUser>(viewer(n));
    chat.text = "Trop fort ce live, je reviens demain 🔥 #" + std::to_string(n);
    out.push_back(entry(p::kMethodChat, wire::encode(chat)));
  }
  for (int i = 0; i < 3; ++i) {
    WebcastLikeMessage like;
    like.common = wire::Box<MessageCommon>(common(++n));
    like.count = 15;
    like.total = 123456;
    like.user = wire::Box<WebcastUser>(viewer(n));
    out.push_back(entry(p::kMethodLike, wire::encode(like)));
  }
  for (int i = 0; i < 2; ++i) {
    WebcastMemberMessage member;
    member.common = wire::Box<MessageCommon>(common(++n));
    member.user = wire::Box<WebcastUser>(viewer(n));
    member.number_3 = 1;
    out.push_back(entry(p::kMethodMember, wire::encode(member)));
  }
  WebcastGiftMessage gift;
  gift.common = wire::Box<MessageCommon>(common(++n));
  gift.gift_id = 5655;
  gift.repeat_count = 3;
  gift.group_id = 1700000000123;
  gift.user = wire::Box<WebcastUser>(viewer(n));
  GiftDetails& details = gift.details.emplace();
  details.name = "Rose";
  details.gift_id = 5655;
  details.diamond_count = 1;
  details.gift_type = 1;
  details.image = wire::Box<WebcastImage>(image(99, 2));
  out.push_back(entry(p::kMethodGift, wire::encode(gift)));
  return out;
}

std::string push_frame_of(const std::vector<WebcastMessage>& messages) {
  WebcastResponse response;
  response.messages = messages;
  response.cursor = "1700000000123_7123_1_1_0_0";
  response.internal_ext = "internal_src:dim|wss_push_room_id:7123|wss_push_did:7000|fetch_time:1700000000123";
  response.ack_required = false;
  WebcastPushFrame frame;
  frame.frame_id = 42;
  frame.payload_encoding = "pb";
  frame.payload_type = "msg";
  frame.payload = wire::encode(response);
  return wire::encode(frame);
}

ZezaClient quiet_client() {
  return build_zeza_client(default_client_settings("bench"),
                           {[](const ZezaClient&, const WebcastEvent& event) { benchmark::DoNotOptimize(&event); }});
}

void report(benchmark::State& state, std::size_t messages, std::size_t allocations, std::size_t bytes) {
  state.SetItemsProcessed(static_cast<std::int64_t>(messages));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["msgs/s"] = benchmark::Counter(static_cast<double>(messages), benchmark::Counter::kIsRate);
  state.counters["allocs/msg"] =
      benchmark::Counter(messages == 0 ? 0.0 : static_cast<double>(allocations) / static_cast<double>(messages));
}

// Each message payload decoded into its record and handed to a no-op handler.
void BM_DispatchMessages(benchmark::State& state) {
  const auto mix = message_mix();
  std::size_t payload_bytes = 0;
  for (const auto& m : mix) payload_bytes += m.payload.size();
  const ZezaClient client = quiet_client();
  // The read loop hands each entry over by value; copies are made ahead, outside the timing.
  constexpr std::size_t kRounds = 200;
  std::vector<WebcastMessage> pool;
  std::size_t next = 0;
  std::size_t messages = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    if (next == pool.size()) {
      state.PauseTiming();
      pool.clear();
      for (std::size_t r = 0; r < kRounds; ++r) pool.insert(pool.end(), mix.begin(), mix.end());
      next = 0;
      state.ResumeTiming();
    }
    for (std::size_t i = 0; i < mix.size(); ++i) {
      const std::size_t before = g_allocations.load(std::memory_order_relaxed);
      dispatch_webcast_message(client, std::move(pool[next++]));
      allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    messages += mix.size();
  }
  report(state, messages, allocations, payload_bytes * static_cast<std::size_t>(state.iterations()));
  state.counters["payload bytes/msg"] = static_cast<double>(payload_bytes) / static_cast<double>(mix.size());
}
BENCHMARK(BM_DispatchMessages);

// The same, one message kind of the mix at a time (0 chat, 1 like, 2 member, 3 gift).
void BM_DispatchMessageKind(benchmark::State& state) {
  static constexpr std::string_view kKinds[] = {p::kMethodChat, p::kMethodLike, p::kMethodMember, p::kMethodGift};
  const std::string_view method = kKinds[state.range(0)];
  std::vector<WebcastMessage> kind;
  for (const auto& m : message_mix()) {
    if (m.method == method) kind.push_back(m);
  }
  std::size_t payload_bytes = 0;
  for (const auto& m : kind) payload_bytes += m.payload.size();
  const ZezaClient client = quiet_client();
  constexpr std::size_t kRounds = 500;
  std::vector<WebcastMessage> pool;
  std::size_t next = 0;
  std::size_t messages = 0;
  std::size_t allocations = 0;
  for (auto _ : state) {
    if (next == pool.size()) {
      state.PauseTiming();
      pool.clear();
      for (std::size_t r = 0; r < kRounds; ++r) pool.insert(pool.end(), kind.begin(), kind.end());
      next = 0;
      state.ResumeTiming();
    }
    for (std::size_t i = 0; i < kind.size(); ++i) {
      const std::size_t before = g_allocations.load(std::memory_order_relaxed);
      dispatch_webcast_message(client, std::move(pool[next++]));
      allocations += g_allocations.load(std::memory_order_relaxed) - before;
    }
    messages += kind.size();
  }
  report(state, messages, allocations, payload_bytes * static_cast<std::size_t>(state.iterations()));
  state.SetLabel(std::string(method));
  state.counters["payload bytes/msg"] = static_cast<double>(payload_bytes) / static_cast<double>(kind.size());
}
BENCHMARK(BM_DispatchMessageKind)->DenseRange(0, 3);

// Whole frames through the read loop's decode path: frame, response, response event, dispatch.
void BM_ReadLoopFrames(benchmark::State& state) {
  const auto mix = message_mix();
  const std::string bytes = push_frame_of(mix);
  const ZezaClient client = quiet_client();
  std::size_t messages = 0;
  const std::size_t before = g_allocations.load(std::memory_order_relaxed);
  for (auto _ : state) {
    std::optional<WebcastPushFrame> frame = wire::decode<WebcastPushFrame>(bytes);
    std::optional<WebcastResponse> response = parse_webcast_response(frame->payload);
    frame.reset();
    WebcastEvent event(std::in_place_type<WebcastEvent::Response>, std::move(*response));
    emit_webcast_event(client, event);
    for (WebcastMessage& message : event.get_if<WebcastEvent::Response>()->response.messages) {
      dispatch_webcast_message(client, std::move(message));
    }
    messages += mix.size();
  }
  const std::size_t allocations = g_allocations.load(std::memory_order_relaxed) - before;
  report(state, messages, allocations, bytes.size() * static_cast<std::size_t>(state.iterations()));
  state.counters["frame bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(BM_ReadLoopFrames);

// Frames near the 8 MiB message cap whose records hold many distinct map keys, or many distinct
// unrecognised field numbers: the decoding time per MB must stay flat as the count grows (a map
// or an unknown-field list searched whole for every entry made it grow with the square), and the
// unknown numbers kept are bounded (each costs allocations and a few hundred bytes).
std::string wide_frame(std::int64_t entries, bool map_keys) {
  std::string bytes;
  for (std::int64_t i = 0; i < entries; ++i) {
    if (map_keys) {
      std::string entry;
      const std::string key = "key-" + std::to_string(i);
      wire::put_tag(entry, 1, wire::kLen);
      wire::put_varint(entry, key.size());
      entry += key;
      wire::put_tag(entry, 2, wire::kLen);
      wire::put_varint(entry, 1);
      entry += 'v';
      wire::put_tag(bytes, 5, wire::kLen);
      wire::put_varint(bytes, entry.size());
      bytes += entry;
    } else {
      wire::put_tag(bytes, static_cast<std::uint32_t>(100 + i), wire::kVarint);
      wire::put_varint(bytes, static_cast<std::uint64_t>(i));
    }
  }
  return bytes;
}

void BM_WideFrames(benchmark::State& state) {
  const bool map_keys = state.range(1) == 1;
  const std::string bytes = wide_frame(state.range(0), map_keys);
  const std::size_t allocations_before = g_allocations.load();
  for (auto _ : state) benchmark::DoNotOptimize(wire::decode<WebcastPushFrame>(bytes));
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes.size()) * state.iterations());
  state.SetLabel(map_keys ? "distinct map keys" : "distinct unknown numbers");
  state.counters["frame MB"] = static_cast<double>(bytes.size()) / 1e6;
  // A hostile frame of distinct unknown numbers must not cost memory in proportion to its count.
  state.counters["allocations per frame"] =
      static_cast<double>(g_allocations.load() - allocations_before) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_WideFrames)
    ->Args({40'000, 1})
    ->Args({160'000, 1})
    ->Args({480'000, 1})
    ->Args({40'000, 0})
    ->Args({160'000, 0})
    ->Args({1'200'000, 0})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace castwell_bench
