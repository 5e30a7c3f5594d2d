#include "voice_packs/check_run.h"

#include "async/deadline.h"
#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "voice_packs/verification.h"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <vector>

namespace trovalen::voice_packs {
namespace {

constexpr auto check_run_log = logging::logger<"trovalen_app::tts::voice_pack">;

RunResult cancelled() { return RunResult{RunResult::Kind::cancelled, {}}; }

std::uint64_t missing_count(const std::vector<std::uint8_t>& ok) {
  return static_cast<std::uint64_t>(std::count(ok.begin(), ok.end(), std::uint8_t{0}));
}

// Waits for the first of: `limit`, the interface's wake-up, the cancellation. False when
// cancelled.
boost::asio::awaitable<bool> pause_or_wake(VoicePackState& state, std::chrono::milliseconds limit,
                                           async::CancellationToken token) {
  auto woken = async::with_deadline(state.wake_seen.changed(), limit);
  const auto ended = co_await async::run_until_cancelled(std::move(token), std::move(woken));
  co_return ended.has_value();
}

// Waits before a download while the streamer is live without permission; false when cancelled.
boost::asio::awaitable<bool> pass_live_gate(VoicePackState& state, async::CancellationToken token) {
  for (;;) {
    if (token.is_cancelled()) co_return false;
    const bool live = state.config.is_zeza && state.config.is_zeza();
    if (live && !state.allow_during_zeza.load()) {
      state.publish_throttled([&](tts::VoiceDownloadStatus& status) {
        status.state = std::string(download_state::waiting_zeza);
        status.during_zeza = state.allow_during_zeza.load();
      });
      if (!co_await pause_or_wake(state, state.config.timings.zeza_gate_pause, token)) co_return false;
      continue;
    }
    state.publish_throttled([&](tts::VoiceDownloadStatus& status) {
      status.state = std::string(download_state::downloading);
      status.during_zeza = state.allow_during_zeza.load();
    });
    co_return true;
  }
}

}  // namespace

boost::asio::awaitable<RunResult> run_voice_packs(std::shared_ptr<VoicePackState> state,
                                                  async::CancellationToken token) {
  const VoiceManifest& manifest = *state->manifest;
  PackTable& table = *state->config.pack_table;
  table.packs_busy.store(true);
  state->publish_now([&](tts::VoiceDownloadStatus& status) {
    status.state = std::string(download_state::checking);
    status.error.reset();
    status.during_zeza = state->allow_during_zeza.load();
  });

  std::optional<VerifyOutcome> verified;
  std::string job_error;
  try {
    auto verify = [state] {
      return verify_voice_packs(state->config.voices_dir, state->config.old_voices_dir, *state->manifest);
    };
    verified = co_await async::spawn_blocking(state->pool, std::move(verify));
  } catch (const std::exception& error) {
    job_error = error.what();
  } catch (...) {
    job_error = "erreur inconnue";
  }
  if (!verified)
    co_return RunResult{RunResult::Kind::failed, fmt::format("vérification des voix impossible ({})", job_error)};
  if (verified->moved > 0) {
    check_run_log().info("voix : {} fichier(s) repris de l'ancien dossier d'installation", verified->moved);
  }
  std::vector<std::uint8_t> ok = std::move(verified->ok);
  table.update_pack_states(manifest, ok);

  std::vector<std::size_t> missing;
  std::uint64_t done = 0;
  for (std::size_t i = 0; i < ok.size(); ++i) {
    if (ok[i] == 0) {
      missing.push_back(i);
    } else {
      done += manifest.files[i].size;
    }
  }
  std::sort(missing.begin(), missing.end(),
            [&manifest](std::size_t a, std::size_t b) { return pack_file_order(manifest, a, b); });
  state->finished_bytes.store(done);
  state->publish_now([&](tts::VoiceDownloadStatus& status) {
    status.done_bytes = done;
    status.missing_files = missing.size();
    status.during_zeza = state->allow_during_zeza.load();
  });

  for (const std::size_t index : missing) {
    const VoicePackFile entry = manifest.files[index];
    std::uint32_t attempts = 0;
    for (;;) {
      if (!co_await pass_live_gate(*state, token)) co_return cancelled();
      const DownloadOutcome outcome = co_await download_voice_file(state, entry, token);
      if (outcome.kind == DownloadOutcome::Kind::done) {
        ok[index] = 1;
        state->finished_bytes.fetch_add(entry.size);
        table.update_pack_states(manifest, ok);
        state->publish_now([&](tts::VoiceDownloadStatus& status) {
          status.done_bytes = state->finished_bytes.load();
          status.missing_files = missing_count(ok);
          status.during_zeza = state->allow_during_zeza.load();
        });
        break;
      }
      if (outcome.kind == DownloadOutcome::Kind::zeza_started) continue;
      if (outcome.kind == DownloadOutcome::Kind::cancelled) co_return cancelled();
      if (++attempts >= 3) co_return RunResult{RunResult::Kind::failed, outcome.error};
      check_run_log().info("voix : {} : {} (nouvel essai)", entry.path, outcome.error);
      if (!co_await async::sleep_for(token, attempts * state->config.timings.retry_step)) co_return cancelled();
    }
  }

  auto stamp = [state, ok] { write_stamp(state->config.voices_dir, *state->manifest, ok); };
  try {
    co_await async::spawn_blocking(state->pool, std::move(stamp));
  } catch (...) {
    // The stamp only saves hashing at the next start.
  }
  state->allow_during_zeza.store(false);
  table.packs_busy.store(false);
  state->publish_now([&](tts::VoiceDownloadStatus& status) {
    status.state = std::string(download_state::ready);
    status.error.reset();
    status.missing_files = 0;
    status.done_bytes = status.total_bytes;
    status.during_zeza = state->allow_during_zeza.load();
  });
  co_return RunResult{};
}

boost::asio::awaitable<void> voice_pack_task(std::shared_ptr<VoicePackState> state, async::CancellationToken token) {
  if (state->task_started.exchange(true)) co_return;
  for (;;) {
    const RunResult result = co_await run_voice_packs(state, token);
    if (result.kind != RunResult::Kind::failed) co_return;
    check_run_log().warn("voix : téléchargement interrompu : {}", result.error);
    // Nothing runs any more: a pack not installed is absent, not being downloaded.
    state->config.pack_table->packs_busy.store(false);
    state->publish_now([&](tts::VoiceDownloadStatus& status) {
      status.state = std::string(download_state::error);
      status.error = result.error;
      status.during_zeza = state->allow_during_zeza.load();
    });
    if (!co_await pause_or_wake(*state, state->config.timings.retry_after_failure, token)) co_return;
  }
}

}  // namespace trovalen::voice_packs
