#include "backup/backup_schedule.h"

#include "async/spawn_blocking.h"
#include "backup/backup_run.h"

#include <thread>

namespace trovalen::backup {

boost::asio::awaitable<void> backup_schedule(std::shared_ptr<BackupContext> context,
                                             boost::asio::any_io_executor blocking, BackupSleep sleep,
                                             BackupTimes times) {
  std::string_view reason = kReasonStart;
  std::chrono::milliseconds pause = times.first;
  for (;;) {
    const bool slept = co_await sleep(pause);
    if (!slept || context->stopping()) co_return;
    auto run = [context, reason] { (void)run_backup(*context, reason, false); };
    co_await async::spawn_blocking(blocking, std::move(run));
    reason = kReasonAutomatic;
    pause = times.period;
  }
}

std::expected<std::string, std::string> backup_before_tik360_import(BackupContext& context) {
  BackupOutcome outcome = run_backup(context, kReasonImport, true);
  if (auto* created = std::get_if<ListedBackup>(&outcome)) return created->name;
  if (auto* failed = std::get_if<BackupFailed>(&outcome)) return std::unexpected(failed->message);
  if (std::holds_alternative<BackupInterrupted>(outcome)) {
    return std::unexpected(std::string("sauvegarde interrompue par la fermeture de Trovalen ZEZA"));
  }
  return std::unexpected(std::string("aucune sauvegarde créée"));
}

bool stop_backups(BackupContext& context, std::chrono::milliseconds limit) {
  context.stop.cancel();
  // A run stops before its next file: the lock is free again within moments.
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    std::unique_lock lock(context.run_lock, std::try_to_lock);
    if (lock.owns_lock()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace trovalen::backup
