#include "tik360/zeza_read.h"

#include "async/runtime.h"
#include "base/clock.h"
#include "base/ui_events.h"
#include "commands/command_table.h"
#include "fakes/temp_dir.h"
#include "fakes/wait_until.h"
#include "giftboards/boards.h"
#include "giftboards/tally.h"
#include "live_records/zeza_status.h"
#include "points/store.h"
#include "startup/exit_entries.h"
#include "stats/viewer_profiles.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>

namespace trovalen::tik360::zeza_read_tests {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
namespace fs = std::filesystem;
using commands::CommandResult;
using Kind = Tik360Status::Kind;
using trovalen::testing::TempDir;
using trovalen::testing::wait_until;

constexpr std::uint64_t kNow = 1773230400000;  // 11 March 2026, noon UTC

RawRow raw(int id, int points, int likes = 0) {
  return RawRow{std::to_string(id),
                fmt::format("v{}", id),
                fmt::format("Viewer {}", id),
                std::to_string(points),
                std::to_string(likes),
                "2",
                "",
                ""};
}

Tik360GiftRow gift(std::string user, std::uint64_t gift_id, std::uint64_t count) {
  return Tik360GiftRow{"Rose", std::move(user), "u", "Nick", std::nullopt, gift_id, count, count};
}

PageRead page_read(int viewers, std::vector<Tik360GiftRow> gifts = {}) {
  PageRead read;
  for (int i = 1; i <= viewers; ++i) read.points.push_back(raw(i, 100 + i));
  for (int i = 1; i <= viewers; ++i) read.taps.push_back(raw(i, 0, 5 + i));
  read.gifts.rows = std::move(gifts);
  read.gifts.scanned = 3;
  return read;
}

// A reader that answers what the test sets, or waits for the read's cancellation.
struct ScriptedReader {
  std::mutex mutex;
  std::vector<ZezaReadMode> modes;
  std::expected<PageRead, Tik360Status> outcome = page_read(3);
  bool hold_until_cancelled = false;
  // A held read, once cancelled, ends only when this fires too.
  async::CancellationToken release;
  std::atomic<int> running{0};
  std::atomic<bool> saw_cancel{false};

  static asio::awaitable<std::expected<PageRead, Tik360Status>> run(ScriptedReader* self, ZezaReadMode mode,
                                                                    ProgressSink progress,
                                                                    async::CancellationToken token,
                                                                    std::shared_ptr<ReadJournal> journal) {
    bool hold = false;
    std::expected<PageRead, Tik360Status> outcome = std::unexpected(Tik360Status::of(Kind::cancelled));
    {
      const std::lock_guard lock(self->mutex);
      self->modes.push_back(mode);
      hold = self->hold_until_cancelled;
      outcome = self->outcome;
    }
    journal->append("ligne du lecteur");
    progress(ReadProgress{"Points : page 1/2", Tik360Board::points, 1, 2});
    ++self->running;
    if (hold) {
      co_await token.wait();
      self->saw_cancel = true;
      co_await self->release.wait();
      --self->running;
      co_return std::unexpected(Tik360Status::of(Kind::cancelled));
    }
    --self->running;
    co_return outcome;
  }

  ZezaReader reader() {
    return [this](ZezaReadMode mode, asio::any_io_executor, ProgressSink progress, async::CancellationToken token,
                  std::shared_ptr<ReadJournal> journal) { return run(this, mode, progress, token, journal); };
  }
};

struct ZezaReadCommands : ::testing::Test {
  async::Runtime runtime;
  TempDir dir;
  std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(kNow);
  std::shared_ptr<points::PointsStore> points = points::open_points_store(dir / "points", clock, clock).store;
  std::shared_ptr<points::PointsStore> taps = points::open_points_store(dir / "taps", clock, clock, "Tapotages").store;
  std::shared_ptr<stats::ViewerProfiles> profiles =
      stats::ViewerProfiles::load(dir / "viewer-profiles.json", clock).profiles;
  std::shared_ptr<giftboards::GiftBoardsState> gift_boards =
      giftboards::load_gift_boards(dir.path(), clock, clock).state;
  std::shared_ptr<ZezaStatusSlot> zeza = std::make_shared<ZezaStatusSlot>();
  std::shared_ptr<ZezaReadSlots> slots = std::make_shared<ZezaReadSlots>();
  std::atomic<int> backups{0};
  ScriptedReader scripted;
  RecordingUiEvents ui;
  commands::CommandTable table;
  std::shared_ptr<commands::CommandContext> ctx = std::make_shared<commands::CommandContext>();

  ZezaReadCommands() {
    ImportTargets targets{.points = points,
                          .taps = taps,
                          .profiles = profiles,
                          .backup =
                              [this] {
                                ++backups;
                                return std::expected<std::string, std::string>("2026-03-11_12-00-00");
                              },
                          .import_lock = std::make_shared<std::mutex>()};
    register_zeza_read_commands(table, ZezaReadDeps{.targets = std::move(targets),
                                                    .dates = clock,
                                                    .reader = scripted.reader(),
                                                    .slots = slots,
                                                    .zeza_status = zeza,
                                                    .gift_boards = gift_boards});
    ctx->executor = runtime.executor();
    ctx->blocking = runtime.blocking_pool();
    ctx->ui = &ui;
  }
  ~ZezaReadCommands() override { runtime.stop_and_join(); }

  CommandResult call(std::string_view name, bj::object args = {}) {
    return runtime.run_blocking(table.call(ctx, name, std::move(args)));
  }
  std::future<CommandResult> start(std::string_view name) {
    return asio::co_spawn(runtime.executor(), table.call(ctx, name, bj::object{}), asio::use_future);
  }
  std::vector<std::string> journal() {
    const auto lines = call("tik360_fetch_journal");
    std::vector<std::string> out;
    for (const bj::value& line : lines->as_array()) out.emplace_back(line.as_string());
    return out;
  }
  std::size_t all_time_viewers(const points::PointsStore& store) {
    return store.with_data([](const points::StoreData& d) { return d.all_time.size(); });
  }
  giftboards::Tally imported() {
    return gift_boards->tallies.with([](const giftboards::TallyState& t) { return t.imported; });
  }
};

TEST_F(ZezaReadCommands, FetchPreviewsAndReplaceAppliesTheSameRead) {
  scripted.outcome = page_read(3, {gift("11", 5655, 2), gift("12", 5655, 1), gift("11", 1, 4)});
  const auto preview = call("tik360_fetch");
  ASSERT_TRUE(preview) << preview.error();
  const bj::object& shown = preview->as_object();
  EXPECT_EQ(shown.at("file_name"), "TIK360 (lecture directe)");
  EXPECT_EQ(shown.at("kind"), "merged");
  EXPECT_EQ(shown.at("points").at("viewers"), 3);
  EXPECT_EQ(shown.at("gifts"), (bj::object{{"gifts", 2}, {"rows", 3}}));
  EXPECT_EQ(backups, 0);
  EXPECT_EQ(all_time_viewers(*points), 0u);  // the read changes nothing

  const auto lines = journal();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.front(), "ligne du lecteur");
  EXPECT_EQ(lines.back(), "terminé : 3 viewers avec points, 3 tapoteurs, 3 lignes de cadeaux");
  const auto events = ui.named("tik360_fetch_progress");
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.front().payload,
            (bj::object{{"step", "Points : page 1/2"}, {"board", "points"}, {"page", 1}, {"pages", 2}}));
  EXPECT_EQ(events.back().payload,
            (bj::object{{"step", "Préparation de l'aperçu…"}, {"board", nullptr}, {"page", 0}, {"pages", 0}}));

  const std::string fingerprint(shown.at("fingerprint").as_string());
  const auto applied = call("tik360_fetch_replace", {{"fingerprint", fingerprint}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_EQ(applied->at("backup"), "2026-03-11_12-00-00");
  EXPECT_EQ(applied->at("gifts"), (bj::object{{"gifts", 2}, {"rows", 3}}));
  EXPECT_EQ(all_time_viewers(*points), 3u);
  EXPECT_EQ(all_time_viewers(*taps), 3u);
  EXPECT_EQ(imported().gifts.size(), 2u);

  // The same read applied twice: the preview inside knows it.
  const auto again = call("tik360_fetch_replace", {{"fingerprint", fingerprint}});
  ASSERT_TRUE(again) << again.error();
  EXPECT_TRUE(again->at("already_imported_ms").is_number());
}

TEST_F(ZezaReadCommands, ReplaceRefusesAReadThatIsGone) {
  const std::string gone =
      "Les données lues dans TIK360 ne sont plus disponibles : relance « Récupérer depuis TIK360 ».";
  EXPECT_EQ(call("tik360_fetch_replace", {{"fingerprint", "abc"}}).error(), gone);
  const auto first = call("tik360_fetch");
  ASSERT_TRUE(first) << first.error();
  scripted.outcome = page_read(4);
  const auto second = call("tik360_fetch");
  ASSERT_TRUE(second) << second.error();
  ASSERT_NE(first->at("fingerprint"), second->at("fingerprint"));
  EXPECT_EQ(call("tik360_fetch_replace", {{"fingerprint", first->at("fingerprint")}}).error(), gone);
  // Letter case counts too.
  std::string upper(second->at("fingerprint").as_string());
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(call("tik360_fetch_replace", {{"fingerprint", upper}}).error(), gone);
  EXPECT_EQ(all_time_viewers(*points), 0u);
  EXPECT_EQ(backups, 0);
}

TEST_F(ZezaReadCommands, ReadWithoutGiftsLeavesGiftsAbsentAndAnOlderGiftReadUntouched) {
  scripted.outcome = page_read(2, {gift("11", 1, 1)});
  ASSERT_TRUE(call("gift_boards_tik360_fetch"));
  scripted.outcome = page_read(2);
  const auto preview = call("tik360_fetch");
  ASSERT_TRUE(preview) << preview.error();
  EXPECT_FALSE(preview->as_object().contains("gifts"));
  const auto applied = call("tik360_fetch_replace", {{"fingerprint", preview->at("fingerprint")}});
  ASSERT_TRUE(applied) << applied.error();
  EXPECT_FALSE(applied->as_object().contains("gifts"));
  EXPECT_TRUE(imported().gifts.empty());
}

TEST_F(ZezaReadCommands, FailedReadsJournalTheirEndAndKeepThePendingRead) {
  const auto kept = call("tik360_fetch");
  ASSERT_TRUE(kept);
  struct Case {
    std::string_view name;
    std::expected<PageRead, Tik360Status> outcome;
    std::string message;
  };
  PageRead unusable = page_read(0);
  unusable.points.push_back(RawRow{"abc", "", "", "x", "", "", "", ""});
  const Case cases[] = {
      {"not logged in", std::unexpected(Tik360Status::of(Kind::not_logged_in)),
       status_message(Tik360Status::of(Kind::not_logged_in))},
      {"cancelled", std::unexpected(Tik360Status::of(Kind::cancelled)), "Récupération annulée : rien n'a été modifié."},
      {"a board with no usable viewer", unusable,
       status_message(Tik360Status{Kind::bad_page, "1 lignes lues, aucune avec un ID TikTok et une valeur lisibles",
                                   Tik360Board::points})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    scripted.outcome = c.outcome;
    EXPECT_EQ(call("tik360_fetch").error(), c.message);
    EXPECT_EQ(journal().back(), "échec : " + c.message);
    EXPECT_TRUE(call("tik360_fetch_replace", {{"fingerprint", kept->at("fingerprint")}}))
        << "the previous read stays applicable";
  }
}

TEST_F(ZezaReadCommands, RefusedDuringALiveWithThePreviousJournalKept) {
  ASSERT_TRUE(call("tik360_fetch"));
  const auto before = journal();
  for (const ZezaStatus& live :
       {ZezaStatus{ZezaConnecting{"moi", 1}}, ZezaStatus{ZezaConnected{"moi"}}, ZezaStatus{ZezaReconnecting{"moi"}}}) {
    zeza->replace(live);
    for (const std::string_view command : {"tik360_fetch", "gift_boards_tik360_fetch"}) {
      EXPECT_EQ(call(command).error(), status_message(Tik360Status::of(Kind::zeza))) << command;
    }
  }
  EXPECT_EQ(journal(), before);
  EXPECT_EQ(scripted.modes.size(), 1u);
}

TEST_F(ZezaReadCommands, OneReadAtATimeAndCancelStopsIt) {
  EXPECT_EQ(call("tik360_fetch_cancel"), CommandResult(bj::value(false)));
  EXPECT_EQ(call("tik360_fetch_journal"), CommandResult(bj::value(bj::array{})));
  scripted.hold_until_cancelled = true;
  auto running = start("tik360_fetch");
  ASSERT_TRUE(wait_until([&] { return scripted.running == 1; }));
  const std::string busy = status_message(Tik360Status::of(Kind::busy));
  EXPECT_EQ(call("tik360_fetch").error(), busy);
  EXPECT_EQ(call("gift_boards_tik360_fetch").error(), busy);
  EXPECT_EQ(call("tik360_fetch_cancel"), CommandResult(bj::value(true)));
  EXPECT_EQ(call("tik360_fetch_cancel"), CommandResult(bj::value(true)));
  scripted.release.cancel();
  EXPECT_EQ(running.get().error(), "Récupération annulée : rien n'a été modifié.");
  EXPECT_EQ(journal().back(), "échec : Récupération annulée : rien n'a été modifié.");
  EXPECT_EQ(call("tik360_fetch_cancel"), CommandResult(bj::value(false)));
  // The slot is free again.
  scripted.hold_until_cancelled = false;
  EXPECT_TRUE(call("gift_boards_tik360_fetch"));
}

// The exit's step cancels the read in progress and waits for its end (the driver closes a TIK360
// it launched on the way out); without a read it returns at once, and a read that does not end
// holds the exit only until its limit.
TEST_F(ZezaReadCommands, ExitCancelsTheReadInProgressAndWaitsForItsEnd) {
  const auto run_exit_steps = [](const ExitEntries& exit) {
    for (const ExitEntries::Entry* entry : exit.pass(ExitPass::stop_servers)) entry->step();
  };
  {
    ExitEntries exit;
    add_read_exit_step(exit, slots, std::chrono::hours(1));
    run_exit_steps(exit);  // no read: nothing to wait for
  }
  for (const std::string_view command : {"tik360_fetch", "gift_boards_tik360_fetch"}) {
    SCOPED_TRACE(command);
    scripted.hold_until_cancelled = true;
    scripted.saw_cancel = false;
    scripted.release = async::CancellationToken();
    auto running = start(command);
    ASSERT_TRUE(wait_until([&] { return scripted.running == 1; }));
    ExitEntries exit;
    add_read_exit_step(exit, slots, std::chrono::hours(1));
    auto exiting = std::async(std::launch::async, [&] { run_exit_steps(exit); });
    ASSERT_TRUE(wait_until([&] { return scripted.saw_cancel.load(); }));
    EXPECT_EQ(exiting.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
        << "the exit goes on only once the read has ended";
    scripted.release.cancel();
    exiting.get();
    EXPECT_EQ(running.get().error(), "Récupération annulée : rien n'a été modifié.");
    EXPECT_EQ(call("tik360_fetch_cancel"), CommandResult(bj::value(false)));
  }

  scripted.release = async::CancellationToken();
  auto stuck = start("tik360_fetch");
  ASSERT_TRUE(wait_until([&] { return scripted.running == 1; }));
  ExitEntries exit;
  add_read_exit_step(exit, slots, std::chrono::milliseconds(1));
  run_exit_steps(exit);
  EXPECT_EQ(scripted.running, 1) << "the exit stopped waiting at its limit, the read still held";
  scripted.release.cancel();
  EXPECT_FALSE(stuck.get());
}

TEST_F(ZezaReadCommands, GiftFetchAndApply) {
  scripted.outcome = page_read(0, {gift("11", 5655, 2), gift("12", 5655, 1), gift("11", 1, 4)});
  const auto summary = call("gift_boards_tik360_fetch");
  ASSERT_TRUE(summary) << summary.error();
  EXPECT_EQ(scripted.modes.back(), ZezaReadMode::gifts);
  const bj::object& shown = summary->as_object();
  EXPECT_EQ(shown.at("gifts"), 2);
  EXPECT_EQ(shown.at("viewers"), 2);
  EXPECT_EQ(shown.at("rows"), 3);
  EXPECT_EQ(shown.at("replaces"), false);
  EXPECT_TRUE(shown.at("top").is_array());
  EXPECT_EQ(journal().back(), "terminé : 3 lignes de cadeaux");

  const std::string gone = "Ces données TIK360 ne sont plus là : récupère-les à nouveau.";
  EXPECT_EQ(call("gift_boards_tik360_apply", {{"fingerprint", "other"}}).error(), gone);
  EXPECT_TRUE(imported().gifts.empty());
  const auto fingerprint = shown.at("fingerprint");
  EXPECT_EQ(call("gift_boards_tik360_apply", {{"fingerprint", fingerprint}}), CommandResult(bj::value(nullptr)));
  EXPECT_EQ(call("gift_boards_tik360_apply", {{"fingerprint", fingerprint}}), CommandResult(bj::value(nullptr)));
  EXPECT_EQ(imported().gifts.size(), 2u);

  // Once an import holds gifts, the next read says it replaces them.
  const auto next = call("gift_boards_tik360_fetch");
  ASSERT_TRUE(next);
  EXPECT_EQ(next->at("replaces"), true);

  // A full read made since: its fingerprint selects the gift rows it read.
  scripted.outcome = page_read(2, {gift("13", 7, 1)});
  const auto full = call("tik360_fetch");
  ASSERT_TRUE(full);
  EXPECT_EQ(call("gift_boards_tik360_apply", {{"fingerprint", fingerprint}}).error(), gone);
  EXPECT_EQ(call("gift_boards_tik360_apply", {{"fingerprint", full->at("fingerprint")}}),
            CommandResult(bj::value(nullptr)));
  EXPECT_EQ(imported().gifts.size(), 1u);
}

// Writing the imported tally could fail while the command answered success: the failure is the
// command's answer.
TEST_F(ZezaReadCommands, FailedGiftWriteIsReturned) {
  scripted.outcome = page_read(0, {gift("11", 5655, 2)});
  const auto summary = call("gift_boards_tik360_fetch");
  ASSERT_TRUE(summary);
  fs::create_directories(dir / "gift-tallies" / "imported.json.tmp" / "in-the-way");
  const auto applied = call("gift_boards_tik360_apply", {{"fingerprint", summary->at("fingerprint")}});
  ASSERT_FALSE(applied);
  EXPECT_TRUE(applied.error().starts_with("Classement des cadeaux importé mais non enregistré")) << applied.error();

  scripted.outcome = page_read(2, {gift("11", 5655, 2)});
  const auto full = call("tik360_fetch");
  ASSERT_TRUE(full);
  const auto replaced = call("tik360_fetch_replace", {{"fingerprint", full->at("fingerprint")}});
  ASSERT_FALSE(replaced);
  EXPECT_TRUE(replaced.error().starts_with("Points et tapotages remplacés (sauvegarde « 2026-03-11_12-00-00 »)"))
      << replaced.error();
  EXPECT_EQ(all_time_viewers(*points), 2u);
}

TEST_F(ZezaReadCommands, JournalKeeps200LinesThenOneMark) {
  ReadJournal journal;
  for (int i = 0; i < 250; ++i) journal.append(fmt::format("ligne {}", i));
  const auto lines = journal.lines();
  ASSERT_EQ(lines.size(), 201u);
  EXPECT_EQ(lines[199], "ligne 199");
  EXPECT_EQ(lines.back(), "… (journal tronqué)");
}

}  // namespace
}  // namespace trovalen::tik360::zeza_read_tests
