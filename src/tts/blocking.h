// The runner of a synthesis that blocks its thread and cannot be interrupted: the job runs on the
// pool for blocking work, the request waits for it no longer than the engine's time limit, and a
// job that outlived its limit is counted until it really ends, the engine refusing new requests
// meanwhile.
#pragma once

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace trovalen::tts {

// How many of an engine's jobs passed their time limit and have not ended yet.
using BlockedCount = std::atomic<std::uint64_t>;

// A job: owns everything it uses (it may outlive the request) and gives the sound's bytes or a
// French error text.
using SoundJob = std::function<std::expected<std::string, std::string>()>;

// Runs `job`. Refuses at once, without running it, while `blocked` is not 0 ("{label} : une
// lecture précédente est encore bloquée, réessayez dans un moment."); "{label} : délai dépassé."
// when the limit came first (the job is counted in `blocked` until it ends); "{label} : la
// synthèse s'est arrêtée." when the job threw; else the job's own result.
boost::asio::awaitable<std::expected<std::string, std::string>> run_blocking_synthesis(
    std::shared_ptr<BlockedCount> blocked, std::chrono::milliseconds time_limit, std::string label,
    boost::asio::any_io_executor pool, SoundJob job);

// Called by a job once it holds its turn (the lock one job of its engine holds at a time): false
// when the request gave up meanwhile, and the job then does nothing.
using TurnStart = std::function<bool()>;
using TurnJob = std::function<std::expected<std::string, std::string>(const TurnStart& start)>;

// run_blocking_synthesis for a job that first waits its turn: the time limit counts from the
// moment the job holds its turn, so that a request queued behind another is neither timed out nor
// counted in `blocked` for the other's work. While it waits, a job of the engine that passes its
// own limit (`blocked` no longer 0) makes it give up with the blocked engine's refusal.
boost::asio::awaitable<std::expected<std::string, std::string>> run_blocking_synthesis_in_turn(
    std::shared_ptr<BlockedCount> blocked, std::chrono::milliseconds time_limit, std::string label,
    boost::asio::any_io_executor pool, TurnJob job);

}  // namespace trovalen::tts
