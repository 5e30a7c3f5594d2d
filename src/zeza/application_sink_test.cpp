#include "zeza/application_sink.h"

#include "base/text.h"
#include "fakes/log_capture.h"
#include "fakes/zeza_test_data.h"
#include "gift_fx/live_step.h"
#include "gifts/catalogue.h"
#include "gifts/live_learning.h"
#include "live_records/gift_value.h"
#include "screens/live_step.h"
#include "zeza/live_steps.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace trovalen::zeza {
namespace {

using K = ZezaEventKind;
using gift_fx::GiftAnimations;
using screens::ScreenTriggers;
using trovalen::testing::gift;

// One journal for every consumer, so the test sees the order of the whole fan-out.
struct Journal {
  std::vector<std::string> lines;
  void add(std::string line) { lines.push_back(std::move(line)); }
  std::vector<std::string> take() { return std::exchange(lines, {}); }
};

std::string kind_of(const ZezaEvent& event) { return std::string(zeza_event_kind_tag(event.kind)); }

struct JournalUi final : UiEvents {
  explicit JournalUi(Journal& j) : journal(j) {}
  std::expected<void, std::string> emit(std::string_view name, boost::json::value payload) override {
    journal.add(fmt::format("ui {}", name));
    events.push_back({std::string(name), std::move(payload)});
    if (fail) return std::unexpected(std::string("fenêtre fermée"));
    return {};
  }
  Journal& journal;
  std::vector<RecordingUiEvents::Event> events;
  bool fail = false;
};

// Stands for the speech feature's consumer at its place in the fan-out: every chat message of a
// viewer, simulated ones too.
struct FakeSpeech final : LiveEventConsumer {
  explicit FakeSpeech(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override {
    if (const auto* chat = e.kind.get_if<ZezaEventKind::Chat>(); chat && e.user) journal.add("speech " + chat->text);
  }
  Journal& journal;
};

// Stands for a feature's consumers at their place in the fan-out (the viewer points, the gift
// boards), which act only for events of a viewer: notes each such event and, when asked, each new
// live.
struct FakeStep final : LiveEventConsumer {
  FakeStep(Journal& j, std::string n, bool begins) : journal(j), name(std::move(n)), notes_new_lives(begins) {}
  void on_live_event(const ZezaEvent& e) override {
    if (e.user && !e.user->id.empty()) journal.add(name + " " + kind_of(e));
  }
  void on_new_live(const std::string& account) override {
    if (notes_new_lives) journal.add(name + " begin " + account);
  }
  Journal& journal;
  std::string name;
  bool notes_new_lives = false;
};

// Stands for the viewer profiles at their two places in the fan-out: a dropped connection and
// the pauses of the status close the visits, every identified event reaches them.
struct FakeProfilesEnd final : LiveEventConsumer {
  explicit FakeProfilesEnd(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override {
    if (e.kind.is<K::Disconnected>()) journal.add("profiles close");
  }
  Journal& journal;
};
struct FakeProfiles final : LiveEventConsumer {
  explicit FakeProfiles(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override {
    if (e.user && !e.user->id.empty()) journal.add("profile " + kind_of(e));
  }
  void on_live_status(const ZezaStatus& status) override {
    if (!std::holds_alternative<ZezaConnected>(status) && !std::holds_alternative<ZezaConnecting>(status)) {
      journal.add("profiles close");
    }
  }
  void on_new_live(const std::string& account) override { journal.add("profiles begin " + account); }
  Journal& journal;
};

// Stands for the overlays' own consumer at its place in the fan-out: its word boards see every
// event, its live data a new live.
struct FakeOverlaysConsumer final : LiveEventConsumer {
  explicit FakeOverlaysConsumer(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override { journal.add("word_board " + kind_of(e)); }
  void on_new_live(const std::string& account) override { journal.add("overlays begin " + account); }
  void on_live_status(const ZezaStatus& status) override {
    journal.add(fmt::format("overlays {}", status_state_name(status)));
  }
  void on_action_sent(const DispatchJob& job) override {
    journal.add(fmt::format("overlays sent {} {}/{} {}", job.dispatch_id, job.action.game, job.action.action_id,
                            job.context.nick));
  }
  void on_action_result(const DispatchReport& report) override {
    journal.add(fmt::format("overlays result {} {}", report.dispatch_id, dispatch_status_text(report.status)));
  }
  Journal& journal;
};

// A later consumer that hears the game actions too (the fan-out's order holds for them).
struct FakeActionWatcher final : LiveEventConsumer {
  explicit FakeActionWatcher(Journal& j) : journal(j) {}
  void on_action_sent(const DispatchJob& job) override { journal.add("watcher sent " + job.dispatch_id); }
  void on_action_result(const DispatchReport& report) override { journal.add("watcher result " + report.dispatch_id); }
  Journal& journal;
};

// Stands for the history and the statistics at their places.
struct FakeHistory final : LiveEventConsumer {
  explicit FakeHistory(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override { journal.add(fmt::format("history {}", kind_of(e))); }
  void on_live_status(const ZezaStatus& status) override {
    if (std::holds_alternative<ZezaIdle>(status)) {
      journal.add("history end");
    } else if (std::holds_alternative<ZezaConnected>(status)) {
      journal.add("history connected");
    } else {
      journal.add("history interrupted");
    }
  }
  void on_new_live(const std::string& account) override { journal.add("history start " + account); }
  Journal& journal;
};

struct FakeStats final : LiveEventConsumer {
  explicit FakeStats(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override { journal.add("stats " + kind_of(e)); }
  void on_new_live(const std::string& account) override { journal.add("stats begin " + account); }
  Journal& journal;
};

struct FakeAnimations final : GiftAnimations {
  explicit FakeAnimations(Journal& j) : journal(j) {}
  std::shared_ptr<const Settings> gift_fx_settings() const override {
    return std::make_shared<const Settings>(settings);
  }
  bool screen_plays_gift(std::uint64_t id) const override { return id == screen_gift; }
  std::optional<Entry> gift_effect_lookup(std::uint64_t id) const override {
    if (id == 0) return std::nullopt;
    return Entry{"", std::optional<std::uint64_t>(id * 10), nullptr};
  }
  AssetLookup effect_asset(std::uint64_t, std::uint64_t) const override { return NothingUsable{}; }
  void queue_gift_animation(Request r) override {
    journal.add(fmt::format("animation {} {} {} {}", r.entry.name, r.nick.value_or("-"), r.value, r.count));
  }
  Journal& journal;
  Settings settings;
  std::uint64_t screen_gift = 0;
};

struct FakeScreens final : ScreenTriggers {
  explicit FakeScreens(Journal& j) : journal(j) {}
  Evaluation evaluate(const ZezaEvent& e) override {
    journal.add("screens " + kind_of(e));
    return evaluation;
  }
  bool note_arrival(const std::string& id) override { return arrived.insert(id).second; }
  std::vector<Screen> list_screens() const override { return screens; }
  std::optional<bool> item_repeats(const std::string& id, const std::string& item_id) const override {
    for (auto& s : screens) {
      if (s.id != id) continue;
      for (auto& i : s.items) {
        if (i.id == item_id) return i.repeat;
      }
    }
    return std::nullopt;
  }
  void play_screen_item(const std::string& screen, const std::string& item, std::uint32_t plays,
                        const std::optional<std::string>& nick, std::optional<std::uint64_t> gift,
                        std::uint32_t count) override {
    journal.add(fmt::format("play {}/{} x{} {} {} {}", screen, item, plays, nick.value_or("-"),
                            gift ? std::to_string(*gift) : "-", count));
  }
  void new_live() override { journal.add("screens new live"); }
  Journal& journal;
  Evaluation evaluation;
  std::unordered_set<std::string> arrived;
  std::vector<Screen> screens;
};

struct FakeFeed final : AnonymousFeed {
  explicit FakeFeed(Journal& j) : journal(j) {}
  bool has_receivers() const override { return receivers; }
  void send(std::shared_ptr<const ZezaEvent> e) override {
    journal.add(fmt::format("feed {} {}", kind_of(*e), e->user || e->source_id ? "identified" : "anonymous"));
  }
  Journal& journal;
  bool receivers = true;
};

// Stands for the ZEZA Fest: it hears of each finished gift of an identified viewer and of each
// new live.
struct FakeFest final : LiveEventConsumer {
  explicit FakeFest(Journal& j) : journal(j) {}
  void on_live_event(const ZezaEvent& e) override {
    const auto* g = e.kind.get_if<ZezaEventKind::Gift>();
    if (!g || mid_streak(*g) || g->count == 0 || !e.user || e.user->id.empty()) return;
    journal.add(fmt::format("livefest {} {} {} {} {}", e.user->id, e.user->nick, g->gift_id, g->count, g->diamonds));
  }
  void on_new_live(const std::string&) override { journal.add("livefest reset"); }
  Journal& journal;
};

class SinkTest : public ::testing::Test {
 protected:
  // The sink over every step, each registered at its place (in an order of their own: the
  // fan-out's order must not depend on it).
  SinkTest() {
    catalogue->clock = clock;
    live->add(live_position::livefest, std::make_shared<FakeFest>(journal), SimulatedEvents::kept_out);
    live->add(live_position::gift_boards, std::make_shared<FakeStep>(journal, "gift_boards", false),
              SimulatedEvents::reach);
    add_anonymous_feed_step(*live, std::make_shared<FakeFeed>(journal));
    screens::add_screens_step(*live, screens);
    gift_fx::add_gift_animation_step(*live, animations, clock);
    gifts::add_gift_learning(*live, catalogue);
    live->add(live_position::statistics, stats, SimulatedEvents::kept_out);
    live->add(live_position::history, std::make_shared<FakeHistory>(journal), SimulatedEvents::kept_out);
    live->add(live_position::overlays, std::make_shared<FakeOverlaysConsumer>(journal), SimulatedEvents::reach);
    live->add(live_position::viewer_points, std::make_shared<FakeStep>(journal, "points", true),
              SimulatedEvents::kept_out);
    live->add(live_position::speech, std::make_shared<FakeSpeech>(journal), SimulatedEvents::reach);

    SinkParts parts;
    parts.ui = &ui;
    parts.status_slot = status_slot;
    parts.clock = clock;
    parts.live = live;
    sink = std::make_shared<ApplicationEventSink>(std::move(parts));
  }

  // The profiles arrive after the sink is built.
  void attach() {
    live->add(live_position::presence_end, std::make_shared<FakeProfilesEnd>(journal), SimulatedEvents::kept_out);
    live->add(live_position::viewer_profiles, std::make_shared<FakeProfiles>(journal), SimulatedEvents::kept_out);
  }

  static ZezaEvent event(ZezaEventKind kind, bool with_user = true, std::optional<std::string> source = "77") {
    ZezaEvent e;
    e.ts = 1'700'000'000;
    e.kind = std::move(kind);
    e.source_id = std::move(source);
    if (with_user) {
      e.user = ZezaUser{};
      e.user->id = "42";
      e.user->nick = "Léa";
      e.user->handle = "lea";
    }
    return e;
  }

  Journal journal;
  JournalUi ui{journal};
  std::shared_ptr<ZezaStatusSlot> status_slot = std::make_shared<ZezaStatusSlot>();
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(1'700'000'000'000);
  std::shared_ptr<FakeStats> stats = std::make_shared<FakeStats>(journal);
  std::shared_ptr<gifts::GiftCatalogue> catalogue = std::make_shared<gifts::GiftCatalogue>();
  std::shared_ptr<FakeAnimations> animations = std::make_shared<FakeAnimations>(journal);
  std::shared_ptr<FakeScreens> screens = std::make_shared<FakeScreens>(journal);
  std::shared_ptr<LiveConsumers> live = std::make_shared<LiveConsumers>();
  std::shared_ptr<ApplicationEventSink> sink;
};

TEST_F(SinkTest, FinishedGiftReachesEveryConsumerInOrder) {
  attach();
  sink->on_zeza_event(event(gift(3, 5)));
  EXPECT_EQ(journal.take(),
            (std::vector<std::string>{"profile gift", "points gift", "word_board gift", "history gift", "stats gift",
                                      "animation Rose Léa 15 3", "screens gift", "feed gift anonymous",
                                      "gift_boards gift", "livefest 42 Léa 5655 3 5", "ui zeza_event"}));
  ASSERT_EQ(ui.events.size(), 1u);
  EXPECT_EQ(ui.events[0].payload, boost::json::value(zeza_event_json(event(gift(3, 5)))));
  // The gift was learned by the catalogue.
  const auto learned = catalogue->entries.snapshot();
  ASSERT_TRUE(learned.contains(5655));
  EXPECT_EQ(learned.at(5655).diamonds, 5u);
}

TEST_F(SinkTest, ChatIsSpokenFirst) {
  sink->on_zeza_event(event(K::Chat{"!roses"}));
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"speech !roses", "points chat", "word_board chat", "history chat",
                                                      "stats chat", "screens chat", "gift_boards chat"}))
      << "no profiles before they are attached; chat is never a zeza_event";
}

TEST_F(SinkTest, SimulatedGiftShowsEverywhereButNeverReachesStoredDataOrTheCatalogue) {
  attach();
  gifts::GiftEntry rose;
  rose.id = 5655;
  rose.name = "Rose";
  rose.diamonds = 100;
  rose.streakable = false;
  rose.source = gifts::GiftSource::zeza;
  catalogue->entries.with([&](auto& entries) { entries[5655] = rose; });

  ZezaEvent simulated = event(gift(1, 1, true, true));
  simulated.simulated = true;
  sink->on_zeza_event(simulated);
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"word_board gift", "animation Rose Léa 1 1", "screens gift",
                                                      "feed gift anonymous", "gift_boards gift", "ui zeza_event"}));
  EXPECT_EQ(catalogue->entries.snapshot().at(5655), rose) << "price and streak flag of the real gift kept";

  // A simulated disconnection closes no presence visit.
  ZezaEvent end = event(K::Disconnected{}, false, std::nullopt);
  end.simulated = true;
  sink->on_zeza_event(end);
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"word_board disconnected", "screens disconnected"}));
}

TEST_F(SinkTest, AGiftMessageWithoutItsDescriptionNeverTeachesTheCatalogueThatRoseDoesNotStreak) {
  gifts::GiftEntry rose;
  rose.id = 5655;
  rose.name = "Rose";
  rose.diamonds = 1;
  rose.streakable = true;
  rose.source = gifts::GiftSource::zeza;
  catalogue->entries.with([&](auto& entries) { entries[5655] = rose; });

  K::Gift bare = gift(1, 1, false, true);  // the converter's defaults when the description is missing
  bare.streak_known = false;
  sink->on_zeza_event(event(bare));
  EXPECT_TRUE(catalogue->entries.snapshot().at(5655).streakable) << "the catalogue keeps what it knows";

  // A message that carries the description still teaches the flag.
  sink->on_zeza_event(event(gift(1, 1, false, true), true, "78"));
  EXPECT_FALSE(catalogue->entries.snapshot().at(5655).streakable);
}

TEST_F(SinkTest, MidStreakGiftIsLearnedAndCountedByTheLiveBoardsButEarnsNothing) {
  attach();
  sink->on_zeza_event(event(gift(2, 5, true, false)));
  EXPECT_EQ(journal.take(),
            (std::vector<std::string>{"profile gift", "points gift", "word_board gift", "history gift", "stats gift",
                                      "screens gift", "feed gift anonymous", "gift_boards gift"}));
  EXPECT_TRUE(catalogue->entries.snapshot().contains(5655));
}

TEST_F(SinkTest, AnonymousChatStillReachesTheWordBoardTheHistoryAndTheScreens) {
  sink->on_zeza_event(event(K::Chat{"bonjour"}, false));
  EXPECT_EQ(journal.take(),
            (std::vector<std::string>{"word_board chat", "history chat", "stats chat", "screens chat"}));
}

TEST_F(SinkTest, GiftAnimationStepsAsideForSwitchedOffGiftsScreensAndSmallGifts) {
  animations->settings.disabled_gifts = {5655};
  sink->on_zeza_event(event(gift(1, 5)));
  animations->settings.disabled_gifts.clear();
  animations->screen_gift = 5655;
  sink->on_zeza_event(event(gift(1, 5), true, "2"));
  animations->screen_gift = 0;
  animations->settings.min_coins = 10;
  sink->on_zeza_event(event(gift(1, 5), true, "3"));
  sink->on_zeza_event(event(gift(2, 5), true, "4"));
  std::vector<std::string> played;
  for (auto& line : journal.take()) {
    if (line.starts_with("animation")) played.push_back(line);
  }
  EXPECT_EQ(played, std::vector<std::string>{"animation Rose Léa 10 2"});
}

TEST_F(SinkTest, ScreensPlayTheLargestCountPerItemAndArrivalItemsOncePerViewer) {
  screens->screens = {ScreenTriggers::Screen{"s1",
                                             {ScreenTriggers::Item{"i1", true, false, std::nullopt, true},
                                              ScreenTriggers::Item{"hello", true, true, " @Lea ", false},
                                              ScreenTriggers::Item{"other", true, true, "bob", false}}}};
  screens->evaluation.matches = {{"ecran", "s1/i1", 2},
                                 {"ecran", "s1/i1", 5},
                                 {"minecraft", "s1/i1", 9},
                                 {"ecran", "nope", 1},
                                 {"ecran", "s1/missing", 1}};
  screens->evaluation.count_override = 0;
  sink->on_zeza_event(event(gift(3, 1)));
  screens->evaluation = {};
  sink->on_zeza_event(event(K::Join{}, true, "j1"));
  sink->on_zeza_event(event(K::Join{}, true, "j2"));
  std::vector<std::string> plays;
  for (auto& line : journal.take()) {
    if (line.starts_with("play")) plays.push_back(line);
  }
  EXPECT_EQ(plays, (std::vector<std::string>{"play s1/i1 x5 Léa 5655 1", "play s1/hello x1 Léa - 1"}));
}

TEST_F(SinkTest, GameActionsAndTheirOutcomesReachTheConsumersInOrderBeforeTheInterface) {
  live->add(live_position::screens, std::make_shared<FakeActionWatcher>(journal), SimulatedEvents::kept_out);
  DispatchJob job;
  job.action.game = "overlay";
  job.action.action_id = "show";
  job.dispatch_id = "o1";
  sink->emit_overlay_event(job);
  EXPECT_TRUE(journal.take().empty()) << "the overlays' own actions are not game actions";

  job.action.game = "minecraft";
  job.action.action_id = "tnt";
  job.dispatch_id = "d1";
  job.context.nick = "Léa";
  sink->emit_overlay_event(job);
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"overlays sent d1 minecraft/tnt Léa", "watcher sent d1"}))
      << "the interface hears of the action only by its result";
  sink->emit_dispatch_result({false, "d1", DispatchStatus::Rejected, "refusé", "minecraft", "tnt"});
  EXPECT_EQ(journal.take(),
            (std::vector<std::string>{"overlays result d1 rejected", "watcher result d1", "ui dispatch_result"}));
  EXPECT_EQ(ui.events.back().payload, (boost::json::value{{"ok", false},
                                                          {"id", "d1"},
                                                          {"status", "rejected"},
                                                          {"message", "refusé"},
                                                          {"game", "minecraft"},
                                                          {"action", "tnt"}}));
}

TEST_F(SinkTest, StatusReachesProfilesOverlaysHistorySlotAndInterfaceInOrder) {
  attach();
  EXPECT_EQ(to_json(zeza_status_snapshot(*status_slot)), (boost::json::value{{"state", "idle"}}));
  sink->on_zeza_status(ZezaConnecting{"alice", 1});
  sink->on_zeza_status(ZezaConnected{"alice"});
  clock->advance(5000);
  sink->on_zeza_status(ZezaConnected{"alice"});
  sink->on_zeza_status(ZezaReconnecting{"alice", 1000, std::nullopt});
  sink->on_zeza_status(ZezaIdle{});
  EXPECT_EQ(journal.take(), (std::vector<std::string>{
                                "overlays connecting", "history interrupted", "ui zeza_status", "overlays connected",
                                "history connected", "ui zeza_status", "overlays connected", "history connected",
                                "ui zeza_status", "profiles close", "overlays reconnecting", "history interrupted",
                                "ui zeza_status", "profiles close", "overlays idle", "history end", "ui zeza_status"}));
  EXPECT_EQ(ui.events[3].payload, (boost::json::value{{"state", "reconnecting"},
                                                      {"username", "alice"},
                                                      {"retry_in_ms", 1000},
                                                      {"error", nullptr},
                                                      {"connected_before", false},
                                                      {"failure", nullptr}}));
  EXPECT_TRUE(std::holds_alternative<ZezaIdle>(zeza_status_snapshot(*status_slot)));
}

TEST_F(SinkTest, FailedEmissionIsLoggedAndTheRestStays) {
  trovalen::testing::LogCapture logs;
  ui.fail = true;
  sink->on_zeza_status(ZezaConnected{"alice"});
  sink->emit_zeza_warning("attention");
  EXPECT_EQ(logs.find(spdlog::level::warn, "emit zeza_status: fenêtre fermée").size(), 1u);
  EXPECT_EQ(logs.find(spdlog::level::warn, "emit zeza_warning: fenêtre fermée").size(), 1u);
  EXPECT_TRUE(std::holds_alternative<ZezaConnected>(zeza_status_snapshot(*status_slot)));
  EXPECT_EQ(ui.events.back().payload, (boost::json::value{{"message", "attention"}}));
}

TEST_F(SinkTest, NewLiveGoesToEveryAccountBoundStoreInOrder) {
  sink->on_new_zeza_session("@Alice");
  EXPECT_EQ(journal.take(),
            (std::vector<std::string>{"points begin @Alice", "overlays begin @Alice", "history start @Alice",
                                      "stats begin @Alice", "screens new live", "livefest reset"}))
      << "profiles wait until they are attached";
  attach();
  sink->on_new_zeza_session("alice");
  EXPECT_EQ(journal.take(), (std::vector<std::string>{"profiles begin alice", "points begin alice",
                                                      "overlays begin alice", "history start alice",
                                                      "stats begin alice", "screens new live", "livefest reset"}));
}

TEST(SinkAlone, RunsWithOnlyTheInterface) {
  RecordingUiEvents ui;
  SinkParts parts;
  parts.ui = &ui;
  parts.status_slot = std::make_shared<ZezaStatusSlot>();
  parts.clock = std::make_shared<ManualClock>(1);
  ApplicationEventSink sink(std::move(parts));
  ZezaEvent like;
  like.kind = K::Like{2, 9};
  sink.on_zeza_event(like);
  DispatchJob job;
  job.dispatch_id = "x";
  sink.emit_overlay_event(job);
  sink.on_zeza_status(ZezaConnected{"a"});
  sink.on_new_zeza_session("a");
  const auto events = ui.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].name, "zeza_event");
  EXPECT_EQ(events[0].payload.at("user"), boost::json::value(nullptr));
  EXPECT_EQ(events[1].name, "zeza_status");
}

}  // namespace
}  // namespace trovalen::zeza
