// One live read of TIK360 through its debugging port: the scan of its processes, then either
// attaching to the TIK360 already open (only when the port's listener is one of its processes)
// or launching one in reading mode on a free port of 127.0.0.1, handing the page work the port
// and its time limits, and, for a TIK360 it launched, closing it again and waiting until it is
// gone, on every outcome. A TIK360 it launched is also ended when the read is abandoned midway
// (the program quitting during a read): no reading instance outlives the read.
#pragma once

#include "platform/process_runner.h"
#include "tik360/live_table.h"
#include "tik360/process_scan.h"
#include "tik360/tik360_status.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace trovalen::tik360 {

// One step of a read, for its progress events; no board and 0 of 0 pages for a step without
// pages.
struct ReadProgress {
  std::string text;
  std::optional<Tik360Board> board;
  std::uint64_t page = 0;
  std::uint64_t pages = 0;
};
// Called from any task of the read; never holds it up.
using ProgressSink = std::function<void(const ReadProgress&)>;

// The limits of the page work's steps, in whole seconds.
struct ReadTimings {
  std::chrono::seconds page_wait{60};
  std::chrono::seconds client_wait{60};
  std::chrono::seconds script_wait{90};
  std::chrono::seconds overall_limit{1'500};
  std::chrono::seconds ready_wait{20};
  std::chrono::seconds login_grace{0};
};

// What the page work is given: the debugging port, its limits, whether TIK360 was already open.
struct PageReadSettings {
  std::uint16_t port = 0;
  ReadTimings timings;
  bool attached = false;
  bool gifts_only = false;
};

// The page work of one read (its result kept by the caller); ends with Cancelled when the read's
// token is cancelled.
using PageWork =
    std::function<boost::asio::awaitable<std::expected<void, Tik360Status>>(const PageReadSettings& settings)>;

// The driver's own waits; tests shorten them.
struct DriverTimings {
  std::chrono::milliseconds page_limit{1'500'000};
  std::chrono::milliseconds early_exit_watch{8'000};
  std::chrono::milliseconds early_exit_check{300};
  std::chrono::milliseconds rescan_pause{1'500};
  std::chrono::milliseconds close_call{5'000};
  std::chrono::milliseconds exit_wait{20'000};
  std::chrono::milliseconds exit_check{100};
  // The page work's limits when TIK360 was just started: it may still be signing in.
  std::chrono::seconds launch_ready_wait{90};
  std::chrono::seconds launch_login_grace{5};
};

// What the driver reaches of the system; the blocking ones run on `pool`.
struct DriverEnvironment {
  boost::asio::any_io_executor pool;
  std::function<RunningTik360()> scan;
  // The TIK360 executable to launch, or the status (NotInstalled, Launch).
  std::function<std::expected<std::filesystem::path, Tik360Status>()> find_install;
  // The process listening on a port of this computer.
  std::function<std::optional<std::uint32_t>(std::uint16_t port)> port_owner;
  std::shared_ptr<platform::ProcessRunner> runner;
  // The port of the TIK360 the reading-mode launch started; 0 for none.
  std::shared_ptr<std::atomic<std::uint16_t>> remembered_port = std::make_shared<std::atomic<std::uint16_t>>(0);
  std::uint16_t usual_port = 9333;
  DriverTimings timings;
};

// This system's processes, install search, socket owners and program runner.
[[nodiscard]] DriverEnvironment system_driver_environment(boost::asio::any_io_executor pool,
                                                          std::shared_ptr<std::atomic<std::uint16_t>> remembered_port);

struct ZezaReadRequest {
  bool gifts_only = false;
  ProgressSink progress;
  std::shared_ptr<ReadJournal> journal;
  PageWork page_work;  // holds the read's cancellation token
};

// The read: the page work's outcome, or the status that ended the read before it.
[[nodiscard]] boost::asio::awaitable<std::expected<void, Tik360Status>> run_zeza_read(DriverEnvironment env,
                                                                                      ZezaReadRequest request);

// Makes sure a TIK360 runs with a debugging port, starting one in reading mode when none runs, and
// leaves it open for the streamer (the port it started is remembered for the next read): the port,
// or the status that keeps it from running so.
[[nodiscard]] boost::asio::awaitable<std::expected<std::uint16_t, Tik360Status>> launch_reader(DriverEnvironment env);

// The debugging port of an open TIK360 started without one on its command line: the remembered
// port, then the usual one, the first that a TIK360 process of `scan` listens on and that answers
// JSON on /json/version.
[[nodiscard]] boost::asio::awaitable<std::optional<std::uint16_t>> probe_debug_ports(const DriverEnvironment& env,
                                                                                     const RunningTik360& scan);

// Whether nobody listens on 127.0.0.1:`port` (a listener bound there and released at once).
[[nodiscard]] bool port_is_free(std::uint16_t port);
// A port of 127.0.0.1 that the system gives, free when asked; the French error otherwise.
[[nodiscard]] std::expected<std::uint16_t, std::string> free_local_port();

// The two arguments that start TIK360 in reading mode on `port`.
[[nodiscard]] std::vector<std::string> reading_mode_arguments(std::uint16_t port);

}  // namespace trovalen::tik360
