#include "backup/backup_setup.h"

#include "async/runtime.h"
#include "backup/backup_schedule.h"
#include "base/logging.h"
#include "base/version.h"
#include "startup/exit_entries.h"
#include "startup/startup_context.h"

namespace trovalen::backup {
namespace {

constexpr auto backup_setup_log = logging::logger<"trovalen_app::backup">;

// How long the exit waits for a run to reach its next file.
constexpr std::chrono::seconds kExitWait{10};

}  // namespace

std::shared_ptr<BackupContext> setup_backup(StartupContext& ctx) {
  BackupRoots roots = choose_backup_roots(ctx.data_folder, ctx.local_data_dir, ctx.documents_dir);
  auto context = std::make_shared<BackupContext>(ctx.data_folder, std::move(roots), std::string(kAppVersion), ctx.clock,
                                                 load_backup_state(ctx.data_folder));
  // Runs stop with the application: the shared token, or the exit entry below.
  context->stop = ctx.token.child();

  if (ctx.runtime != nullptr) {
    BackupSleep sleep = [token = context->stop](std::chrono::milliseconds duration) {
      return async::sleep_for(token, duration);
    };
    ctx.runtime->spawn(backup_schedule(context, ctx.runtime->blocking_pool(), std::move(sleep)));
  }
  ctx.exit.add_step(ExitPass::first_save, exit_slots::backup_run, [context] {
    if (!stop_backups(*context, kExitWait)) {
      backup_setup_log().warn("sauvegarde toujours en cours après {} s, la fermeture continue sans attendre",
                              kExitWait.count());
    }
  });
  return context;
}

}  // namespace trovalen::backup
