#include "tik360/zeza_read.h"

#include "async/spawn_blocking.h"
#include "base/clock.h"
#include "base/logging.h"
#include "base/ui_events.h"
#include "commands/args.h"
#include "commands/command_table.h"
#include "giftboards/boards.h"
#include "giftboards/tik360_tallies.h"
#include "live_records/zeza_status.h"
#include "points/store.h"
#include "startup/exit_entries.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/json.hpp>
#include <fmt/format.h>

#include <set>

namespace trovalen::tik360 {
namespace {

namespace asio = boost::asio;
namespace bj = boost::json;
using commands::arg;
using commands::CommandContext;
using commands::CommandError;
using commands::Json;
using Kind = Tik360Status::Kind;

constexpr auto zeza_commands_log = logging::logger<"trovalen_app::points::tik360_zeza">;
constexpr std::string_view kLiveSource = "TIK360 (lecture directe)";

asio::awaitable<std::expected<void, Tik360Status>> page_work(asio::any_io_executor pool, PageReadSettings settings,
                                                             ProgressSink progress, async::CancellationToken token,
                                                             std::shared_ptr<ReadJournal> journal, PagePacing pacing,
                                                             std::shared_ptr<std::optional<PageRead>> result) {
  auto read = co_await read_tik360_page(std::move(pool), settings, std::move(progress), std::move(token),
                                        std::move(journal), pacing);
  if (!read) co_return std::unexpected(std::move(read.error()));
  *result = std::move(*read);
  co_return std::expected<void, Tik360Status>();
}

bool live_now(const ZezaStatus& status) {
  return std::holds_alternative<ZezaConnecting>(status) || std::holds_alternative<ZezaConnected>(status) ||
         std::holds_alternative<ZezaReconnecting>(status);
}

// Holds the slot of the read in progress: its journal goes to the last read's and the slot is
// emptied when the read ends, also when it ends abnormally.
class ReadHold {
 public:
  ReadHold(std::shared_ptr<ZezaReadSlots> slots, std::shared_ptr<ReadJournal> journal)
      : slots_(std::move(slots)), journal_(std::move(journal)) {}
  ReadHold(const ReadHold&) = delete;
  ReadHold& operator=(const ReadHold&) = delete;
  ~ReadHold() { end(); }
  void end() {
    if (!slots_) return;
    slots_->publish_journal(journal_->lines());
    slots_->finish();
    slots_.reset();
  }

 private:
  std::shared_ptr<ZezaReadSlots> slots_;
  std::shared_ptr<ReadJournal> journal_;
};

struct Shared {
  ZezaReadDeps deps;
  void refuse_during_live() const {
    if (deps.zeza_status && live_now(zeza_status_snapshot(*deps.zeza_status))) {
      throw CommandError(status_message(Tik360Status::of(Kind::zeza)));
    }
  }
};

ProgressSink progress_sink(UiEvents* ui) {
  return [ui](const ReadProgress& progress) {
    if (ui)
      emit_or_log(*ui, "tik360_fetch_progress", read_progress_json(progress), "trovalen_app::points::tik360_zeza");
  };
}

std::uint64_t distinct_gifts(const std::vector<Tik360GiftRow>& rows) {
  std::set<std::uint64_t> ids;
  for (const Tik360GiftRow& row : rows) ids.insert(row.gift_id);
  return ids.size();
}

asio::awaitable<Json> fetch(std::shared_ptr<const Shared> shared, CommandContext& ctx) {
  const ZezaReadDeps& deps = shared->deps;
  shared->refuse_during_live();
  const async::CancellationToken token;
  if (!deps.slots->start(token)) throw CommandError(status_message(Tik360Status::of(Kind::busy)));
  auto journal = std::make_shared<ReadJournal>();
  ReadHold hold(deps.slots, journal);
  const ProgressSink progress = progress_sink(ctx.ui);

  auto read = co_await deps.reader(ZezaReadMode::boards, ctx.blocking, progress, token, journal);
  std::expected<LiveReading, Tik360Status> live = std::unexpected(Tik360Status::of(Kind::cancelled));
  if (read) {
    progress(ReadProgress{"Préparation de l'aperçu…", std::nullopt, 0, 0});
    live = build_live_reading(read->points, read->taps, read->gifts.rows.size(), deps.dates->zone(), *journal);
  } else {
    live = std::unexpected(read.error());
  }
  if (!live) {
    const std::string message = status_message(live.error());
    journal->append("échec : " + message);
    zeza_commands_log().warn("TIK360 lecture : échec ({})", status_diagnostic(live.error()));
    hold.end();
    throw CommandError(message);
  }
  hold.end();

  const std::string fingerprint = live->fingerprint;
  ExportReading reading = live->reading;
  deps.slots->store_import(std::move(*live));
  std::vector<Tik360GiftRow> gift_rows = std::move(read->gifts.rows);
  std::optional<GiftImportSummary> gifts;
  if (!gift_rows.empty()) gifts = GiftImportSummary{distinct_gifts(gift_rows), gift_rows.size()};
  deps.slots->gifts.store(fingerprint, std::move(gift_rows));

  auto preview_work = [shared, reading = std::move(reading), fingerprint] {
    return build_import_preview(reading, fingerprint, std::string(kLiveSource), *shared->deps.targets.points,
                                *shared->deps.targets.taps);
  };
  ImportPreview preview = co_await async::spawn_blocking(ctx.blocking, std::move(preview_work));
  preview.gifts = gifts;
  co_return import_preview_json(preview);
}

asio::awaitable<Json> replace(std::shared_ptr<const Shared> shared, CommandContext& ctx, std::string fingerprint) {
  const ZezaReadDeps& deps = shared->deps;
  auto reading = deps.slots->import_for(fingerprint);
  if (!reading) {
    throw CommandError("Les données lues dans TIK360 ne sont plus disponibles : relance « Récupérer depuis TIK360 ».");
  }
  auto work = [shared, reading = std::move(*reading), fingerprint] {
    return replace_with_import(reading, fingerprint, std::string(kLiveSource), shared->deps.targets);
  };
  auto preview = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  if (!preview) throw CommandError(preview.error());
  const auto rows = deps.slots->gifts.read_for(fingerprint);
  if (rows && !rows->empty() && deps.gift_boards) {
    auto gift_work = [state = deps.gift_boards, rows = *rows] {
      return giftboards::record_imported_gift_rows(*state, rows);
    };
    const auto recorded = co_await async::spawn_blocking(ctx.blocking, std::move(gift_work));
    if (!recorded) {
      // The boards are replaced already: say so, with what the gift rankings met.
      throw CommandError(
          fmt::format("Points et tapotages remplacés (sauvegarde « {} »), mais le classement cadeaux n'a pas pu être "
                      "enregistré : {}",
                      preview->backup.value_or(""), recorded.error()));
    }
    preview->gifts = GiftImportSummary{distinct_gifts(*rows), rows->size()};
  }
  co_return import_preview_json(*preview);
}

asio::awaitable<Json> fetch_gifts(std::shared_ptr<const Shared> shared, CommandContext& ctx) {
  const ZezaReadDeps& deps = shared->deps;
  shared->refuse_during_live();
  const async::CancellationToken token;
  if (!deps.slots->start(token)) throw CommandError(status_message(Tik360Status::of(Kind::busy)));
  auto journal = std::make_shared<ReadJournal>();
  ReadHold hold(deps.slots, journal);

  auto read = co_await deps.reader(ZezaReadMode::gifts, ctx.blocking, progress_sink(ctx.ui), token, journal);
  if (!read) {
    const std::string message = status_message(read.error());
    journal->append("échec : " + message);
    zeza_commands_log().warn("TIK360 lecture des cadeaux : échec ({})", status_diagnostic(read.error()));
    hold.end();
    throw CommandError(message);
  }
  journal->append(fmt::format("terminé : {} lignes de cadeaux", read->gifts.rows.size()));
  hold.end();

  const bool replaces = deps.gift_boards->tallies.with(
      [](const giftboards::TallyState& tallies) { return !tallies.imported.gifts.empty(); });
  const GiftReadSummary summary = summarize_gift_read(read->gifts.rows, replaces);
  deps.slots->gifts.store(summary.fingerprint, std::move(read->gifts.rows));
  bj::array top;
  for (const GiftTop& gift : summary.top) top.push_back(bj::array{bj::value(gift.name), bj::value(gift.count)});
  bj::object out;
  out["gifts"] = summary.gifts;
  out["viewers"] = summary.viewers;
  out["rows"] = summary.rows;
  out["top"] = std::move(top);
  out["replaces"] = summary.replaces;
  out["fingerprint"] = summary.fingerprint;
  co_return out;
}

asio::awaitable<Json> apply_gifts(std::shared_ptr<const Shared> shared, CommandContext& ctx, std::string fingerprint) {
  auto rows = shared->deps.slots->gifts.read_for(fingerprint);
  if (!rows) throw CommandError("Ces données TIK360 ne sont plus là : récupère-les à nouveau.");
  auto work = [state = shared->deps.gift_boards, rows = std::move(*rows)] {
    return giftboards::record_imported_gift_rows(*state, rows);
  };
  const auto recorded = co_await async::spawn_blocking(ctx.blocking, std::move(work));
  if (!recorded) throw CommandError(recorded.error());
  co_return nullptr;
}

}  // namespace

ZezaReader tik360_zeza_reader(std::shared_ptr<const DriverEnvironment> env, PagePacing pacing) {
  return [env = std::move(env), pacing](
             ZezaReadMode mode, asio::any_io_executor pool, ProgressSink progress, async::CancellationToken token,
             std::shared_ptr<ReadJournal> journal) -> asio::awaitable<std::expected<PageRead, Tik360Status>> {
    using Result = std::expected<PageRead, Tik360Status>;
    auto read = [](std::shared_ptr<const DriverEnvironment> env, asio::any_io_executor pool, PagePacing pacing,
                   ZezaReadMode mode, ProgressSink progress, async::CancellationToken token,
                   std::shared_ptr<ReadJournal> journal) -> asio::awaitable<Result> {
      DriverEnvironment driver = *env;
      driver.pool = pool;
      auto result = std::make_shared<std::optional<PageRead>>();
      ZezaReadRequest request;
      request.gifts_only = mode == ZezaReadMode::gifts;
      request.progress = progress;
      request.journal = journal;
      request.page_work = [pool, progress, token, journal, pacing, result](const PageReadSettings& settings) {
        return page_work(pool, settings, progress, token, journal, pacing, result);
      };
      if (token.is_cancelled()) co_return std::unexpected(Tik360Status::of(Tik360Status::Kind::cancelled));
      auto outcome = co_await run_zeza_read(std::move(driver), std::move(request));
      if (!outcome) co_return std::unexpected(std::move(outcome.error()));
      if (token.is_cancelled() || !*result) co_return std::unexpected(Tik360Status::of(Tik360Status::Kind::cancelled));
      co_return std::move(**result);
    }(env, pool, pacing, mode, std::move(progress), std::move(token), std::move(journal));
    // The read races its waits against its token in parallel groups, which must not run on two
    // threads at once: the whole read keeps to one strand of the caller's executor.
    return [](asio::awaitable<Result> read) -> asio::awaitable<Result> {
      const auto strand = asio::make_strand(co_await asio::this_coro::executor);
      co_return co_await asio::co_spawn(strand, std::move(read), asio::use_awaitable);
    }(std::move(read));
  };
}

bool ZezaReadSlots::start(const async::CancellationToken& token) {
  const std::lock_guard hold(current_mutex_);
  if (current_) return false;
  current_ = token;
  return true;
}

void ZezaReadSlots::finish() {
  {
    const std::lock_guard hold(current_mutex_);
    current_.reset();
  }
  ended_.notify_all();
}

bool ZezaReadSlots::cancel() {
  const std::lock_guard hold(current_mutex_);
  if (!current_) return false;
  current_->cancel();
  return true;
}

bool ZezaReadSlots::cancel_and_wait(std::chrono::milliseconds limit) {
  std::unique_lock hold(current_mutex_);
  if (current_) current_->cancel();
  return ended_.wait_for(hold, limit, [&] { return !current_; });
}

void add_read_exit_step(ExitEntries& exit, std::shared_ptr<ZezaReadSlots> slots, std::chrono::milliseconds limit) {
  exit.add_step(ExitPass::stop_servers, 0, [slots = std::move(slots), limit] {
    if (!slots->cancel_and_wait(limit)) {
      zeza_commands_log().warn("TIK360 lecture : toujours en cours après {} ms, la fermeture continue sans attendre",
                               limit.count());
    }
  });
}

void ZezaReadSlots::publish_journal(std::vector<std::string> lines) {
  const std::lock_guard hold(journal_mutex_);
  last_journal_ = std::move(lines);
}

std::vector<std::string> ZezaReadSlots::last_journal() const {
  const std::lock_guard hold(journal_mutex_);
  return last_journal_;
}

void ZezaReadSlots::store_import(LiveReading reading) {
  const std::lock_guard hold(import_mutex_);
  pending_import_ = std::move(reading);
}

std::optional<ExportReading> ZezaReadSlots::import_for(std::string_view fingerprint) const {
  const std::lock_guard hold(import_mutex_);
  if (!pending_import_ || pending_import_->fingerprint != fingerprint) return std::nullopt;
  return pending_import_->reading;
}

bj::value read_progress_json(const ReadProgress& progress) {
  bj::object out;
  out["step"] = progress.text;
  if (progress.board) {
    switch (*progress.board) {
      case Tik360Board::points: out["board"] = "points"; break;
      case Tik360Board::taps: out["board"] = "taps"; break;
      case Tik360Board::gifts: out["board"] = "gifts"; break;
    }
  } else {
    out["board"] = nullptr;
  }
  out["page"] = progress.page;
  out["pages"] = progress.pages;
  return out;
}

void register_zeza_read_commands(commands::CommandTable& table, ZezaReadDeps deps) {
  auto shared = std::make_shared<const Shared>(Shared{std::move(deps)});
  // The reads start a program of this computer: the main window's buttons only.
  table.restrict_to_main_window("tik360_fetch");
  table.add("tik360_fetch", [shared](CommandContext& ctx, const bj::object&) { return fetch(shared, ctx); });
  table.add_sync("tik360_fetch_cancel",
                 [shared](CommandContext&, const bj::object&) { return Json(shared->deps.slots->cancel()); });
  table.add_sync("tik360_fetch_journal", [shared](CommandContext&, const bj::object&) {
    bj::array lines;
    for (std::string& line : shared->deps.slots->last_journal()) lines.emplace_back(std::move(line));
    return Json(std::move(lines));
  });
  table.add("tik360_fetch_replace", [shared](CommandContext& ctx, const bj::object& args) {
    return replace(shared, ctx, arg<std::string>(args, "fingerprint"));
  });
  if (shared->deps.gift_boards) {
    table.restrict_to_main_window("gift_boards_tik360_fetch");
    table.add("gift_boards_tik360_fetch",
              [shared](CommandContext& ctx, const bj::object&) { return fetch_gifts(shared, ctx); });
    table.add("gift_boards_tik360_apply", [shared](CommandContext& ctx, const bj::object& args) {
      return apply_gifts(shared, ctx, arg<std::string>(args, "fingerprint"));
    });
  }
}

}  // namespace trovalen::tik360
