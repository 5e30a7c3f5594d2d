#include "tiktok/forwarder.h"

#include "async/runtime.h"
#include "fakes/log_capture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace trovalen::tiktok {
namespace {

using namespace std::chrono_literals;
using trovalen::testing::LogCapture;
using Gift = ZezaEventKind::Gift;

ZezaItem gift(std::uint32_t count, bool finished, std::uint64_t group, std::string source) {
  ZezaItem item;
  item.group_id = group;
  item.event.user = ZezaUser{"v1", "n"};
  item.event.kind = Gift{5, "Rose", count, 1, finished, true, std::nullopt};
  item.event.source_id = std::move(source);
  return item;
}

ZezaItem of_kind(ZezaEventKind kind) {
  ZezaItem item;
  item.event.kind = std::move(kind);
  return item;
}

std::vector<ZezaItem> drain(const ZezaChannel& channel) {
  std::vector<ZezaItem> out;
  while (auto item = channel.try_receive()) {
    out.push_back(std::move(*item));
  }
  return out;
}

class ForwarderTest : public ::testing::Test {
 protected:
  void forward(
      ComboState& combos, std::chrono::milliseconds idle, ActivityReader activity = [] { return std::uint64_t{0}; }) {
    runtime.run_blocking(forward_zeza_events(
        receiver, sender, combos, idle, [this](const ZezaItem&) { ++hook_calls; }, std::move(activity)));
  }

  async::Runtime runtime;
  ZezaChannel receiver{64};
  ZezaChannel sender{64};
  int hook_calls = 0;
};

TEST_F(ForwarderTest, PassesEventsOnUntilDisconnected) {
  ComboState combos = new_combo_state();
  ASSERT_EQ(receiver.try_send(of_kind(ZezaEventKind::Chat{"a"})), async::SendResult::Ok);
  ASSERT_EQ(receiver.try_send(gift(2, false, 7, "g")), async::SendResult::Ok);
  ASSERT_EQ(receiver.try_send(of_kind(ZezaEventKind::Like{1, 2})), async::SendResult::Ok);
  ASSERT_EQ(receiver.try_send(of_kind(ZezaEventKind::Disconnected{})), async::SendResult::Ok);
  ASSERT_EQ(receiver.try_send(of_kind(ZezaEventKind::Chat{"after"})), async::SendResult::Ok);
  forward(combos, 10s);
  const auto out = drain(sender);
  ASSERT_EQ(out.size(), 4u);
  EXPECT_TRUE(out[0].event.kind.is<ZezaEventKind::Chat>());
  EXPECT_EQ(out[1].group_id, 7u);
  EXPECT_TRUE(out[2].event.kind.is<ZezaEventKind::Like>());
  EXPECT_TRUE(out[3].event.kind.is<ZezaEventKind::Disconnected>());
  EXPECT_EQ(hook_calls, 4);
  // The open streak stays for the next run of the same live; the item after the end waits.
  EXPECT_EQ(combos.active.size(), 1u);
  EXPECT_EQ(receiver.size(), 1u);
}

TEST_F(ForwarderTest, ClosesStalledStreaksOnTime) {
  ComboState combos = new_combo_state(50ms);
  ASSERT_EQ(receiver.try_send(gift(3, false, 7, "g")), async::SendResult::Ok);
  std::thread closer([this] {
    std::this_thread::sleep_for(400ms);
    receiver.close();
  });
  forward(combos, 10s);
  closer.join();
  const auto out = drain(sender);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[1].event.source_id, "g:fin");
  EXPECT_TRUE(out[1].event.kind.get_if<Gift>()->streak_finished);
  EXPECT_TRUE(combos.active.empty());
}

TEST_F(ForwarderTest, EndsAfterTheIdlePeriodWithoutActivity) {
  LogCapture logs;
  ComboState combos = new_combo_state();
  const auto started = std::chrono::steady_clock::now();
  forward(combos, 150ms);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 150ms);
  const auto out = drain(sender);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_TRUE(out[0].event.kind.is<ZezaEventKind::Disconnected>());
  EXPECT_FALSE(out[0].event.user);
  EXPECT_FALSE(out[0].event.source_id);
  EXPECT_EQ(out[0].group_id, 0u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "no TikTok events for 150ms; ending session").size(), 1u);

  // Activity that keeps growing keeps the connection: here for three more periods.
  std::atomic<std::uint64_t> activity{0};
  const auto again = std::chrono::steady_clock::now();
  forward(combos, 100ms, [&activity] {
    const std::uint64_t seen = activity.load();
    if (seen < 3) activity.store(seen + 1);
    return seen;
  });
  EXPECT_GE(std::chrono::steady_clock::now() - again, 350ms);
  EXPECT_EQ(drain(sender).size(), 1u);
}

TEST_F(ForwarderTest, EndsWhenEitherSideCloses) {
  ComboState combos = new_combo_state();
  receiver.close();
  forward(combos, 10s);  // closed and empty: at once
  EXPECT_TRUE(drain(sender).empty());

  ZezaChannel input(8);
  ZezaChannel output(1);
  ASSERT_EQ(input.try_send(of_kind(ZezaEventKind::Join{})), async::SendResult::Ok);
  ASSERT_EQ(input.try_send(of_kind(ZezaEventKind::Join{})), async::SendResult::Ok);
  output.close();
  runtime.run_blocking(forward_zeza_events(
      input, output, combos, 10s, [](const ZezaItem&) {}, [] { return std::uint64_t{0}; }));
  EXPECT_EQ(input.size(), 1u);  // stopped at the first refused send
}

TEST(ForwarderDurationTest, DurationTexts) {
  EXPECT_EQ(duration_text(60s), "60s");
  EXPECT_EQ(duration_text(1500ms), "1.5s");
  EXPECT_EQ(duration_text(250ms), "250ms");
}

}  // namespace
}  // namespace trovalen::tiktok
