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

}  // namespace trovalen::tts
