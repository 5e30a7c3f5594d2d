#include "net/name_resolver.h"

#include "async/deadline.h"
#include "net/http_client.h"
#include "net/network_stop.h"
#include "net/test_support.h"

#include <arpa/inet.h>
#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace trovalen::net {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using ::testing::ElementsAre;

// A look-up that, like a name server that takes the query and never answers, ends only when the
// test lets it (or when the test ends).
class HeldLookups {
 public:
  HeldLookups() {
    // Shared with the look-ups' threads, which may wake after the test is gone.
    set_lookup_function_for_testing([state = state_](const std::string& host, const std::string& service) {
      std::unique_lock lock(state->mutex);
      ++state->started;
      state->changed.notify_all();
      state->changed.wait(lock, [&] { return state->released; });
      asio::ip::tcp::endpoint endpoint(asio::ip::make_address("127.0.0.9"), 80);
      return std::pair{boost::system::error_code(), NameResolver::results_type::create(endpoint, host, service)};
    });
  }
  // Lets the look-ups go and waits until their threads have ended, so that what the program's
  // stop would abandon in the next test is that test's own work.
  ~HeldLookups() {
    set_lookup_function_for_testing({});
    release();
    const auto limit = std::chrono::steady_clock::now() + 20s;
    while (lookups_under_way_for_testing() > 0 && std::chrono::steady_clock::now() < limit) {
      std::this_thread::sleep_for(1ms);
    }
  }
  void release() {
    std::lock_guard lock(state_->mutex);
    state_->released = true;
    state_->changed.notify_all();
  }
  // Waits until `count` look-ups have reached the name server.
  bool started(int count) {
    std::unique_lock lock(state_->mutex);
    return state_->changed.wait_for(lock, 20s, [&] { return state_->started >= count; });
  }
  int started_count() {
    std::lock_guard lock(state_->mutex);
    return state_->started;
  }

 private:
  struct State {
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

struct Answer {
  boost::system::error_code error;
  std::vector<std::string> addresses;
};

using AnswerPromise = std::shared_ptr<std::promise<Answer>>;

asio::awaitable<void> resolve_into(NameResolver& resolver, std::string host, AnswerPromise out) {
  auto [error, results] = co_await resolver.async_resolve(host, "80", asio::as_tuple(asio::use_awaitable));
  Answer answer{error, {}};
  for (const auto& entry : results) answer.addresses.push_back(entry.endpoint().address().to_string());
  out->set_value(std::move(answer));
}

// Runs `io` on a thread of its own until the test is done with it.
struct Running {
  asio::io_context& io;
  asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
  std::thread thread{[this] { io.run(); }};
  ~Running() {
    guard.reset();
    io.stop();
    thread.join();
  }
};

// A resolver on an io_context run on a thread of its own, the system's look-ups held, and the
// promise of one answer.
struct ResolverRig {
  HeldLookups held;
  asio::io_context io;
  Running running{io};
  NameResolver resolver{io.get_executor()};
  AnswerPromise answer = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answered = answer->get_future();
};

// Mended: a look-up that the name server never answered held whatever awaited it, and Asio's
// resolver thread, sitting in the system's look-up, was joined when the io_context went; the
// program's stop waited for it. Every way of giving the wait up now answers at once with
// operation_aborted while the look-up itself still hangs.
TEST(NameResolver, StopFaultALookUpTheNameServerNeverAnswersIsGivenUpWhileItStillHangs) {
  struct Way {
    const char* name;
    std::function<void(NameResolver& resolver)> give_up;  // none: a time limit of its own
    bool by_the_stop = false;
  };
  const std::vector<Way> ways = {
      {"its own cancellation (a time limit)", {}},
      {"the resolver's cancel()", [](NameResolver& resolver) { resolver.cancel(); }},
      {"the program's stop",
       [](NameResolver&) { EXPECT_THAT(abandon_network_work(), ElementsAre("recherche du nom silencieux.example")); },
       true},
  };
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    ResolverRig rig;
    auto& [held, io, running, resolver, answer, answered] = rig;
    if (way.give_up) {
      asio::co_spawn(io, resolve_into(resolver, "silencieux.example", answer), asio::detached);
    } else {
      asio::co_spawn(
          io,
          [&resolver, answer]() -> asio::awaitable<void> {
            (void)co_await async::with_deadline(resolve_into(resolver, "silencieux.example", answer), 50ms);
          },
          asio::detached);
    }
    ASSERT_TRUE(held.started(1));
    if (way.give_up) way.give_up(resolver);
    ASSERT_EQ(answered.wait_for(20s), std::future_status::ready) << "the wait was never given up";
    EXPECT_EQ(answered.get().error, asio::error::operation_aborted);
    EXPECT_EQ(held.started_count(), 1);
    // The look-up itself still hangs, left to end on its own: the stop names it once.
    if (way.by_the_stop) {
      EXPECT_THAT(abandon_network_work(), ElementsAre());
    } else {
      EXPECT_THAT(abandon_network_work(), ElementsAre("recherche du nom silencieux.example"));
    }
  }
}

// Mended: a stop that came just after a look-up answered named it as abandoned: the look-up's
// thread forgot the work only once the answer was delivered, and on a busy core it had not run
// again by then. Here the stop is held on a work of its list before the look-up until the answer
// is heard (or a moment has passed): it never names a look-up whose answer was heard.
TEST(NameResolver, AStopThatComesAsALookUpAnswersNamesItOnlyWhenItGaveTheWaitUp) {
  auto heard = std::make_shared<std::promise<void>>();
  std::shared_future<void> answer_heard = heard->get_future().share();
  auto reached = std::make_shared<std::promise<void>>();
  // Before the look-up, so that the stop reaches it first: it holds the stop there.
  NetworkWork frozen("travail retenu", [answer_heard, reached] {
    reached->set_value();
    (void)answer_heard.wait_for(500ms);
  });
  ResolverRig rig;
  auto& [held, io, running, resolver, answer, answered] = rig;
  asio::co_spawn(
      io,
      [&resolver, answer, heard]() -> asio::awaitable<void> {
        auto [error, results] =
            co_await resolver.async_resolve("fin.example", "80", asio::as_tuple(asio::use_awaitable));
        answer->set_value(Answer{error, {}});
        heard->set_value();
      },
      asio::detached);
  ASSERT_TRUE(held.started(1));
  auto stop = std::async(std::launch::async, [] { return abandon_network_work(); });
  ASSERT_EQ(reached->get_future().wait_for(20s), std::future_status::ready);
  held.release();
  const std::vector<std::string> abandoned = stop.get();
  ASSERT_EQ(answered.wait_for(20s), std::future_status::ready);
  const Answer got = answered.get();
  const bool named = std::find(abandoned.begin(), abandoned.end(), "recherche du nom fin.example") != abandoned.end();
  if (got.error == asio::error::operation_aborted) {
    EXPECT_TRUE(named) << "the stop gave the wait up";
  } else {
    EXPECT_FALSE(got.error) << got.error.message();
    EXPECT_FALSE(named) << "the answer was heard, yet the stop named the look-up as abandoned";
  }
}

// The end of an io_context while one of its tasks waits for a look-up that never ends: the
// context goes at once (nothing joins the look-up), the waiting task is dropped as Asio drops its
// own, and the answer that comes later finds nothing.
TEST(NameResolver, TheEndOfTheIoContextNeitherWaitsForALookUpNorReceivesItsLateAnswer) {
  HeldLookups held;
  auto answer = std::make_shared<std::promise<Answer>>();
  auto answered = answer->get_future();
  {
    asio::io_context io;
    auto resolver = std::make_shared<NameResolver>(io.get_executor());
    asio::co_spawn(
        io, [resolver, answer]() -> asio::awaitable<void> { co_await resolve_into(*resolver, "lent.example", answer); },
        asio::detached);
    answer.reset();
    std::thread runner([&] { io.run(); });
    ASSERT_TRUE(held.started(1));
    io.stop();
    runner.join();
  }
  EXPECT_THROW(answered.get(), std::future_error) << "the task was dropped with its context";
  held.release();
  // The look-up's thread delivers nowhere; the next look-up of the name starts afresh.
  asio::io_context io;
  NameResolver resolver(io.get_executor());
  auto again = std::make_shared<std::promise<Answer>>();
  auto answered_again = again->get_future();
  asio::co_spawn(io, resolve_into(resolver, "lent.example", again), asio::detached);
  io.run();
  Answer second = answered_again.get();
  EXPECT_FALSE(second.error);
  EXPECT_THAT(second.addresses, ElementsAre("127.0.0.9"));
}

// Two asks of one name while its look-up is under way share it: a silent name server costs one
// thread per name, not one per attempt.
TEST(NameResolver, AsksOfANameUnderWayShareItsLookUp) {
  HeldLookups held;
  asio::io_context io;
  NameResolver first(io.get_executor());
  NameResolver second(io.get_executor());
  auto a = std::make_shared<std::promise<Answer>>();
  auto b = std::make_shared<std::promise<Answer>>();
  auto answer_a = a->get_future();
  auto answer_b = b->get_future();
  asio::co_spawn(io, resolve_into(first, "partage.example", a), asio::detached);
  asio::co_spawn(io, resolve_into(second, "partage.example", b), asio::detached);
  std::thread runner([&] { io.run(); });
  ASSERT_TRUE(held.started(1));
  // Both asks are waiting once the io_context has run them both; it runs them in order.
  std::promise<void> both;
  asio::post(io, [&] { both.set_value(); });
  both.get_future().wait();
  held.release();
  runner.join();
  EXPECT_EQ(held.started_count(), 1);
  EXPECT_THAT(answer_a.get().addresses, ElementsAre("127.0.0.9"));
  EXPECT_THAT(answer_b.get().addresses, ElementsAre("127.0.0.9"));
}

// The system's look-up itself, as Asio's resolver gave it: a literal needs none, and a name
// that is not one gives Asio's error.
TEST(NameResolver, AnswersAsTheSystemResolverDid) {
  struct Case {
    const char* host;
    bool found;
    const char* address;  // one of the answers (empty: none checked)
  };
  const std::vector<Case> cases = {
      {"127.0.0.1", true, "127.0.0.1"},
      {"::1", true, "::1"},
      {"localhost", true, ""},
      {"nom-introuvable.invalid", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host);
    asio::io_context io;
    NameResolver resolver(io.get_executor());
    auto promise = std::make_shared<std::promise<Answer>>();
    auto answered = promise->get_future();
    asio::co_spawn(io, resolve_into(resolver, c.host, promise), asio::detached);
    io.run();
    Answer answer = answered.get();
    EXPECT_EQ(!answer.error, c.found) << answer.error.message();
    if (c.found) {
      EXPECT_FALSE(answer.addresses.empty());
    }
    if (*c.address) {
      EXPECT_THAT(answer.addresses, ::testing::Contains(c.address));
    }
  }
}

// A listening socket that takes connections and never reads or answers.
struct SilentPeer {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  std::uint16_t port = 0;
  SilentPeer() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::listen(fd, 16);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    port = ntohs(address.sin_port);
  }
  ~SilentPeer() { ::close(fd); }
};

// Mended: a request to a peer that took the connection and never answered held the program's
// stop until its own time limit. The stop gives it up, and says which it was.
TEST(HttpClientStop, StopFaultARequestToAPeerThatNeverAnswersIsGivenUpByTheStop) {
  SilentPeer peer;
  HttpClientOptions options;
  options.loopback_test_mode = true;
  options.connect_timeout = 120s;
  options.total_timeout = 120s;
  auto client = test_support::make_client(options);
  auto result = std::async(std::launch::async, [&] {
    return client.perform(test_support::get(fmt::format("http://127.0.0.1:{}/", peer.port)));
  });
  // The peer takes the connection (and the request) and never answers.
  pollfd waiting{peer.fd, POLLIN, 0};
  ASSERT_EQ(::poll(&waiting, 1, 20'000), 1) << "the request never came";
  const int taken = ::accept(peer.fd, nullptr, nullptr);
  ASSERT_GE(taken, 0);
  const std::vector<std::string> abandoned = abandon_network_work();
  EXPECT_THAT(abandoned, ElementsAre("requête vers 127.0.0.1"));
  ASSERT_EQ(result.wait_for(20s), std::future_status::ready) << "the request went on after the stop";
  ::close(taken);
  auto outcome = result.get();
  ASSERT_FALSE(outcome.has_value());
  EXPECT_EQ(outcome.error().kind, HttpErrorKind::cancelled);
  EXPECT_EQ(abandoned_network_line(abandoned),
            "fermeture : abandonné sans attendre le réseau : requête vers 127.0.0.1");
}

}  // namespace
}  // namespace trovalen::net
