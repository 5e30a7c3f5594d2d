#include "net/name_resolver.h"

#include "net/network_stop.h"

#include <boost/asio/associated_cancellation_slot.hpp>
#include <boost/asio/associated_executor.hpp>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/error.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/execution/outstanding_work.hpp>
#include <boost/asio/execution_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/prefer.hpp>
#include <boost/asio/query.hpp>
#include <fmt/format.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace trovalen::net {

namespace internal {
// Only its address counts: it tells which waiting operations a resolver gives up.
struct ResolverOwner {};
}  // namespace internal

namespace {

using results_type = NameResolver::results_type;
using Handler = asio::any_completion_handler<NameResolver::Signature>;
using boost::system::error_code;

// One operation waiting for a look-up's answer.
struct Waiter {
  std::uint64_t id = 0;
  const internal::ResolverOwner* owner = nullptr;
  asio::execution_context* context = nullptr;
  asio::any_io_executor work;  // keeps the context's run() going while the operation waits
  // Held by pointer: Boost 1.81's move assignment of any_completion_handler recurses for ever.
  std::unique_ptr<Handler> handler;
};

// One look-up under way, on its own thread, and the operations waiting for it.
struct Query {
  std::string host;
  std::string service;
  std::vector<Waiter> waiters;
  NetworkWork stop_entry;
};

using QueryKey = std::pair<std::string, std::string>;

struct Lookups {
  // Held while answers are posted, and by a context's shutdown: nothing is ever posted to a
  // context that has gone.
  std::mutex mutex;
  std::uint64_t next_id = 1;
  std::map<QueryKey, std::shared_ptr<Query>> queries;
  std::size_t threads = 0;  // look-ups whose thread has not ended its work
  LookupFunctionForTesting lookup_for_testing;
};

Lookups& lookups() {
  // Never destroyed: a look-up's thread may end while the process's statics go.
  static auto* instance = new Lookups;
  return *instance;
}

// Posts the answer to the waiting operation's executor. Called with the look-ups' mutex held.
void deliver(Waiter waiter, error_code error, results_type results) {
  // Never run here: posted to the context first, then handed to the operation's own executor
  // (its strand, when it has one).
  asio::any_io_executor context = waiter.work;
  asio::post(context, [handler = std::move(waiter.handler), work = std::move(waiter.work), error,
                       results = std::move(results)]() mutable {
    auto executor = asio::get_associated_executor(*handler, work);
    asio::dispatch(executor, [handler = std::move(handler), error, results = std::move(results)]() mutable {
      auto slot = asio::get_associated_cancellation_slot(*handler);
      if (slot.is_connected()) slot.clear();
      std::move (*handler)(error, std::move(results));
    });
  });
}

// Moves out of every query the waiters `pick` selects. Called with the look-ups' mutex held.
template <typename Pick>
std::vector<Waiter> take_waiters(Lookups& l, Pick pick) {
  std::vector<Waiter> taken;
  for (auto& [key, query] : l.queries) {
    auto& waiters = query->waiters;
    auto split = std::stable_partition(waiters.begin(), waiters.end(), [&](const Waiter& w) { return !pick(w); });
    std::move(split, waiters.end(), std::back_inserter(taken));
    waiters.erase(split, waiters.end());
  }
  return taken;
}

void abort_waiters(std::vector<Waiter> waiters) {
  for (Waiter& waiter : waiters) deliver(std::move(waiter), asio::error::operation_aborted, {});
}

// The end of an io_context: the operations still waiting there are dropped as Asio drops its
// own (their coroutines are destroyed, never resumed), before the context's other services go.
class LookupService : public asio::execution_context::service {
 public:
  using key_type = LookupService;
  explicit LookupService(asio::execution_context& context) : service(context) {}

 private:
  void shutdown() override {
    std::vector<Waiter> dropped;
    {
      Lookups& l = lookups();
      std::lock_guard lock(l.mutex);
      asio::execution_context* mine = &context();
      dropped = take_waiters(l, [mine](const Waiter& w) { return w.context == mine; });
    }
    // Destroyed outside the lock: a coroutine's frame may hold another resolver.
    dropped.clear();
  }
};

error_code lookup_error(int code) {
  namespace netdb = asio::error;
  switch (code) {
    case EAI_AGAIN: return netdb::host_not_found_try_again;
    case EAI_BADFLAGS: return netdb::invalid_argument;
    case EAI_FAIL: return netdb::no_recovery;
    case EAI_FAMILY: return netdb::address_family_not_supported;
    case EAI_MEMORY: return netdb::no_memory;
    case EAI_NONAME:
#ifdef EAI_ADDRFAMILY
    case EAI_ADDRFAMILY:
#endif
#ifdef EAI_NODATA
    case EAI_NODATA:
#endif
      return netdb::host_not_found;
    case EAI_SERVICE: return netdb::service_not_found;
    case EAI_SOCKTYPE: return netdb::socket_type_not_supported;
    default: return error_code(errno, boost::system::system_category());
  }
}

// The system's look-up, with the hints Asio's TCP resolver gives it by default.
std::pair<error_code, results_type> system_lookup(const std::string& host, const std::string& service) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_protocol = IPPROTO_TCP;
  hints.ai_flags = AI_ADDRCONFIG;
  addrinfo* found = nullptr;
  const int code = ::getaddrinfo(host.c_str(), service.empty() ? nullptr : service.c_str(), &hints, &found);
  if (code != 0) return {lookup_error(code), {}};
  results_type results = results_type::create(found, host, service);
  ::freeaddrinfo(found);
  return {error_code(), std::move(results)};
}

// An address written out with a port number needs no look-up.
std::optional<results_type> literal_results(const std::string& host, const std::string& service) {
  if (service.empty() || service.size() > 5 ||
      !std::all_of(service.begin(), service.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  const unsigned long port = std::stoul(service);
  if (port > 65535) return std::nullopt;
  error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return std::nullopt;
  return results_type::create(asio::ip::tcp::endpoint(address, static_cast<unsigned short>(port)), host, service);
}

void run_query(std::shared_ptr<Query> query, LookupFunctionForTesting lookup) {
  auto [error, results] = lookup ? lookup(query->host, query->service) : system_lookup(query->host, query->service);
  // Ended: the stop no longer names it, before anyone hears the answer. Forgotten after the
  // answers, a stop that came once they were heard named a look-up that had ended (this thread,
  // on a busy core, had not run again yet). Outside the look-ups' lock: the stop takes its own
  // first, and this waits for a stop under way.
  query->stop_entry.reset();
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  if (auto it = l.queries.find({query->host, query->service}); it != l.queries.end() && it->second == query) {
    l.queries.erase(it);
  }
  for (Waiter& waiter : query->waiters) deliver(std::move(waiter), error, results);
  query->waiters.clear();
  --l.threads;
}

// The program's stop: the waiting operations get their answer at once, the look-up goes on
// alone, and a later ask of the same name starts a new one.
void abandon_query(const std::weak_ptr<Query>& weak) {
  auto query = weak.lock();
  if (!query) return;
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  if (auto it = l.queries.find({query->host, query->service}); it != l.queries.end() && it->second == query) {
    l.queries.erase(it);
  }
  std::vector<Waiter> waiters = std::move(query->waiters);
  query->waiters.clear();
  abort_waiters(std::move(waiters));
}

void cancel_waiter(std::uint64_t id) {
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  abort_waiters(take_waiters(l, [id](const Waiter& w) { return w.id == id; }));
}

}  // namespace

NameResolver::NameResolver(asio::any_io_executor executor)
    : executor_(std::move(executor)), owner_(std::make_shared<internal::ResolverOwner>()) {}

NameResolver::~NameResolver() { cancel(); }

void NameResolver::cancel() {
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  const internal::ResolverOwner* owner = owner_.get();
  abort_waiters(take_waiters(l, [owner](const Waiter& w) { return w.owner == owner; }));
}

void NameResolver::start(std::string host, std::string service, Handler handler) {
  asio::execution_context& context = asio::query(executor_, asio::execution::context);
  asio::use_service<LookupService>(context);
  Waiter waiter;
  waiter.owner = owner_.get();
  waiter.context = &context;
  waiter.work = asio::prefer(executor_, asio::execution::outstanding_work.tracked);

  if (auto literal = literal_results(host, service)) {
    waiter.handler = std::make_unique<Handler>(std::move(handler));
    Lookups& l = lookups();
    std::lock_guard lock(l.mutex);
    deliver(std::move(waiter), error_code(), std::move(*literal));
    return;
  }

  Lookups& l = lookups();
  std::shared_ptr<Query> started;
  LookupFunctionForTesting lookup;
  {
    std::lock_guard lock(l.mutex);
    waiter.id = l.next_id++;
    auto slot = asio::get_associated_cancellation_slot(handler);
    if (slot.is_connected()) slot.assign([id = waiter.id](asio::cancellation_type) { cancel_waiter(id); });
    waiter.handler = std::make_unique<Handler>(std::move(handler));
    std::shared_ptr<Query>& query = l.queries[{host, service}];
    if (!query) {
      query = std::make_shared<Query>();
      query->host = host;
      query->service = service;
      started = query;
      lookup = l.lookup_for_testing;
    }
    query->waiters.push_back(std::move(waiter));
  }
  if (!started) return;
  // Made known to the stop outside the look-ups' lock (the stop takes its own lock first).
  started->stop_entry = NetworkWork(fmt::format("recherche du nom {}", host),
                                    [weak = std::weak_ptr<Query>(started)] { abandon_query(weak); });
  try {
    {
      std::lock_guard lock(l.mutex);
      ++l.threads;
    }
    std::thread(run_query, started, std::move(lookup)).detach();
  } catch (const std::system_error& e) {
    {
      std::lock_guard lock(l.mutex);
      --l.threads;
      if (auto it = l.queries.find({host, service}); it != l.queries.end() && it->second == started)
        l.queries.erase(it);
      for (Waiter& w : started->waiters)
        deliver(std::move(w), error_code(e.code().value(), boost::system::system_category()), {});
      started->waiters.clear();
    }
    started->stop_entry.reset();
  }
}

void set_lookup_function_for_testing(LookupFunctionForTesting lookup) {
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  l.lookup_for_testing = std::move(lookup);
}

std::size_t lookups_under_way_for_testing() {
  Lookups& l = lookups();
  std::lock_guard lock(l.mutex);
  return l.threads;
}

}  // namespace trovalen::net
