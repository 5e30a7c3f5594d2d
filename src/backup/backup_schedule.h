// When backups are made: one 20 seconds after start-up, then one every 30 minutes (counted from
// the end of the previous run), each on the blocking pool; and the forced backup that the TIK360
// import asks for before it replaces stored data.
#pragma once

#include "backup/backup_state.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace trovalen::backup {

struct BackupTimes {
  std::chrono::milliseconds first{std::chrono::seconds(20)};
  std::chrono::milliseconds period{std::chrono::minutes(30)};
};

// Waits `duration`; false when the wait was cut short by the exit.
using BackupSleep = std::function<boost::asio::awaitable<bool>(std::chrono::milliseconds duration)>;

// The schedule's task: sleeps, runs a backup on `blocking` ("démarrage" first, "automatique"
// next), and again, until a sleep is cut short or the context stops. Outcomes are left to the
// run, which logs and records its failures.
boost::asio::awaitable<void> backup_schedule(std::shared_ptr<BackupContext> context,
                                             boost::asio::any_io_executor blocking, BackupSleep sleep,
                                             BackupTimes times = {});

// The backup made just before a TIK360 import replaces data: always made (never skipped),
// waiting for a run in progress. The new folder's name, or the error text. Blocking.
[[nodiscard]] std::expected<std::string, std::string> backup_before_tik360_import(BackupContext& context);

// Stops the runs at exit and waits, at most `limit`, for the one in progress to end; false when
// it still runs.
bool stop_backups(BackupContext& context, std::chrono::milliseconds limit);

}  // namespace trovalen::backup
