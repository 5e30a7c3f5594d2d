#include "app/exit.h"

#include "app/app_state.h"
#include "logging.h"

namespace trovalen {

void run_exit_sequence(const std::shared_ptr<AppState>& state, const async::CancellationToken& token) {
  token.cancel();
  if (!state) return;
  // The general settings are written at each change, so nothing of them waits here. The stores
  // that keep changes in memory (statistics, points, history, overlay goals, live fest) join
  // these two passes as they are built in.
  logging::target("trovalen_app").info("arrêt de Trovalen ZEZA");
}

}  // namespace trovalen
