// The live path behind the adapter, measured two ways.
//
// Throughput: live events per second through the event hub (duplicate filter and dispatch rate
// limit on, as shipped) and the application event sink fanning each event out to every consumer
// the program registers (each feature's own, from the program's start-up: speech, points and
// taps, profiles, the overlays, history, statistics, gift catalogue, gift boards...) and to the
// interface. The stored data are the program's stores, in a folder of the benchmark's; the
// `consumers` column counts the consumers measured. Rules match a game action for every finished
// gift and every follow; the live's clock moves 1 ms per event, as at 1,000 events per second.
// One thread, no hand-over between threads.
//
// Latency: the whole path from a pushed webcast frame to the interface event, with the live task
// running on the application's runtime as shipped: the frame decoded, each message handed to the
// adapter's handler (conversion, delivery into the adapter channel), the forwarder with its
// gift-combo rules, the hub, the sink, and the interface's emit. Frames are sent on a fixed
// schedule of 1,000 events per second (one event per frame every 1 ms, then ten per frame every
// 10 ms); an event's latency runs from the moment its frame arrives to the moment its interface
// event is emitted. Reports p50, p90, p99 and the maximum in microseconds (target: p99 under
// 1 ms), the events over 1 ms, and where the time goes (adapter up to the forwarder, forwarder
// and hub up to the sink, sink up to the interface). The time column is the mean latency. A run
// takes about two seconds whatever the minimum time asked for.
#include "app/state_builder.h"
#include "async/runtime.h"
#include "base/clock.h"
#include "base/text.h"
#include "base/ui_events.h"
#include "bench_folder.h"
#include "core/envelope.h"
#include "core/messages_gift.h"
#include "core/messages_interaction.h"
#include "core/webcast_event.h"
#include "core/zeza_client.h"
#include "giftboards/boards.h"
#include "live_records/zeza_control.h"
#include "live_records/zeza_status.h"
#include "startup/live_consumers.h"
#include "startup/startup_owners.h"
#include "tiktok/castwell_adapter.h"
#include "tiktok/combos.h"
#include "tiktok/forwarder.h"
#include "tiktok/handler_context.h"
#include "tiktok/webcast_conversion.h"
#include "tts/tts_config.h"
#include "tts/tts_settings.h"
#include "tts/tts_setup.h"
#include "zeza/application_sink.h"
#include "zeza/live_links.h"
#include "zeza/zeza_task.h"

#include <benchmark/benchmark.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/json/object.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <time.h>
#endif

namespace live_bench {
namespace {

namespace asio = boost::asio;
using namespace trovalen;
using namespace trovalen::zeza;
using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;
using K = ZezaEventKind;

constexpr std::string_view kStreamer = "streamer";

// ----- the program's consumers ----------------------------------------------------------------------

// What the live task asked of the games. Read once the live task has stopped.
struct Tally {
  std::uint64_t dispatches = 0;
};

// Matches one game action for every finished gift and every follow.
struct GiftAndFollowRules final : ZezaRulesEngine {
  void reload_rules() override {}
  RulesVerdict evaluate_rules(RulesZezaState&, const ZezaEvent& event, std::uint64_t) override {
    RulesVerdict verdict;
    const auto* gift = event.kind.get_if<K::Gift>();
    if ((gift && gift->streak_finished) || event.kind.is<K::Follow>()) {
      RuleMatch match;
      match.action.game = "minecraft";
      match.action.action_id = gift ? "spawn_creeper" : "firework";
      match.action.params = boost::json::object{{"count", gift ? gift->count : 1}};
      match.context.source = gift ? "gift" : "follow";
      if (event.user) {
        match.context.nick = event.user->nick;
        match.context.avatar = event.user->avatar;
      }
      verdict.matches.push_back(std::move(match));
    }
    return verdict;
  }
};

// Takes every job and reports it queued at once.
struct QueueingOrchestrator final : ZezaOrchestrator {
  QueueingOrchestrator(DispatchReporter r, Tally& t) : reporter(std::move(r)), tally(t) {}
  void submit_dispatch(DispatchJob job) override {
    ++tally.dispatches;
    DispatchReport report;
    report.ok = true;
    report.dispatch_id = std::move(job.dispatch_id);
    report.status = DispatchStatus::Queued;
    report.message = "en file";
    report.game = std::move(job.action.game);
    report.action = std::move(job.action.action_id);
    reporter(report);
  }
  void stop_zeza_dispatches() override {}
  void record_last_dispatch(const std::string&, const DispatchReport&) override {}
  DispatchReporter reporter;
  Tally& tally;
};

// Counts what reaches the interface, and the dispatches it hears were refused.
struct CountingUi final : UiEvents {
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    emits.fetch_add(1, std::memory_order_relaxed);
    if (name == "dispatch_result") {
      if (const boost::json::value* ok = payload.as_object().if_contains("ok"); ok && !ok->as_bool()) {
        refused.fetch_add(1, std::memory_order_relaxed);
      }
    }
    return {};
  }
  std::atomic<std::uint64_t> emits{0};
  std::atomic<std::uint64_t> refused{0};
};

// The program's live consumers over its real stores, from its own start-up run offline in a
// folder of the benchmark's (no task runs: nothing is saved while the benchmark runs), with the
// sink over them and what the live task needs around it. Speech reads every viewer with the
// default voice; the points scale gives every kind of event points; one gift board counts Roses.
struct LiveFixture {
  LiveFixture(UiEvents& ui, std::shared_ptr<Clock> clock) {
    const std::filesystem::path data = folder.path / "data";
    std::filesystem::create_directories(data);
    std::ofstream(data / "points.json")
        << R"({"version": 2, "diamond": 1, "like": 1, "follow": 5, "share": 5, "subscribe": 10, "chat": 1})";
    SetupEnv env;
    env.app_data_dir = data;
    env.clock = clock;
    env.day_clock = day_clock;
    env.ui = &ui;
    auto started = program_live_consumers(std::move(env));
    if (!started) throw std::runtime_error("start-up failed: " + started.error());
    program = std::move(*started);
    const StartupOwners& owners = *program.state->owners;

    auto speech = owners.find_for_testing<tts::TtsModule>();
    auto boards = owners.find_for_testing<giftboards::GiftBoardsState>();
    if (!speech || !boards) throw std::runtime_error("the start-up kept no speech or no gift boards");
    tts::TtsConfig config = speech->settings->current_config();
    config.enabled = true;
    config.max_chars = 200;
    if (!speech->settings->save(std::move(config))) throw std::runtime_error("speech settings not saved");
    boards->boards.with([](giftboards::BoardsFile& file) {
      file.boards.push_back(giftboards::Board{"abcdef12", 5655, "Rose", "!roses", false});
    });

    SinkParts parts;
    parts.ui = &ui;
    parts.status_slot = status;
    parts.clock = clock;
    parts.live = program.consumers;
    sink = std::make_shared<ApplicationEventSink>(std::move(parts));

    deps.clock = clock;
    deps.sink = sink;
    deps.rules = std::make_shared<GiftAndFollowRules>();
    deps.orchestrator = [this](DispatchReporter reporter) {
      return std::make_shared<QueueingOrchestrator>(std::move(reporter), tally);
    };
    deps.queue_rule_sound = [](const RuleSound&) {};
  }

  bench::DataFolder folder;
  std::shared_ptr<DayClock> day_clock = std::make_shared<SystemClock>();
  ProgramLive program;
  Tally tally;
  std::shared_ptr<ZezaStatusSlot> status = std::make_shared<ZezaStatusSlot>();
  std::shared_ptr<ApplicationEventSink> sink;
  ZezaDeps deps;
};

}  // namespace
}  // namespace live_bench

// ----- throughput through the hub and the sink ------------------------------------------------------

namespace live_bench {
namespace {

constexpr std::size_t kBatch = 1024;  // events per session
constexpr std::size_t kViewers = 50;
constexpr std::size_t kDuplicateEvery = 50;  // the platform sends one message in 50 twice

ZezaUser zeza_viewer(std::size_t n) {
  ZezaUser user;
  user.id = std::to_string(7'000'000'000'000'000'000ULL + n);
  user.nick = "Viewer ✨ " + std::to_string(n);
  user.handle = "viewer_" + std::to_string(n);
  user.avatar =
      "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/avatar_" + std::to_string(n) + ".png~tplv-obj.image";
  user.follow = n % 2 == 0;
  user.team_level = static_cast<std::uint32_t>(n % 20 + 1);
  user.team_badge = "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/fans_badge_icon_lv.png";
  user.team_name = "Les Loups";
  user.gifter_level = static_cast<std::uint32_t>(n % 50 + 1);
  user.gifter_badge = "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/grade_badge_icon_lite_lv.png";
  user.gifter_color = "#FF6A00";
  return user;
}

// One session's events, ids left blank: the connection, then the mix of a busy live (40 likes, 25
// chat lines, 15 parts of gift streaks, 6 finished gifts, 5 follows, 4 shares, 5 arrivals in 100).
std::vector<ZezaItem> session_template() {
  std::vector<ZezaItem> items;
  items.reserve(kBatch);
  ZezaItem connected;
  connected.event.ts = 1'700'000'000;
  connected.event.kind = K::Connected{};
  items.push_back(std::move(connected));
  for (std::size_t i = 1; i < kBatch; ++i) {
    ZezaItem item;
    ZezaEvent& event = item.event;
    event.ts = 1'700'000'000 + static_cast<std::int64_t>(i / 1000);
    event.user = zeza_viewer(i % kViewers);
    const std::size_t slot = i % 100;
    if (slot < 40) {
      event.kind = K::Like{static_cast<std::uint32_t>(1 + i % 15), 1000 + i};
    } else if (slot < 65) {
      event.kind = K::Chat{slot == 64 ? "!roses" : "trop bien ce live 🔥 " + std::to_string(i)};
    } else if (slot < 86) {
      const bool finished = slot >= 80;
      K::Gift gift;
      gift.gift_id = 5655;
      gift.gift_name = "Rose";
      gift.count = static_cast<std::uint32_t>(slot % 5 + 1);
      gift.diamonds = 1;
      gift.streakable = true;
      gift.streak_finished = finished;
      gift.gift_image_url = "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/rose.png";
      event.kind = std::move(gift);
      item.group_id = 1'000 + i / 5;
    } else if (slot < 91) {
      event.kind = K::Follow{};
    } else if (slot < 95) {
      event.kind = K::Share{};
    } else {
      event.kind = K::Join{};
    }
    items.push_back(std::move(item));
  }
  return items;
}

// Hands the hub one prepared session; the live's clock moves 1 ms per event.
class BatchSource final : public tiktok::ZezaSource {
 public:
  BatchSource(std::vector<ZezaItem>& batch, ManualClock& clock) : batch_(batch), clock_(clock) {}
  asio::awaitable<tiktok::ConnectResult> connect(std::string, tiktok::ZezaChannel events) override {
    for (ZezaItem& item : batch_) {
      clock_.advance(1);
      if (!co_await events.send(std::move(item))) break;
    }
    co_return tiktok::ConnectResult();
  }
  std::uint64_t lost_events() const override { return 0; }
  void reset_zeza() override {}

 private:
  std::vector<ZezaItem>& batch_;
  ManualClock& clock_;
};

void BM_HubAndSinkThroughput(benchmark::State& state) {
  auto clock = std::make_shared<ManualClock>(1'700'000'000'000);
  CountingUi ui;
  LiveFixture fixture(ui, clock);
  ZezaLiveState live(fixture.deps);
  const ZezaControlChannel control(kZezaControlCapacity);
  const std::vector<ZezaItem> prepared = session_template();
  std::vector<ZezaItem> batch;
  auto source = std::make_shared<BatchSource>(batch, *clock);
  asio::io_context io;

  std::uint64_t next_id = 7'300'000'000'000'000'000ULL;
  std::uint64_t events_in = 0;
  std::exception_ptr failure;
  for (auto _ : state) {
    state.PauseTiming();
    batch = prepared;
    for (std::size_t i = 1; i < batch.size(); ++i) {
      batch[i].event.source_id = std::to_string(i % kDuplicateEvery == 0 ? next_id - 1 : next_id++);
    }
    state.ResumeTiming();

    io.restart();
    asio::co_spawn(io, zeza_event_hub(source, std::string(kStreamer), fixture.deps, live, control),
                   [&failure](std::exception_ptr error, SessionOutcome) {
                     if (error) failure = error;
                   });
    io.run();
    events_in += batch.size();
    if (failure) {
      state.SkipWithError("the hub failed");
      break;
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(events_in));
  const double per_event = events_in == 0 ? 0.0 : 1.0 / static_cast<double>(events_in);
  state.counters["ui_emits_per_event"] = static_cast<double>(ui.emits.load()) * per_event;
  state.counters["dispatches_per_event"] = static_cast<double>(fixture.tally.dispatches) * per_event;
  state.counters["refused_dispatches"] = static_cast<double>(ui.refused.load());
  state.counters["consumers"] = static_cast<double>(fixture.program.consumers->list()->size());
}
BENCHMARK(BM_HubAndSinkThroughput)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace live_bench

// ----- latency from webcast frame to interface event ------------------------------------------------

namespace live_bench {
namespace {

namespace cw = castwell;

constexpr std::size_t kWarmUpEvents = 100;  // not counted
constexpr std::size_t kMeasuredEvents = 2'000;
constexpr auto kEventSpacing = 1ms;  // 1,000 events per second
constexpr auto kSettleLimit = 5s;    // the longest wait for a step of the set-up or the tail

std::string cdn(std::size_t n, std::string_view what) {
  return "https://p16-webcast.tiktokcdn.com/img/maliva/webcast-va/" + std::string(what) + "_" + std::to_string(n) +
         ".png~tplv-obj.image";
}

cw::WebcastImage image(std::vector<std::string> urls) {
  cw::WebcastImage out;
  out.url_list = std::move(urls);
  return out;
}

std::string level_record(std::size_t level) {
  std::string bytes;
  const std::string text = std::to_string(level);
  cw::wire::put_tag(bytes, 5, cw::wire::kLen);
  cw::wire::put_varint(bytes, text.size());
  bytes += text;
  return bytes;
}

// A viewer with an avatar, a gifter badge and a fan-team badge.
cw::WebcastUser webcast_viewer(std::size_t n) {
  cw::WebcastUser user;
  user.user_id = static_cast<std::int64_t>(7'000'000'000'000'000'000LL + static_cast<std::int64_t>(n));
  user.nickname = "Viewer ✨ " + std::to_string(n);
  user.handle = "viewer_" + std::to_string(n);
  user.avatar_1 = cw::wire::Box<cw::WebcastImage>(image({cdn(n, "avatar_medium"), cdn(n, "avatar_medium_b")}));
  user.avatar_3 = cw::wire::Box<cw::WebcastImage>(image({cdn(n, "avatar_thumb")}));
  user.follow_info.emplace().follow_status = static_cast<std::int64_t>(n % 2);

  cw::WebcastBadge gifter;
  gifter.unknown.at(3).varints.push_back(cw::kBadgeKindGifter);
  gifter.unknown.at(12).lens.push_back(level_record(n % 50 + 1));
  cw::BadgeComposite& combined = gifter.composite_part.emplace();
  combined.image_2 = cw::wire::Box<cw::WebcastImage>(image({cdn(n % 50, "grade_badge_icon_lite_lv")}));
  combined.string_4 = std::to_string(n % 50 + 1);
  combined.record_11.emplace().string_2 = "#FF6A00";
  user.badges.push_back(std::move(gifter));

  cw::WebcastBadge team;
  team.unknown.at(3).varints.push_back(cw::kBadgeKindTeam);
  team.image_part.emplace().image_2 = cw::wire::Box<cw::WebcastImage>(image({cdn(n % 20, "fans_badge_icon_lv")}));
  team.unknown.at(12).lens.push_back(level_record(n % 20 + 1));
  user.badges.push_back(std::move(team));
  return user;
}

cw::MessageCommon common(std::int64_t id) {
  cw::MessageCommon c;
  c.message_id = id;
  c.create_time_ms = 1'700'000'000'000 + id % 1'000'000;
  return c;
}

cw::GiftDetails rose(std::int32_t gift_type) {
  cw::GiftDetails details;
  details.gift_id = 5655;
  details.name = "Rose";
  details.gift_type = gift_type;
  details.diamond_count = 1;
  details.image = cw::wire::Box<cw::WebcastImage>(image({cdn(5655, "rose")}));
  return details;
}

// Message `n` of the run, with message id `id`: only kinds the interface hears of, so that every
// event has an interface event to time (5 likes, 2 gifts, 1 gift streak's last message, 1 follow
// and 1 share in 10).
cw::WebcastMessage message(std::size_t n, std::int64_t id) {
  cw::WebcastMessage out;
  const std::size_t slot = n % 10;
  cw::WebcastUser user = webcast_viewer(n % kViewers);
  if (slot < 5) {
    cw::WebcastLikeMessage like;
    like.common = cw::wire::Box<cw::MessageCommon>(common(id));
    like.user = cw::wire::Box<cw::WebcastUser>(std::move(user));
    like.count = static_cast<std::int32_t>(1 + n % 15);
    like.total = static_cast<std::int64_t>(1000 + n);
    out.method = "WebcastLikeMessage";
    out.payload = cw::wire::encode(like);
  } else if (slot < 8) {
    cw::WebcastGiftMessage gift;
    gift.common = cw::wire::Box<cw::MessageCommon>(common(id));
    gift.user = cw::wire::Box<cw::WebcastUser>(std::move(user));
    gift.gift_id = 5655;
    const bool streak_end = slot == 7;
    gift.repeat_count = streak_end ? 5 : 1;
    gift.repeat_end = 1;
    gift.group_id = id;
    gift.details.emplace() = rose(streak_end ? 1 : 2);
    out.method = "WebcastGiftMessage";
    out.payload = cw::wire::encode(gift);
  } else {
    cw::WebcastSocialMessage social;
    cw::MessageCommon header = common(id);
    header.display_text.emplace().key = slot == 8 ? "pm_mt_msg_viewer_follow" : "pm_mt_msg_viewer_share";
    social.common = cw::wire::Box<cw::MessageCommon>(std::move(header));
    social.user = cw::wire::Box<cw::WebcastUser>(std::move(user));
    out.method = "WebcastSocialMessage";
    out.payload = cw::wire::encode(social);
  }
  return out;
}

// A push frame carrying messages [first, first + count).
std::string push_frame(std::size_t first, std::size_t count, std::int64_t first_id) {
  cw::WebcastResponse response;
  for (std::size_t n = first; n < first + count; ++n) {
    response.messages.push_back(message(n, first_id + static_cast<std::int64_t>(n)));
  }
  cw::WebcastPushFrame push;
  push.payload_encoding = "pb";
  push.payload_type = "msg";
  push.payload = cw::wire::encode(response);
  return cw::wire::encode(push);
}

std::int64_t ticks(SteadyClock::time_point at) { return at.time_since_epoch().count(); }

// Where a timed message has got to.
enum Stage : std::size_t {
  kForwarded,  // the forwarder took it from the adapter channel
  kAtSink,     // the hub handed it to the sink
  kEmitted,    // its interface event was emitted
  kStages,
};

// When each timed message reached each stage, found by its source id (the message id).
class Stamps {
 public:
  Stamps(std::int64_t first_id, std::size_t count) : first_id_(first_id), at_(count * kStages), sink_cpu_(count) {
    for (auto& at : at_) at.store(0, std::memory_order_relaxed);
    for (auto& cpu : sink_cpu_) cpu.store(0, std::memory_order_relaxed);
  }

  void note(Stage stage, std::string_view source_id) {
    const std::int64_t now = ticks(SteadyClock::now());
    std::int64_t id = 0;
    std::from_chars(source_id.data(), source_id.data() + source_id.size(), id);
    const std::int64_t index = id - first_id_;
    if (index < 0 || static_cast<std::size_t>(index) >= count()) return;
    std::int64_t unset = 0;
    if (at_[static_cast<std::size_t>(index) * kStages + stage].compare_exchange_strong(unset, now) &&
        stage == kEmitted) {
      emitted_.fetch_add(1, std::memory_order_release);
    }
  }

  // The sink thread's own processor time over a message's sink stage, and whether the thread
  // lost the core meanwhile (an involuntary switch): what of the stage's tail is its work and
  // what is the wait for a shared core.
  void note_sink_work(std::string_view source_id, std::int64_t cpu_ns, bool preempted) {
    std::int64_t id = 0;
    std::from_chars(source_id.data(), source_id.data() + source_id.size(), id);
    const std::int64_t index = id - first_id_;
    if (index < 0 || static_cast<std::size_t>(index) >= count()) return;
    sink_cpu_[static_cast<std::size_t>(index)].store(cpu_ns + 1, std::memory_order_relaxed);
    if (preempted) sink_preempted_.fetch_add(1, std::memory_order_relaxed);
  }
  // 0 when not measured.
  std::int64_t sink_cpu_ns(std::size_t index) const {
    const std::int64_t noted = sink_cpu_[index].load(std::memory_order_relaxed);
    return noted == 0 ? 0 : noted - 1;
  }
  std::size_t sink_preempted() const { return sink_preempted_.load(std::memory_order_relaxed); }

  std::size_t count() const { return at_.size() / kStages; }
  std::size_t emitted() const { return emitted_.load(std::memory_order_acquire); }
  // 0 when the message never got there.
  std::int64_t at(std::size_t index, Stage stage) const {
    return at_[index * kStages + stage].load(std::memory_order_acquire);
  }

 private:
  std::int64_t first_id_;
  std::vector<std::atomic<std::int64_t>> at_;
  std::vector<std::atomic<std::int64_t>> sink_cpu_;
  std::atomic<std::size_t> emitted_{0};
  std::atomic<std::size_t> sink_preempted_{0};
};

// The calling thread's processor time in nanoseconds and its involuntary context switches so far.
struct ThreadWork {
  std::int64_t cpu_ns = 0;
  long preempted = 0;
};
ThreadWork thread_work() {
  ThreadWork work;
#ifdef __linux__
  timespec cpu{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
  work.cpu_ns = static_cast<std::int64_t>(cpu.tv_sec) * 1'000'000'000 + cpu.tv_nsec;
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  work.preempted = usage.ru_nivcsw;
#endif
  return work;
}

// The interface: notes each live event's emit.
class StampingUi final : public UiEvents {
 public:
  explicit StampingUi(Stamps& stamps) : stamps_(stamps) {}
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    if (name != "zeza_event") return {};
    if (const boost::json::value* id = payload.as_object().if_contains("source_id"); id && id->is_string()) {
      stamps_.note(kEmitted, id->get_string());
    }
    return {};
  }

 private:
  Stamps& stamps_;
};

// Notes each live event as the hub hands it over, then passes everything on to the real sink.
class StampingSink final : public AppEventSink {
 public:
  StampingSink(Stamps& stamps, std::shared_ptr<AppEventSink> inner) : stamps_(stamps), inner_(std::move(inner)) {}
  void on_zeza_event(const ZezaEvent& event) override {
    if (!event.source_id) {
      inner_->on_zeza_event(event);
      return;
    }
    stamps_.note(kAtSink, *event.source_id);
    const ThreadWork before = thread_work();
    inner_->on_zeza_event(event);
    const ThreadWork after = thread_work();
    stamps_.note_sink_work(*event.source_id, after.cpu_ns - before.cpu_ns, after.preempted != before.preempted);
  }
  void emit_overlay_event(const DispatchJob& job) override { inner_->emit_overlay_event(job); }
  void emit_dispatch_result(const DispatchReport& report) override { inner_->emit_dispatch_result(report); }
  void on_zeza_status(const ZezaStatus& status) override { inner_->on_zeza_status(status); }
  void emit_zeza_warning(std::string_view message) override { inner_->emit_zeza_warning(message); }
  void on_new_zeza_session(const std::string& username) override { inner_->on_new_zeza_session(username); }

 private:
  Stamps& stamps_;
  std::shared_ptr<AppEventSink> inner_;
};

// Waits until `done` holds, up to `limit`.
template <class Done>
bool wait_until(Done done, std::chrono::milliseconds limit) {
  const auto until = SteadyClock::now() + limit;
  while (!done()) {
    if (SteadyClock::now() >= until) return false;
    std::this_thread::sleep_for(200us);
  }
  return true;
}

// The adapter's receiving side, with the benchmark standing in for the webcast client: each run
// publishes the handler's context on a fresh adapter channel, then forwards that channel to the
// hub through the combo rules, as the adapter's run does once its connection is up.
class FrameSource final : public tiktok::ZezaSource {
 public:
  FrameSource(Stamps& stamps, tiktok::HandlerContextSlot& slot) : stamps_(stamps), slot_(slot) {}

  asio::awaitable<tiktok::ConnectResult> connect(std::string user_name, tiktok::ZezaChannel events) override {
    tiktok::ZezaChannel channel(tiktok::kAdapterChannelCapacity);
    tiktok::HandlerContextSlot& slot = slot_;
    const std::uint64_t connection = slot.next_connection_number();
    {
      auto lock = slot.lock();
      tiktok::HandlerContext fresh;
      fresh.binding = tiktok::Binding::Unbound;
      fresh.user_name = user_name;
      fresh.events = channel;
      fresh.lost_events = lost_;
      fresh.connection = connection;
      slot.context() = std::move(fresh);
    }
    // However the run ends (the hub drops it when the session ends), the handler stops delivering.
    struct Release {
      tiktok::HandlerContextSlot& slot;
      std::uint64_t connection;
      tiktok::ZezaChannel channel;
      ~Release() {
        auto lock = slot.lock();
        if (slot.context().connection == connection) {
          slot.context() = tiktok::HandlerContext{};
        }
        channel.close();
      }
    } release{slot, connection, channel};
    published_.store(true, std::memory_order_release);

    tiktok::ComboState combos = tiktok::new_combo_state();
    tiktok::ForwardHook on_event = [this, &slot, connection](const ZezaItem& item) {
      if (item.event.source_id) stamps_.note(kForwarded, *item.event.source_id);
      slot.drain_overflow_queue(connection);
    };
    tiktok::ActivityReader activity = [&slot] { return slot.received_events().load(std::memory_order_relaxed); };
    co_await tiktok::forward_zeza_events(channel, std::move(events), combos, std::chrono::minutes(1),
                                         std::move(on_event), std::move(activity));
    co_return tiktok::ConnectResult();
  }
  std::uint64_t lost_events() const override { return lost_->load(); }
  void reset_zeza() override {}

  bool published() const { return published_.load(std::memory_order_acquire); }

 private:
  Stamps& stamps_;
  tiktok::HandlerContextSlot& slot_;
  tiktok::EventCounter lost_ = std::make_shared<std::atomic<std::uint64_t>>(0);
  std::atomic<bool> published_{false};
};

asio::awaitable<void> run_live_task(ZezaDeps deps, ZezaControlChannel control,
                                    std::shared_ptr<std::promise<void>> ended) {
  try {
    co_await zeza_task(std::move(deps), std::move(control));
  } catch (...) {
  }
  ended->set_value();
}

// Percentile `q` (0 to 1) of sorted values, nearest rank.
double percentile(const std::vector<double>& sorted, double q) {
  if (sorted.empty()) return 0.0;
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(sorted.size()) + 0.999999);
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// The sorted durations from stage `from` (kStages: the frame's arrival) to stage `to` of the timed
// messages that reached both.
std::vector<double> durations_us(const Stamps& stamps, const std::vector<std::int64_t>& arrived, Stage from, Stage to) {
  std::vector<double> out;
  for (std::size_t i = kWarmUpEvents; i < stamps.count(); ++i) {
    const std::int64_t start = from == kStages ? arrived[i] : stamps.at(i, from);
    const std::int64_t end = stamps.at(i, to);
    if (start != 0 && end != 0) out.push_back(static_cast<double>(end - start) / 1'000.0);
  }
  std::sort(out.begin(), out.end());
  return out;
}

// range(0): messages per frame; the frames come every range(0) ms, so the rate stays 1,000 events
// per second.
void BM_FrameToInterfaceLatency(benchmark::State& state) {
  const auto per_frame = static_cast<std::size_t>(state.range(0));
  const std::size_t frames = (kWarmUpEvents + kMeasuredEvents + per_frame - 1) / per_frame;
  const std::size_t total = frames * per_frame;
  // Each run has message ids of its own.
  static std::int64_t next_first_id = 7'400'000'000'000'000'000LL;
  const std::int64_t first_id = next_first_id;
  next_first_id += static_cast<std::int64_t>(total) + 1;

  std::vector<std::string> frame_bytes;
  frame_bytes.reserve(frames);
  for (std::size_t f = 0; f < frames; ++f) frame_bytes.push_back(push_frame(f * per_frame, per_frame, first_id));

  Stamps stamps(first_id, total);
  StampingUi ui(stamps);
  LiveFixture fixture(ui, std::make_shared<SystemClock>());
  fixture.deps.sink = std::make_shared<StampingSink>(stamps, fixture.sink);
  // The webcast handler of the application; no raw message log.
  auto handler = std::make_shared<tiktok::WebcastHandler>([] { return std::optional<std::filesystem::path>(); });
  auto source = std::make_shared<FrameSource>(stamps, handler->slot());
  fixture.deps.source_factory = [source] { return source; };
  const ZezaControlChannel control(kZezaControlCapacity);
  auto ended = std::make_shared<std::promise<void>>();
  std::future<void> task_ended = ended->get_future();
  std::vector<std::int64_t> arrived(total, 0);
  std::string error;

  {
    async::Runtime runtime;  // as shipped: two threads for the application's tasks
    runtime.spawn(run_live_task(fixture.deps, control, ended));
    cw::ZezaClient client = cw::build_zeza_client(cw::default_client_settings(std::string(kStreamer)),
                                                  {tiktok::webcast_event_handler(handler)});
    for (auto _ : state) {
      (void)control.try_send(ZezaControl{ZezaControl::Connect{std::string(kStreamer)}});
      if (!wait_until([&] { return source->published(); }, kSettleLimit)) {
        error = "the live task never started the source";
        break;
      }
      cw::emit_webcast_event(client, cw::WebcastEvent(cw::WebcastEvent::Connected{}));
      if (!wait_until([&] { return std::holds_alternative<ZezaConnected>(zeza_status_snapshot(*fixture.status)); },
                      kSettleLimit)) {
        error = "the connection never reached the interface";
        break;
      }

      const SteadyClock::time_point start = SteadyClock::now() + 5ms;
      for (std::size_t f = 0; f < frames; ++f) {
        std::this_thread::sleep_until(start + f * per_frame * kEventSpacing);
        const std::int64_t now = ticks(SteadyClock::now());
        for (std::size_t m = 0; m < per_frame; ++m) arrived[f * per_frame + m] = now;
        auto push = cw::wire::decode<cw::WebcastPushFrame>(frame_bytes[f]);
        auto response = cw::parse_webcast_response(push->payload);
        for (cw::WebcastMessage& message : response->messages) cw::dispatch_webcast_message(client, std::move(message));
      }
      if (!wait_until([&] { return stamps.emitted() >= total; }, kSettleLimit)) {
        error = "some events never reached the interface";
      }
      const std::vector<double> whole = durations_us(stamps, arrived, kStages, kEmitted);
      double sum = 0;
      for (double us : whole) sum += us;
      state.SetIterationTime(whole.empty() ? 0.0 : sum / static_cast<double>(whole.size()) / 1e6);
    }

    control.close();
    if (task_ended.wait_for(kSettleLimit) != std::future_status::ready && error.empty()) {
      error = "the live task did not stop";
    }
    auto lock = handler->slot().lock();
    handler->slot().context() = tiktok::HandlerContext{};
  }

  const std::vector<double> whole = durations_us(stamps, arrived, kStages, kEmitted);
  const std::size_t late =
      static_cast<std::size_t>(whole.end() - std::lower_bound(whole.begin(), whole.end(), 1'000.0));
  state.counters["events"] = static_cast<double>(whole.size());
  state.counters["p50_us"] = percentile(whole, 0.50);
  state.counters["p90_us"] = percentile(whole, 0.90);
  state.counters["p99_us"] = percentile(whole, 0.99);
  state.counters["max_us"] = whole.empty() ? 0.0 : whole.back();
  state.counters["over_1ms"] = static_cast<double>(late);
  // Where the time goes: the adapter (decoding, conversion, delivery) up to the forwarder, the
  // forwarder and the hub up to the sink, and the sink up to the interface.
  const std::vector<double> adapter = durations_us(stamps, arrived, kStages, kForwarded);
  const std::vector<double> hub = durations_us(stamps, arrived, kForwarded, kAtSink);
  const std::vector<double> sink = durations_us(stamps, arrived, kAtSink, kEmitted);
  state.counters["adapter_p50_us"] = percentile(adapter, 0.50);
  state.counters["adapter_p99_us"] = percentile(adapter, 0.99);
  state.counters["hub_p50_us"] = percentile(hub, 0.50);
  state.counters["hub_p99_us"] = percentile(hub, 0.99);
  state.counters["sink_p50_us"] = percentile(sink, 0.50);
  state.counters["sink_p99_us"] = percentile(sink, 0.99);
  // The sink thread's own processor time over the same stage, and how many of its stages lost
  // the core to another thread on the way.
  std::vector<double> sink_cpu;
  for (std::size_t i = kWarmUpEvents; i < stamps.count(); ++i) {
    if (const std::int64_t ns = stamps.sink_cpu_ns(i); ns > 0) sink_cpu.push_back(static_cast<double>(ns) / 1'000.0);
  }
  std::sort(sink_cpu.begin(), sink_cpu.end());
  state.counters["sink_cpu_p50_us"] = percentile(sink_cpu, 0.50);
  state.counters["sink_cpu_p99_us"] = percentile(sink_cpu, 0.99);
  state.counters["sink_preempted"] = static_cast<double>(stamps.sink_preempted());
  if (!error.empty()) state.SkipWithError(error.c_str());
}
BENCHMARK(BM_FrameToInterfaceLatency)->Arg(1)->Arg(10)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace live_bench
