// Host name look-ups that never hold up the end of the program. The system's look-up cannot be
// stopped part way, and a name server that never answers keeps it for many seconds; Asio's own
// resolver runs it on a thread that the io_context joins when it goes. Here each name is looked
// up on a detached thread of its own, and the waiting operation can be given up whatever that
// thread does: by its cancellation slot, by cancel(), by the program's stop
// (abandon_network_work) and by the end of its io_context.
#pragma once

#include <boost/asio/any_completion_handler.hpp>
#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/system/error_code.hpp>

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace trovalen::net {

namespace asio = boost::asio;

namespace internal {
struct ResolverOwner;
}

// Looks host names up as asio::ip::tcp::resolver does (both address families, the configured
// ones only), completing with (error_code, results). A name given up completes at once with
// asio::error::operation_aborted; its look-up ends on its own, its answer dropped. The same name
// and port asked again while a look-up of it is under way waits for that one.
class NameResolver {
 public:
  using results_type = asio::ip::tcp::resolver::results_type;
  using Signature = void(boost::system::error_code, results_type);

  explicit NameResolver(asio::any_io_executor executor);
  // Gives up the look-ups still awaited through this resolver.
  ~NameResolver();
  NameResolver(const NameResolver&) = delete;
  NameResolver& operator=(const NameResolver&) = delete;

  asio::any_io_executor get_executor() const { return executor_; }

  // Gives up every look-up awaited through this resolver.
  void cancel();

  template <typename Token>
  auto async_resolve(std::string host, std::string service, Token&& token) {
    return asio::async_initiate<Token, Signature>(
        [this](auto handler, std::string h, std::string s) {
          start(std::move(h), std::move(s), asio::any_completion_handler<Signature>(std::move(handler)));
        },
        token, std::move(host), std::move(service));
  }

 private:
  void start(std::string host, std::string service, asio::any_completion_handler<Signature> handler);

  asio::any_io_executor executor_;
  std::shared_ptr<internal::ResolverOwner> owner_;
};

// Replaces the system's look-up for this process (nothing: the system's again), for tests that
// need a look-up that ends only when they say so. Called from the test's own thread.
using LookupFunctionForTesting = std::function<std::pair<boost::system::error_code, NameResolver::results_type>(
    const std::string& host, const std::string& service)>;
void set_lookup_function_for_testing(LookupFunctionForTesting lookup);
// The look-ups whose thread has not ended yet, answered or given up: a test waits for those it
// let go before the next test reads what the program's stop would abandon.
[[nodiscard]] std::size_t lookups_under_way_for_testing();

}  // namespace trovalen::net
