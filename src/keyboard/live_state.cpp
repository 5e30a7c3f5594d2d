#include "keyboard/live_state.h"

#include "base/text.h"
#include "keyboard/key_names.h"

#include <algorithm>

namespace trovalen::keyboard {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kMaxSimulated = 16;
constexpr auto kSimulatedFor = std::chrono::seconds(6);

std::uint64_t unix_ms_now() {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  return ms > 0 ? static_cast<std::uint64_t>(ms) : 0;
}

void apply_effective_profile(KeyboardZeza::SettingsState& state) {
  EffectiveProfile effective = select_effective_profile(state.settings, state.foreground);
  state.auto_profile = std::move(effective.auto_profile);
  state.allowed_now = std::move(effective.allowed);
}

}  // namespace

std::string_view capture_status_name(CaptureStatus status) {
  switch (status) {
    case CaptureStatus::unavailable: return "unavailable";
    case CaptureStatus::off: return "off";
    case CaptureStatus::paused: return "paused";
    case CaptureStatus::on: return "on";
    case CaptureStatus::waiting: return "waiting";
  }
  return "waiting";
}

KeyboardZeza::KeyboardZeza(std::filesystem::path path_value, json::Json document_value, CaptureSettings settings_value)
    : path(std::move(path_value)), capture_enabled(settings_value.enabled) {
  document.replace(DocumentState{std::move(document_value), 1, {}});
  SettingsState state;
  state.settings = std::move(settings_value);
  apply_effective_profile(state);
  settings.replace(std::move(state));
}

CaptureStatus capture_status(const KeyboardZeza::SettingsState& state) {
  if (state.sink_error) return CaptureStatus::unavailable;
  if (!state.settings.enabled) return CaptureStatus::off;
  if (state.settings.paused) return CaptureStatus::paused;
  return is_allowed_program(state.settings, state.foreground) ? CaptureStatus::on : CaptureStatus::waiting;
}

CaptureStatus capture_status(const KeyboardZeza& zeza) {
  return zeza.settings.with([](const KeyboardZeza::SettingsState& state) { return capture_status(state); });
}

std::string effective_profile_id(const KeyboardZeza::SettingsState& state) {
  return state.auto_profile ? *state.auto_profile : state.settings.active;
}

bool should_capture_key(const KeyboardZeza& zeza, std::string_view name) {
  return zeza.settings.with([&](const KeyboardZeza::SettingsState& state) {
    return capture_status(state) == CaptureStatus::on &&
           (state.allowed_now.empty() || state.allowed_now.find(name) != state.allowed_now.end());
  });
}

void key_down(KeyboardZeza& zeza, std::string_view name, std::uint16_t vkey) {
  auto known = static_key_name(name);
  if (!known || !should_capture_key(zeza, *known)) return;
  const bool changed = zeza.keys.with([&](KeyboardZeza::KeysState& keys) {
    if (keys.held.contains(*known)) return false;
    keys.held.emplace(*known, HeldKey{Clock::now(), vkey, 0});
    ++keys.presses[*known];
    ++keys.change_count;
    keys.last_change_ms = unix_ms_now();
    return true;
  });
  if (changed) zeza.keys_gen.notify();
}

void key_up(KeyboardZeza& zeza, std::string_view name) {
  const bool changed = zeza.keys.with([&](KeyboardZeza::KeysState& keys) {
    auto held = keys.held.find(name);
    if (held == keys.held.end()) return false;
    keys.held.erase(held);
    ++keys.change_count;
    keys.last_change_ms = unix_ms_now();
    return true;
  });
  if (changed) zeza.keys_gen.notify();
}

void wheel_notch(KeyboardZeza& zeza, std::string_view name) {
  auto known = static_key_name(name);
  if (!known || !should_capture_key(zeza, *known)) return;
  zeza.keys.with([&](KeyboardZeza::KeysState& keys) {
    ++keys.presses[*known];
    ++keys.change_count;
    keys.last_change_ms = unix_ms_now();
  });
  zeza.keys_gen.notify();
}

void release_all_keys(KeyboardZeza& zeza) {
  const bool changed = zeza.keys.with([](KeyboardZeza::KeysState& keys) {
    if (keys.held.empty()) return false;
    keys.held.clear();
    ++keys.change_count;
    return true;
  });
  if (changed) zeza.keys_gen.notify();
}

void set_sink_result(KeyboardZeza& zeza, std::optional<std::string> error) {
  zeza.settings.with([&](KeyboardZeza::SettingsState& state) { state.sink_error = std::move(error); });
  release_all_keys(zeza);
  zeza.status_gen.notify();
}

void set_foreground_app(KeyboardZeza& zeza, std::optional<std::string> exe) {
  if (exe) exe = ascii_lower(*exe);
  struct Change {
    bool stopped = true;
    bool on_after = false;
    bool differs = false;
  };
  const Change change = zeza.settings.with([&](KeyboardZeza::SettingsState& state) {
    if (state.foreground == exe) return Change{};
    const CaptureStatus status_before = capture_status(state);
    const std::string profile_before = effective_profile_id(state);
    state.foreground = std::move(exe);
    apply_effective_profile(state);
    const CaptureStatus status_after = capture_status(state);
    return Change{false, status_after == CaptureStatus::on,
                  status_after != status_before || effective_profile_id(state) != profile_before};
  });
  if (change.stopped) return;
  if (!change.on_after) release_all_keys(zeza);
  if (change.differs) zeza.status_gen.notify();
}

void update_keyboard_document(KeyboardZeza& zeza, json::Json document, CaptureSettings settings,
                              std::string_view writer) {
  std::string cleaned_writer;
  for (char c : writer) {
    if (cleaned_writer.size() >= 32) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) cleaned_writer += c;
  }
  zeza.document.with([&](KeyboardZeza::DocumentState& state) {
    ++state.revision;
    state.document = std::move(document);
    state.writer = std::move(cleaned_writer);
  });
  const bool enabled = settings.enabled;
  const bool on = zeza.settings.with([&](KeyboardZeza::SettingsState& state) {
    state.settings = std::move(settings);
    apply_effective_profile(state);
    return capture_status(state) == CaptureStatus::on;
  });
  if (!on) release_all_keys(zeza);
  if (zeza.capture_enabled.get().value != enabled) zeza.capture_enabled.set(enabled);
  zeza.document_changed.notify();
  zeza.status_gen.notify();
}

void simulate_keys(KeyboardZeza& zeza, const std::vector<std::string>& names) {
  std::vector<std::string_view> kept;
  for (const auto& name : names) {
    if (kept.size() >= kMaxSimulated) break;
    if (auto known = static_key_name(name)) kept.push_back(*known);
  }
  std::sort(kept.begin(), kept.end());
  kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
  zeza.simulated.with([&](KeyboardZeza::SimulatedState& state) {
    state.names = std::move(kept);
    state.until = state.names.empty() ? std::nullopt : std::optional(Clock::now() + kSimulatedFor);
  });
  zeza.keys_gen.notify();
}

std::vector<std::string_view> simulated_keys_now(KeyboardZeza& zeza) {
  return zeza.simulated.with([](KeyboardZeza::SimulatedState& state) {
    if (state.until && Clock::now() >= *state.until) {
      state.names.clear();
      state.until.reset();
    }
    return state.names;
  });
}

}  // namespace trovalen::keyboard
