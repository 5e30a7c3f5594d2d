// The live read of TIK360 as its commands use it: the reader (the driver with the page work), the
// process-wide slots every live read shares (the read in progress and its token, the journal of
// the last read, the points and taps read waiting to be applied, the last gift read) and the
// commands that read, cancel, show the journal and apply, for the points and for the gift boards.
#pragma once

#include "async/cancellation_token.h"
#include "tik360/live_rows.h"
#include "tik360/live_table.h"
#include "tik360/page_read.h"
#include "tik360/read_driver.h"
#include "tik360/replace_import.h"

#include <boost/asio/awaitable.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <condition_variable>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace trovalen {
class DayClock;
class ExitEntries;
class ZezaStatusSlot;
}  // namespace trovalen
namespace trovalen::commands {
class CommandTable;
}
namespace trovalen::giftboards {
class GiftBoardsState;
}

namespace trovalen::tik360 {

enum class ZezaReadMode { boards, gifts };

// One live read: the points, taps and gift rows (boards), or the gift rows alone (gifts).
using ZezaReader = std::function<boost::asio::awaitable<std::expected<PageRead, Tik360Status>>(
    ZezaReadMode mode, boost::asio::any_io_executor pool, ProgressSink progress, async::CancellationToken token,
    std::shared_ptr<ReadJournal> journal)>;

// The reader over this system's TIK360: the driver of `env` (the pool for blocking work given per
// read) and the page work.
[[nodiscard]] ZezaReader tik360_zeza_reader(std::shared_ptr<const DriverEnvironment> env, PagePacing pacing = {});

// What every live read shares, for the life of the process.
class ZezaReadSlots {
 public:
  // Takes the slot of the read in progress for `token`; false when a read already holds it.
  [[nodiscard]] bool start(const async::CancellationToken& token);
  // Empties the slot of the read in progress.
  void finish();
  // Cancels the read in progress (it stays in the slot until it ends): whether there was one.
  bool cancel();
  // Cancels the read in progress and waits at most `limit` for it to end: whether no read runs
  // now. Blocks the calling thread: never call it from the read's own executor.
  [[nodiscard]] bool cancel_and_wait(std::chrono::milliseconds limit);

  void publish_journal(std::vector<std::string> lines);
  [[nodiscard]] std::vector<std::string> last_journal() const;

  void store_import(LiveReading reading);
  // The reading read with exactly `fingerprint`.
  [[nodiscard]] std::optional<ExportReading> import_for(std::string_view fingerprint) const;

  PendingGiftRead gifts;

 private:
  mutable std::mutex current_mutex_;
  std::condition_variable ended_;
  std::optional<async::CancellationToken> current_;
  mutable std::mutex journal_mutex_;
  std::vector<std::string> last_journal_;
  mutable std::mutex import_mutex_;
  std::optional<LiveReading> pending_import_;
};

// The payload of the progress event: {step, board, page, pages}.
[[nodiscard]] boost::json::value read_progress_json(const ReadProgress& progress);

struct ZezaReadDeps {
  ImportTargets targets;
  std::shared_ptr<const DayClock> dates;
  ZezaReader reader;
  std::shared_ptr<ZezaReadSlots> slots = std::make_shared<ZezaReadSlots>();
  std::shared_ptr<const ZezaStatusSlot> zeza_status;         // null: never live
  std::shared_ptr<giftboards::GiftBoardsState> gift_boards;  // null: no gift command
};

// How long the exit waits for a cancelled read to end: the driver's wait for a launched TIK360
// to close, with a margin.
inline constexpr std::chrono::milliseconds kReadExitWait{25'000};

// The exit step that cancels the live read in progress and waits for it, at most `limit`, so
// that a TIK360 the read launched is closed before the program ends.
void add_read_exit_step(ExitEntries& exit, std::shared_ptr<ZezaReadSlots> slots,
                        std::chrono::milliseconds limit = kReadExitWait);

// `tik360_fetch`, `tik360_fetch_cancel`, `tik360_fetch_journal`, `tik360_fetch_replace`, and with
// the gift boards `gift_boards_tik360_fetch` and `gift_boards_tik360_apply`.
void register_zeza_read_commands(commands::CommandTable& table, ZezaReadDeps deps);

}  // namespace trovalen::tik360
