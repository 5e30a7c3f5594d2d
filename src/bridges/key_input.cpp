#include "bridges/key_input.h"

#include "async/spawn_blocking.h"
#include "base/logging.h"
#include "base/text.h"
#include "catalog/paths.h"
#include "platform/processes.h"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace trovalen::bridges {

constexpr auto key_input_log = logging::logger<"trovalen_app::bridges::keys">;

namespace {

using namespace std::chrono_literals;

struct KeyName {
  std::string_view name;
  std::uint16_t code;
};

// Names of the binding syntax and their scan codes (set 1, 0x80 for E0 keys).
constexpr auto kKeyNames = std::to_array<KeyName>({
    {"a", 0x1E},           {"b", 0x30},         {"c", 0x2E},
    {"d", 0x20},           {"e", 0x12},         {"f", 0x21},
    {"g", 0x22},           {"h", 0x23},         {"i", 0x17},
    {"j", 0x24},           {"k", 0x25},         {"l", 0x26},
    {"m", 0x32},           {"n", 0x31},         {"o", 0x18},
    {"p", 0x19},           {"q", 0x10},         {"r", 0x13},
    {"s", 0x1F},           {"t", 0x14},         {"u", 0x16},
    {"v", 0x2F},           {"w", 0x11},         {"x", 0x2D},
    {"y", 0x15},           {"z", 0x2C},         {"1", 0x02},
    {"2", 0x03},           {"3", 0x04},         {"4", 0x05},
    {"5", 0x06},           {"6", 0x07},         {"7", 0x08},
    {"8", 0x09},           {"9", 0x0A},         {"0", 0x0B},
    {"f11", 0x57},         {"f12", 0x58},       {"f13", 0x64},
    {"f14", 0x65},         {"f15", 0x66},       {"f16", 0x67},
    {"f17", 0x68},         {"f18", 0x69},       {"f19", 0x6A},
    {"f20", 0x6B},         {"f21", 0x6C},       {"f22", 0x6D},
    {"f23", 0x6E},         {"f24", 0x76},       {"up", 0xC8},
    {"down", 0xD0},        {"left", 0xCB},      {"right", 0xCD},
    {"home", 0xC7},        {"end", 0xCF},       {"pageup", 0xC9},
    {"pagedown", 0xD1},    {"insert", 0xD2},    {"delete", 0xD3},
    {"esc", 0x01},         {"escape", 0x01},    {"tab", 0x0F},
    {"enter", 0x1C},       {"return", 0x1C},    {"space", 0x39},
    {"backspace", 0x0E},   {"capslock", 0x3A},  {"lctrl", 0x1D},
    {"rctrl", 0x9D},       {"lshift", 0x2A},    {"rshift", 0x36},
    {"lalt", 0x38},        {"ralt", 0xB8},      {"minus", 0x0C},
    {"equal", 0x0D},       {"equals", 0x0D},    {"lbracket", 0x1A},
    {"rbracket", 0x1B},    {"semicolon", 0x27}, {"quote", 0x28},
    {"backquote", 0x29},   {"backslash", 0x2B}, {"comma", 0x33},
    {"period", 0x34},      {"slash", 0x35},     {"intlbackslash", 0x56},
    {"kp_0", 0x52},        {"kp_1", 0x4F},      {"kp_2", 0x50},
    {"kp_3", 0x51},        {"kp_4", 0x4B},      {"kp_5", 0x4C},
    {"kp_6", 0x4D},        {"kp_7", 0x47},      {"kp_8", 0x48},
    {"kp_9", 0x49},        {"kp_plus", 0x4E},   {"kp_minus", 0x4A},
    {"kp_multiply", 0x37}, {"kp_divide", 0xB5}, {"kp_period", 0x53},
    {"kp_enter", 0x9C},
});

std::optional<std::uint16_t> key_code(const std::string& name) {
  if (name.size() == 1 && !std::isalnum(static_cast<unsigned char>(name[0]))) return std::nullopt;
  for (const auto& k : kKeyNames) {
    if (k.name == name) return k.code;
  }
  if (name.size() > 1 && name[0] == 'f') {
    std::string_view rest = std::string_view(name).substr(1);
    if (rest.starts_with('+')) rest.remove_prefix(1);
    if (rest.empty() || !std::all_of(rest.begin(), rest.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      return std::nullopt;
    }
    unsigned value = 0;
    for (char c : rest) {
      value = value * 10 + static_cast<unsigned>(c - '0');
      if (value > 10) return std::nullopt;
    }
    if (value >= 1) return static_cast<std::uint16_t>(0x3A + value);
  }
  return std::nullopt;
}

std::string event_error(std::uint16_t code, const platform::PlatformError& error) {
  std::string reason = error.detail;
  if (reason.empty()) reason = error.kind == platform::PlatformErrorKind::unsupported ? "non pris en charge" : "erreur";
  return fmt::format("appui sur la touche 0x{:x} impossible : {}", code, reason);
}

enum class RunEnd { Done, Failed, NotInFront, Cancelled };

// How often a run waiting for another run's key presses tries the key lock again.
constexpr std::chrono::milliseconds kKeyLockRetry{20};

struct RunResult {
  RunEnd end = RunEnd::Done;
  std::uint64_t pressed = 0;
  std::string detail;
};

}  // namespace

std::expected<KeyChord, std::string> parse_key_name(std::string_view binding) {
  std::vector<std::uint16_t> codes;
  for (std::string_view token : catalog::split_words(binding)) {
    if (token.empty()) continue;
    std::optional<std::uint16_t> code;
    if (token.starts_with("KEY_") && token.size() > 4) {
      code = key_code(ascii_lower(token.substr(4)));
    }
    if (!code) return std::unexpected(fmt::format("touche inconnue {}", quoted_text(token)));
    codes.push_back(*code);
  }
  if (codes.empty()) return std::unexpected(std::string("raccourci clavier vide"));
  KeyChord chord;
  chord.main = codes.back();
  codes.pop_back();
  chord.held = std::move(codes);
  return chord;
}

std::optional<ModifierKey> parse_modifier(std::string_view word) {
  struct Entry {
    std::string_view word;
    ModifierKey key;
  };
  static constexpr auto kWords = std::to_array<Entry>({
      {"ctl", ModifierKey::LeftCtrl},          {"ctrl", ModifierKey::LeftCtrl},
      {"control", ModifierKey::LeftCtrl},      {"controlleft", ModifierKey::LeftCtrl},
      {"ctrlgauche", ModifierKey::LeftCtrl},   {"rctrl", ModifierKey::RightCtrl},
      {"ctrldroit", ModifierKey::RightCtrl},   {"controlright", ModifierKey::RightCtrl},
      {"maj", ModifierKey::LeftShift},         {"shift", ModifierKey::LeftShift},
      {"shiftleft", ModifierKey::LeftShift},   {"rshift", ModifierKey::RightShift},
      {"majdroit", ModifierKey::RightShift},   {"shiftdroit", ModifierKey::RightShift},
      {"shiftright", ModifierKey::RightShift}, {"alt", ModifierKey::LeftAlt},
      {"altleft", ModifierKey::LeftAlt},       {"ralt", ModifierKey::RightAlt},
      {"altgr", ModifierKey::RightAlt},        {"altdroit", ModifierKey::RightAlt},
      {"altright", ModifierKey::RightAlt},
  });
  for (const auto& e : kWords) {
    if (e.word == word) return e.key;
  }
  return std::nullopt;
}

std::string invalid_key_message(std::string_view key_text) {
  return fmt::format("Touche invalide : « {} » (exemples : F5, Ctrl+Shift+1, Num1)", key_text);
}

std::mutex& key_press_lock() {
  static std::mutex lock;
  return lock;
}

KeySender::KeySender(std::shared_ptr<platform::KeyInput> input, std::chrono::milliseconds min_hold)
    : input_(std::move(input)), min_hold_(min_hold) {}

std::expected<void, std::string> KeySender::press(std::string_view binding) const { return press_for(binding, 0ms); }

std::expected<void, std::string> KeySender::press_for(std::string_view binding, std::chrono::milliseconds hold) const {
  auto chord = parse_key_name(binding);
  if (!chord) return std::unexpected(chord.error());
  hold = std::max(hold, min_hold_);
  std::vector<std::uint16_t> down;  // keys whose key-down went out and whose key-up did not
  std::optional<std::string> error;
  for (std::uint16_t code : chord->held) {
    auto sent = input_->key_event(code, true);
    if (!sent) {
      error = event_error(code, sent.error());
      break;
    }
    down.push_back(code);
  }
  if (!error) {
    if (auto sent = input_->key_event(chord->main, true); !sent) {
      error = event_error(chord->main, sent.error());
    } else {
      down.push_back(chord->main);
      std::this_thread::sleep_for(hold);
      if (auto up = input_->key_event(chord->main, false); !up) {
        error = event_error(chord->main, up.error());
      } else {
        down.pop_back();
      }
    }
  }
  // The held keys go up in reverse order; whatever is still down goes up once more below.
  for (auto it = chord->held.rbegin(); it != chord->held.rend(); ++it) {
    auto pos = std::find(down.begin(), down.end(), *it);
    if (pos == down.end()) continue;
    if (input_->key_event(*it, false)) down.erase(pos);
  }
  std::this_thread::sleep_for(min_hold_);
  for (auto it = down.rbegin(); it != down.rend(); ++it) (void)input_->key_event(*it, false);
  if (error) return std::unexpected(*error);
  return {};
}

KeyPressBridge::KeyPressBridge(KeyPressBridgeOptions options, const async::CancellationToken& parent)
    : options_(std::move(options)),
      host_(new_sequence_host(SequenceHostConfig{options_.game_id, "", "jeu", "action annulée (jeu retiré)", nullptr},
                              parent)) {}

void KeyPressBridge::on_zeza_generation(std::uint64_t generation) { reset_zeza_cancellation(*host_, generation); }

void KeyPressBridge::shutdown() { host_->close(); }

boost::asio::awaitable<DispatchOutcome> KeyPressBridge::dispatch(const BridgeCall& call) {
  const std::string& id = call.dispatch_id;
  const std::string& game = options_.game_id;
  auto found = options_.bindings.find(call.action_id);
  if (found == options_.bindings.end()) {
    co_return DispatchOutcome{id, fmt::format("aucune touche pour l'action {}", call.action_id), false,
                              DispatchStatus::Unsupported};
  }
  constexpr std::uint64_t kMaxPresses = 100000;
  const std::uint64_t presses = std::clamp<std::uint64_t>(call.count, 1, kMaxPresses);
  const bool clamped = call.count > kMaxPresses;
  if (clamped) key_input_log().warn("{}: {} key repeats clamped to {}", call.action_id, call.count, kMaxPresses);
  async::CancellationToken token = cancel_token_for_job(*host_, call);
  if (token.is_cancelled())
    co_return DispatchOutcome{id, host_->cancellation_message(), false, DispatchStatus::Rejected};

  auto run = [binding = found->second, sender = options_.sender, names = options_.process_names, token,
              presses]() -> RunResult {
    RunResult result;
    for (; result.pressed < presses; ++result.pressed) {
      if (token.is_cancelled()) {
        result.end = RunEnd::Cancelled;
        return result;
      }
      // Checked before every press: the focus may move to another program during a long run.
      auto focused = sender->input().focused_process_name();
      bool in_front = focused && std::any_of(names.begin(), names.end(), [&](const std::string& n) {
                        return platform::same_program_name(*focused, n);
                      });
      if (!in_front) {
        result.end = RunEnd::NotInFront;
        result.detail = focused ? *focused : focused.error().detail;
        return result;
      }
      if (auto pressed = sender->press(binding); !pressed) {
        result.end = RunEnd::Failed;
        result.detail = pressed.error();
        return result;
      }
    }
    return result;
  };
  RunResult result;
  try {
    auto locked = co_await run_under_key_press_lock(options_.blocking_pool, token, kKeyLockRetry, std::move(run));
    if (locked) {
      result = std::move(*locked);
    } else {
      result.end = RunEnd::Cancelled;
    }
  } catch (const std::exception& e) {
    key_input_log().warn("{}/{}: key send task failed: {}", game, call.action_id, e.what());
    co_return DispatchOutcome{id, "envoi de la touche impossible", false, DispatchStatus::Rejected};
  }
  auto after = [&](std::string message) {
    if (result.pressed == 0) return message;
    return fmt::format("{} (après {} appui(s))", message, result.pressed);
  };
  switch (result.end) {
    case RunEnd::Done:
      co_return DispatchOutcome{id, clamped ? fmt::format("limité à {} appuis", kMaxPresses) : std::string(), true,
                                DispatchStatus::Applied};
    case RunEnd::Failed:
      key_input_log().warn("{}/{}: key send failed: {}", game, call.action_id, result.detail);
      co_return DispatchOutcome{id, after("envoi de la touche impossible"), false, DispatchStatus::Rejected};
    case RunEnd::NotInFront:
      key_input_log().info("{}/{}: keys not sent, focused program: {}", game, call.action_id,
                           quoted_text(result.detail));
      co_return DispatchOutcome{id, after("le jeu n'est pas au premier plan : touche non envoyée"), false,
                                DispatchStatus::NotReady};
    case RunEnd::Cancelled: break;
  }
  co_return DispatchOutcome{id, after(host_->cancellation_message()), false, DispatchStatus::Rejected};
}

std::shared_ptr<KeyPressBridge> key_transport_from_catalog(const catalog::GameCatalog& catalog,
                                                           std::shared_ptr<KeySender> sender,
                                                           const async::CancellationToken& parent,
                                                           std::optional<boost::asio::any_io_executor> pool) {
  KeyPressBridgeOptions options;
  options.game_id = catalog.game;
  for (const auto& action : catalog.actions) {
    if (action.binding) options.bindings.insert_or_assign(action.id, *action.binding);
  }
  options.process_names = catalog.game_process_names;
  options.sender = std::move(sender);
  options.blocking_pool = std::move(pool);
  return std::make_shared<KeyPressBridge>(std::move(options), parent);
}

}  // namespace trovalen::bridges
