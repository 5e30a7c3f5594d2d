// Key presses for games driven by the keyboard: the binding syntax ("KEY_lctrl KEY_c") and its
// key table, the sender that presses one binding, the process-wide key lock, and the bridge of a
// catalogue game whose transport is key input. A press goes out only while the game's own
// program has the keyboard focus, so viewers' gifts never type into another program.
#pragma once

#include "async/cancellation_token.h"
#include "async/spawn_blocking.h"
#include "bridges/command_sequence.h"
#include "catalog/records.h"
#include "orchestrator/game_router.h"
#include "platform/key_input.h"

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace trovalen::bridges {

// Held keys pressed in order, then the main key; codes are PC scan codes (set 1, 0x80 = E0).
struct KeyChord {
  std::vector<std::uint16_t> held;
  std::uint16_t main = 0;
  bool operator==(const KeyChord&) const = default;
};

// Parses "KEY_<name>" tokens separated by white space; the error is French.
[[nodiscard]] std::expected<KeyChord, std::string> parse_key_name(std::string_view binding);

enum class ModifierKey { LeftCtrl, RightCtrl, LeftShift, RightShift, LeftAlt, RightAlt };
// The modifier of a lower-case word ("ctrl", "maj", "altgr", ...), compared exactly.
[[nodiscard]] std::optional<ModifierKey> parse_modifier(std::string_view word);
[[nodiscard]] std::string invalid_key_message(std::string_view key_text);

// Serialises every run of presses in the process: two runs never interleave their key events.
std::mutex& key_press_lock();

// Runs `run` under the key lock without holding a thread while another run has it: the lock is
// only tried (on `pool` when there is one), and the wait between tries is a timer. None when
// `token` is cancelled before the lock could be taken.
template <class Run>
boost::asio::awaitable<std::optional<std::invoke_result_t<Run&>>> run_under_key_press_lock(
    std::optional<boost::asio::any_io_executor> pool, async::CancellationToken token, std::chrono::milliseconds retry,
    Run run) {
  using Result = std::invoke_result_t<Run&>;
  auto attempt = [&run]() -> std::optional<Result> {
    std::unique_lock lock(key_press_lock(), std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return run();
  };
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  while (true) {
    std::optional<Result> result;
    if (pool) {
      result = co_await async::spawn_blocking(*pool, attempt);
    } else {
      result = attempt();
    }
    if (result) co_return result;
    if (token.is_cancelled()) co_return std::nullopt;
    timer.expires_after(retry);
    co_await timer.async_wait(boost::asio::use_awaitable);
  }
}

// Presses one binding: held keys down, main key down, the hold, main key up, held keys up in
// reverse order, then a gap; no key stays down after a failure.
class KeySender {
 public:
  KeySender(std::shared_ptr<platform::KeyInput> input,
            std::chrono::milliseconds min_hold = std::chrono::milliseconds(40));

  [[nodiscard]] std::expected<void, std::string> press(std::string_view binding) const;
  [[nodiscard]] std::expected<void, std::string> press_for(std::string_view binding,
                                                           std::chrono::milliseconds hold) const;
  [[nodiscard]] platform::KeyInput& input() const { return *input_; }

 private:
  std::shared_ptr<platform::KeyInput> input_;
  std::chrono::milliseconds min_hold_;
};

struct KeyPressBridgeOptions {
  std::string game_id;
  std::map<std::string, std::string> bindings;  // action id -> binding
  std::vector<std::string> process_names;       // the game's executables
  std::shared_ptr<KeySender> sender;
  std::optional<boost::asio::any_io_executor> blocking_pool;  // none: presses on the calling thread
};

class KeyPressBridge final : public orchestrator::GameBridge {
 public:
  KeyPressBridge(KeyPressBridgeOptions options, const async::CancellationToken& parent);

  boost::asio::awaitable<DispatchOutcome> dispatch(const BridgeCall& call) override;
  std::string game_id() const override { return options_.game_id; }
  orchestrator::Reachability reachable() const override { return orchestrator::Reachability::Unknown; }
  // A new live stops the presses of the earlier one.
  void on_zeza_generation(std::uint64_t generation) override;
  // The game removed: running presses stop.
  void shutdown() override;

 private:
  KeyPressBridgeOptions options_;
  std::shared_ptr<SequenceHost> host_;
};

// The bridge of a "keyinput" catalogue, under the application's token.
[[nodiscard]] std::shared_ptr<KeyPressBridge> key_transport_from_catalog(
    const catalog::GameCatalog& catalog, std::shared_ptr<KeySender> sender, const async::CancellationToken& parent,
    std::optional<boost::asio::any_io_executor> pool);

}  // namespace trovalen::bridges
