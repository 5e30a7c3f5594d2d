#include "tiktok/castwell_adapter.h"

#include "async/cancellation_token.h"
#include "async/deadline.h"
#include "base/locked.h"
#include "base/logging.h"
#include "base/text.h"
#include "core/zeza_client.h"
#include "net/http_client.h"
#include "platform/folders.h"
#include "tiktok/webcast_conversion.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/thread_pool.hpp>
#include <pthread.h>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace trovalen::tiktok {

namespace asio = boost::asio;
namespace cw = castwell;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// The webcast client's HTTP requests wait this long (its own default is shorter).
constexpr std::chrono::milliseconds kClientRequestTimeout = 12s;
constexpr std::string_view kVersionCodeParam = "version_code";
constexpr std::chrono::milliseconds kOfflineRetry = 10s;
constexpr std::size_t kSimulationChannelCapacity = 256;

// The runtime of one run: a few threads named "castwell" for the webcast client's tasks and a
// small pool for its blocking transfers. Shutting it down abandons whatever is still pending.
class RunRuntime {
 public:
  explicit RunRuntime(std::size_t threads) : io_(static_cast<int>(threads)), pool_(2), work_(io_.get_executor()) {
    threads_.reserve(threads);
    for (std::size_t i = 0; i < threads; ++i) {
      threads_.emplace_back([this] {
        pthread_setname_np(pthread_self(), "castwell");
        io_.run();
      });
    }
  }
  RunRuntime(const RunRuntime&) = delete;
  RunRuntime& operator=(const RunRuntime&) = delete;
  ~RunRuntime() { shutdown(); }

  asio::io_context::executor_type executor() { return io_.get_executor(); }
  asio::any_io_executor blocking_pool() { return pool_.get_executor(); }

  // Stops the threads; tasks still pending are dropped with the runtime.
  void shutdown() {
    if (stopped_) {
      return;
    }
    stopped_ = true;
    work_.reset();
    io_.stop();
    pool_.stop();
    for (std::thread& thread : threads_) {
      if (thread.joinable()) {
        thread.join();
      }
    }
    pool_.join();
  }

 private:
  // The io_context outlives the pool: a pending pool job holds work on it.
  asio::io_context io_;
  asio::thread_pool pool_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::vector<std::thread> threads_;
  bool stopped_ = false;
};

std::size_t run_threads() { return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 2, 4); }

// How connect_zeza ended on the run's runtime.
struct ConnectOutcome {
  std::optional<std::string> failure;  // it threw
  std::expected<void, cw::ClientError> result;
};

}  // namespace

// Finishes retired run runtimes in the background. A transfer still under way on a runtime's
// blocking pool (a look-up or the signing request) ends by its own time limit, and only then may
// the runtime's io_context go; the run itself does not wait for it. Joined when the application's
// adapter state goes.
class RuntimeReaper {
 public:
  RuntimeReaper() = default;
  RuntimeReaper(const RuntimeReaper&) = delete;
  RuntimeReaper& operator=(const RuntimeReaper&) = delete;
  ~RuntimeReaper() {
    std::vector<Entry> entries;
    {
      std::lock_guard lock(mutex_);
      entries = std::move(entries_);
    }
    for (Entry& entry : entries) {
      entry.thread.join();
    }
  }

  void retire(std::unique_ptr<RunRuntime> runtime) {
    std::lock_guard lock(mutex_);
    std::erase_if(entries_, [](Entry& entry) {
      if (!entry.done->load()) {
        return false;
      }
      entry.thread.join();
      return true;
    });
    auto done = std::make_shared<std::atomic<bool>>(false);
    auto finish = [done](std::unique_ptr<RunRuntime> retired) {
      retired->shutdown();
      retired.reset();
      done->store(true);
    };
    try {
      std::thread thread([finish, retired = std::move(runtime)]() mutable { finish(std::move(retired)); });
      entries_.push_back(Entry{std::move(thread), std::move(done)});
    } catch (const std::system_error&) {
      // No thread to spare: finish here, waiting for the transfer under way if there is one.
      finish(std::move(runtime));
    }
  }

 private:
  struct Entry {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> done;
  };
  std::mutex mutex_;
  std::vector<Entry> entries_;
};

namespace {

// Ends a run, however it ends (returned, failed, cancelled or its frame destroyed): the context
// goes if it is still this run's, the client's connection ends (its close()), the runtime is
// handed to the reaper, and the adapter channel is closed and emptied.
struct RunTeardown {
  std::uint64_t connection = 0;
  HandlerContextSlot* slot = nullptr;
  std::shared_ptr<RuntimeReaper> reaper;
  std::unique_ptr<RunRuntime> runtime;
  std::optional<cw::ClientCloser> closer;
  std::optional<ZezaChannel> channel;

  RunTeardown() = default;
  RunTeardown(const RunTeardown&) = delete;
  RunTeardown& operator=(const RunTeardown&) = delete;

  ~RunTeardown() {
    if (connection != 0) {
      auto lock = slot->lock();
      if (slot->context().binding != Binding::Cleared && slot->context().connection == connection) {
        slot->context() = HandlerContext{};
      }
    }
    if (closer) {
      closer->close();
    }
    if (runtime) {
      reaper->retire(std::move(runtime));
    }
    if (channel) {
      channel->close();
      while (channel->try_receive()) {
      }
    }
  }
};

AdapterError text_error(std::string text) { return AdapterError(std::move(text)); }

// The French words of a failure of the webcast client that reaches the streamer as it is (the
// client's own messages are English).
std::string_view client_error_text(cw::ClientError error) {
  switch (error) {
    case cw::ClientError::HttpRequestFailed: return "TikTok a refusé la demande";
    case cw::ClientError::UrlSigningFailed: return "signature de la connexion refusée";
    case cw::ClientError::InvalidWebSocketHost:
    case cw::ClientError::WebSocketConnectFailed: return "connexion au direct refusée";
    case cw::ClientError::PushFrameReadFailed:
    case cw::ClientError::WebcastResponseReadFailed:
    case cw::ClientError::AckSendFailed: return "liaison avec TikTok interrompue";
    default: return "réponse de TikTok illisible";
  }
}

}  // namespace

// ----- names and room ------------------------------------------------------------------------------

std::string normalize_user_name(std::string_view user_name) {
  std::string_view name = trim_white_space(user_name);
  while (!name.empty() && name.front() == '@') {
    name.remove_prefix(1);
  }
  return std::string(name);
}

std::optional<std::string> current_room_id(const AdapterShared& shared, std::string_view user_name) {
  const std::string name = normalize_user_name(user_name);
  const HandlerContextSlot& slot = shared.handler()->slot();
  auto lock = slot.lock();
  const HandlerContext& context = slot.context();
  if (context.binding != Binding::Bound || context.user_name != name) {
    return std::nullopt;
  }
  return context.room_id;
}

AdapterError connect_failure_error(std::string_view user_name, cw::ClientError error, SignOutcomeSlot& slot,
                                   std::optional<net::NetworkFailure> network) {
  const SignOutcome outcome = slot.take();
  switch (error) {
    case cw::ClientError::RoomIdMissing:
    case cw::ClientError::ZezaRoomFieldMissing:
    case cw::ClientError::HostNotOnline:
      return AdapterError(
          RetryLater{fmt::format("@{} n'est pas en live pour le moment", user_name), kOfflineRetry, true});
    case cw::ClientError::UserNotFound: return text_error(fmt::format("compte TikTok @{} introuvable", user_name));
    default: break;
  }
  if (outcome.empty()) {
    if (error == cw::ClientError::InvalidWebSocketHost || error == cw::ClientError::WebSocketConnectFailed) {
      return text_error(fmt::format("connexion au direct de @{} refusée par TikTok (websocket)", user_name));
    }
    if (error == cw::ClientError::HttpRequestFailed && network) {
      return AdapterError(fmt::format("connexion à TikTok impossible pour @{} : pas de réponse de TikTok", user_name),
                          network);
    }
    return text_error(fmt::format("connexion à TikTok impossible pour @{} : {}", user_name, client_error_text(error)));
  }
  if (const auto* limited = std::get_if<SignOutcome::RateLimited>(&outcome.value)) {
    return AdapterError(
        RetryLater{fmt::format("Limite de connexions EulerStream atteinte, réessayez dans {} s", limited->seconds),
                   std::chrono::seconds(limited->seconds), false});
  }
  if (const auto* cooldown = std::get_if<SignOutcome::Cooldown>(&outcome.value)) {
    return AdapterError(
        RetryLater{fmt::format("Nouvelle connexion EulerStream possible dans {} s (20 s minimum entre deux connexions)",
                               cooldown->seconds),
                   std::chrono::seconds(cooldown->seconds), false});
  }
  const auto& message = std::get<SignOutcome::Message>(outcome.value);
  return text_error(fmt::format("connexion à TikTok impossible pour @{} : {}", user_name, message.text));
}

// ----- sources -------------------------------------------------------------------------------------

AdapterShared::AdapterShared(AdapterSettings settings)
    : settings_(std::move(settings)),
      reaper_(std::make_shared<RuntimeReaper>()),
      handler_(std::make_shared<WebcastHandler>([] { return platform::log_folder(); })) {
  state_.combos = new_combo_state(settings_.timings.combo_timeout);
}

AdapterSource::AdapterSource(std::optional<SecretText> sign_api_key, std::shared_ptr<AdapterShared> shared)
    : sign_api_key_(std::move(sign_api_key)), shared_(std::move(shared)) {}

asio::awaitable<ConnectResult> AdapterSource::connect(std::string user_name, ZezaChannel events) {
  return adapter_connect(shared_, sign_api_key_, lost_events_, std::move(user_name), std::move(events));
}

std::uint64_t AdapterSource::lost_events() const { return lost_events_->load(); }

void AdapterSource::reset_zeza() { shared_->live_generation().fetch_add(1); }

std::shared_ptr<ZezaSource> make_zeza_source(const SettingsStore& settings, std::shared_ptr<AdapterShared> shared) {
  std::optional<SecretText> key;
  if (AppSettings current = settings.snapshot(); current.sign_api_key) {
    // A blank key counts as none; the stored text is used as it is.
    if (!trim_white_space(current.sign_api_key->reveal()).empty()) {
      key = std::move(current.sign_api_key);
    }
  }
  return std::make_shared<AdapterSource>(std::move(key), std::move(shared));
}

// ----- one run of the adapter ------------------------------------------------------------------------

asio::awaitable<ConnectResult> adapter_connect(std::shared_ptr<AdapterShared> shared,
                                               std::optional<SecretText> sign_api_key, EventCounter lost_events,
                                               std::string user_name, ZezaChannel events) {
  // 1.
  const std::string name = normalize_user_name(user_name);
  if (name.empty()) {
    co_return std::unexpected(text_error("no TikTok username configured"));
  }
  const AdapterSettings& settings = shared->settings();

  // 2. and 3. The signer's configuration (its pool comes with the runtime below).
  SignerOptions options;
  options.api_base = settings.sign_api_base;
  options.api_key = std::move(sign_api_key);
  options.spacing = settings.timings.signing_spacing;
  options.loopback_test_mode = settings.network.loopback_test_mode;
  options.extra_root_pem_for_testing = settings.network.extra_root_pem_for_testing;
  auto config = build_signer_config(std::move(options), {});
  if (!config) {
    co_return std::unexpected(text_error(std::move(config.error())));
  }

  // 4.
  auto outcome_slot = std::make_shared<SignOutcomeSlot>();

  // 5. One run at a time; the permit goes last, after the teardown.
  async::Semaphore::Permit permit = co_await shared->state_lock().acquire();
  AdapterState& state = shared->state();

  // 6.
  const std::uint64_t generation = shared->live_generation().load();
  if (state.user_name != name || state.live_generation != generation) {
    state.user_name = name;
    state.live_generation = generation;
    state.combos = new_combo_state(settings.timings.combo_timeout);
  }

  HandlerContextSlot& slot = shared->handler()->slot();
  RunTeardown teardown;
  teardown.slot = &slot;
  teardown.reaper = shared->reaper();

  // 7. and 8.
  ZezaChannel channel(kAdapterChannelCapacity);
  teardown.channel = channel;
  const std::uint64_t connection = slot.next_connection_number();

  // 9.
  {
    auto lock = slot.lock();
    HandlerContext fresh;
    fresh.binding = Binding::Unbound;
    fresh.user_name = name;
    fresh.events = channel;
    fresh.lost_events = lost_events;
    fresh.connection = connection;
    slot.context() = std::move(fresh);
  }
  teardown.connection = connection;

  // 10.
  try {
    teardown.runtime = std::make_unique<RunRuntime>(run_threads());
  } catch (const std::exception& error) {
    co_return std::unexpected(text_error(error.what()));
  }
  config->blocking_pool = teardown.runtime->blocking_pool();

  // 11.
  cw::ClientSettings client_settings = cw::default_client_settings(name);
  client_settings.signer = make_connection_signer(std::make_shared<const SignerConfig>(std::move(*config)),
                                                  shared->signing_clock(), outcome_slot);
  client_settings.timeout = kClientRequestTimeout;
  client_settings.reserved_switch_2 = false;
  client_settings.params.erase(std::string(kVersionCodeParam));
  client_settings.network = settings.network;
  client_settings.network.blocking_pool = teardown.runtime->blocking_pool();
  // Why a look-up got no answer, for the failure the streamer sees (the client reports only
  // HttpRequestFailed then).
  auto unanswered = std::make_shared<Locked<std::optional<net::NetworkFailure>>>();
  client_settings.network.on_transfer_failure = [unanswered](const net::HttpError& error) {
    unanswered->replace(net::network_failure(error));
  };

  // 12.
  cw::ZezaClient client = cw::build_zeza_client(std::move(client_settings), {webcast_event_handler(shared->handler())});
  teardown.closer = client.closer();
  async::Channel<ConnectOutcome> outcome(1);
  asio::co_spawn(teardown.runtime->executor(), cw::connect_zeza(std::move(client)),
                 [outcome](std::exception_ptr error, std::expected<void, cw::ClientError> result) {
                   ConnectOutcome done;
                   if (error) {
                     try {
                       std::rethrow_exception(error);
                     } catch (const std::exception& e) {
                       done.failure = e.what();
                     } catch (...) {
                       done.failure = "tâche interrompue";
                     }
                   } else {
                     done.result = std::move(result);
                   }
                   (void)outcome.try_send(std::move(done));
                 });

  // 13. Wait for the connection, closing expired gift streaks meanwhile.
  const Clock::time_point connect_deadline = Clock::now() + settings.timings.connect_deadline;
  std::optional<ConnectOutcome> connected;
  for (;;) {
    const std::optional<Clock::time_point> combo_deadline = earliest_combo_deadline(state.combos);
    const Clock::time_point until = combo_deadline ? std::min(*combo_deadline, connect_deadline) : connect_deadline;
    const Clock::time_point now = Clock::now();
    if (until > now) {
      auto received = co_await async::with_deadline(outcome.receive(), until - now);
      if (received && *received) {
        connected = std::move(**received);
        break;
      }
    }
    const Clock::time_point after = Clock::now();
    if (combo_deadline && *combo_deadline <= after) {
      for (ZezaItem& expired : flush_expired_combos(state.combos, after)) {
        if (!co_await events.send(std::move(expired))) {
          co_return ConnectResult();  // the live task is gone
        }
      }
    }
    if (after >= connect_deadline) {
      co_return std::unexpected(text_error(fmt::format("connexion à TikTok trop longue pour @{}", name)));
    }
  }

  // 14.
  if (connected->failure) {
    co_return std::unexpected(text_error(fmt::format("connexion à TikTok impossible : {}", *connected->failure)));
  }
  if (!connected->result) {
    co_return std::unexpected(
        connect_failure_error(name, connected->result.error(), *outcome_slot, unanswered->take()));
  }

  // 15.
  ForwardHook drain = [&slot, connection](const ZezaItem&) { slot.drain_overflow_queue(connection); };
  ActivityReader activity = [&slot] { return slot.received_events().load(std::memory_order_relaxed); };
  co_await forward_zeza_events(channel, events, state.combos, settings.timings.idle_period, std::move(drain),
                               std::move(activity));
  co_return ConnectResult();
}

// ----- the simulated source --------------------------------------------------------------------------

namespace {

asio::awaitable<void> run_simulation(SimulationRequest request, ZezaChannel channel, async::CancellationToken stop,
                                     std::chrono::milliseconds tail) {
  const std::int64_t started = unix_seconds_now();
  // The made-up viewer, cleaned as the conversion cleans a real one.
  ZezaUser viewer;
  viewer.id = request.viewer_id;
  viewer.nick = request.viewer_nick;
  clean_live_viewer(viewer, gifts::CdnImageUrlCache{});
  for (std::uint32_t i = 0; i < request.events; ++i) {
    ZezaItem item;
    item.group_id = request.group_id;
    ZezaEvent& event = item.event;
    event.ts = unix_seconds_now();
    event.user = viewer;
    ZezaEventKind::Gift gift;
    gift.gift_id = request.gift_id;
    gift.gift_name = request.gift_name;
    gift.count = request.count_each == 0 ? 1 : request.count_each;
    gift.diamonds = request.diamonds;
    gift.streakable = request.streakable;
    gift.streak_finished = request.finished_each || !request.streakable;
    event.kind = std::move(gift);
    event.source_id = fmt::format("sim-{}-{}", started, i);
    event.simulated = true;
    auto sent = co_await async::run_until_cancelled(stop, channel.send(std::move(item)));
    if (!sent || !*sent) {
      co_return;
    }
    if (!co_await async::sleep_for(stop, std::chrono::milliseconds(request.gap_ms))) {
      co_return;
    }
  }
  if (!co_await async::sleep_for(stop, tail)) {
    co_return;
  }
  ZezaItem end;
  end.event.ts = unix_seconds_now();
  end.event.kind = ZezaEventKind::Disconnected{};
  end.event.simulated = true;
  co_await async::run_until_cancelled(stop, channel.send(std::move(end)));
}

// Stops the generator however the simulation ends.
struct SimulationStop {
  async::CancellationToken token;
  ZezaChannel channel;
  ~SimulationStop() {
    token.cancel();
    channel.close();
  }
};

}  // namespace

SimulatedSource::SimulatedSource(SimulationRequest request, AdapterTimings timings)
    : request_(std::move(request)), timings_(timings) {}

asio::awaitable<ConnectResult> SimulatedSource::connect(std::string /*user_name*/, ZezaChannel events) {
  SimulationStop stop{async::CancellationToken(), ZezaChannel(kSimulationChannelCapacity)};
  const auto executor = co_await asio::this_coro::executor;
  asio::co_spawn(executor, run_simulation(request_, stop.channel, stop.token, timings_.simulation_tail),
                 asio::detached);
  ComboState combos = new_combo_state(timings_.combo_timeout);
  co_await forward_zeza_events(
      stop.channel, std::move(events), combos, timings_.idle_period, [](const ZezaItem&) {},
      [] { return std::uint64_t{0}; });
  co_return ConnectResult();
}

}  // namespace trovalen::tiktok
